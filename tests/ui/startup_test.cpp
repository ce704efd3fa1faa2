// Start-up: the splash, the device-line question with its two answers, the defaults, and a
// start-up whose write fails.

#include "ui/splash.h"
#include "scan/krvseek.h"
#include "windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace dw::testing {

// Runs start-up against a made-up drive, home folder and CONFIG.SYS, and checks which boxes
// appear, what gets written and whether the program goes on or ends. Most tests follow one path: a
// WindowFixture sets up the files, a ModalAnswerer is given its answers, and Start or Open brings
// up the main window. The answers have to be queued before that call, because the boxes open and
// are answered while it runs. Each test builds its own fixture, so the files one start-up writes
// are not the starting point of the next. The identity and splash tests need no fixture.
class StartupTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this slot once before the test functions, so the windows they build, whose
    // exact sizes are compared, already use the design font.
    void initTestCase() { ui::UseDesignFont(); }

    // Desktops match a window to its launcher by the window class (the application name) and the
    // desktop file name; a rename on either side alone breaks that silently.
    void applicationIdentityMatchesTheDesktopEntry() {
        // This must come first: without it Qt falls back to the executable's name as the
        // application name, and the comparison would be with the test program.
        ui::SetApplicationIdentity();
        QFile entry(QStringLiteral(DATEWISE_DESKTOP_ENTRY));
        QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'));
        // The list search matches whole lines, so a longer or shorter class name in the entry
        // fails too.
        QVERIFY(
            lines.contains(QStringLiteral("StartupWMClass=") + QApplication::applicationName()));
        // Qt wants the desktop file name without its suffix, so the suffix is put back before
        // comparing with the real file name.
        QCOMPARE(QGuiApplication::desktopFileName() + QStringLiteral(".desktop"),
                 QFileInfo(entry).fileName());
        // Files opened with the program reach it as its target.
        QVERIFY(lines.contains(QStringLiteral("Exec=datewise %F")));
    }

    // Yes to the question installs the driver and loader, adds the device line, shows the reboot
    // notice and asks for the session to end. The main window is not meant to carry on afterwards.
    void missingLineAnsweredYesWritesItShowsTheNoticeAndEnds() {
        WindowFixture fixture(std::string("FILES=40\r\n"));
        fixture.refuseSessionEnd = false;
        ModalAnswerer answerer;
        answerer.Press("MessageBox", "&Yes").Press("MessageBox", "OK");
        ui::TMainForm& form = fixture.Start(answerer);

        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        QCOMPARE(answerer.Unexpected.size(), 0u);
        // Entry 0 is already taken by something answered before the question, so the two presses
        // queued here are found at 1 and 2.
        QCOMPARE(answerer.Answered[1].text,
                 "Orvane DateWise Device has not add to C:\\config.sys,Do you want Add it Now?");
        QVERIFY(answerer.Answered[2].text.startsWith(
            "KORVA.sys driver has been added in \"C:\\Config.sys\",\nYou should reboot"));
        // The new line goes in front of what was there, with the default year 1950, and the
        // existing FILES line is kept byte for byte.
        QCOMPARE(ReadBytes(ConfigSysPath()),
                 std::string("DEVICE=C:\\KORVA.SYS 1950\r\nFILES=40\r\n"));
        QCOMPARE(ReadBytes(fixture.drive / "KORVA.SYS"), ShippedDriver);
        QCOMPARE(ReadBytes(fixture.drive / "KORVALD.COM"), ShippedLoader);
        // Exactly one request to end the session, with the value 0; a second request would make
        // the list longer and fail.
        QCOMPARE(fixture.sessionEnds, std::vector<int>{0});
        QVERIFY(ui::ApplicationTerminated());
        // Writing the line does not count as registered in this run, which ends before the driver
        // could be loaded.
        QVERIFY(!form.DeviceRegistered);
    }

    // With no CONFIG.SYS at all the file is created holding just the device line. The program
    // still ends itself when the session stays open, so it does not depend on the session end to
    // stop.
    void missingLineEndsTheProgramEvenWhenTheSessionEndIsRefused() {
        WindowFixture fixture(std::nullopt);
        ModalAnswerer answerer;
        answerer.Press("MessageBox", "&Yes").Press("MessageBox", "OK");
        fixture.Start(answerer);
        QCOMPARE(fixture.sessionEnds, std::vector<int>{0});
        QVERIFY(ui::ApplicationTerminated());
        QCOMPARE(ReadBytes(ConfigSysPath()), std::string("DEVICE=C:\\KORVA.SYS 1950\r\n"));
    }

    // Qt Test pairs this with the function of the same name and runs that once per row, here
    // without and with a CONFIG.SYS.
    void missingLineAnsweredNoEndsWithConfigSysUntouched_data() {
        QTest::addColumn<bool>("exists");
        QTest::newRow("no CONFIG.SYS") << false;
        QTest::newRow("CONFIG.SYS without the line") << true;
    }
    void missingLineAnsweredNoEndsWithConfigSysUntouched() {
        QFETCH(bool, exists);
        // Content this irregular shows up a rewrite that merely tidies line ends, which a regular
        // file would hide.
        const std::string before = "FILES=40\nBUFFERS=20"; // no CR, no last line end
        WindowFixture fixture(exists ? std::optional(before) : std::nullopt);
        ModalAnswerer answerer;
        answerer.Press("MessageBox", "&No");
        fixture.Start(answerer);
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        QVERIFY(ui::ApplicationTerminated());
        // Answering No ends only the program; nothing was installed, so no reboot or session end
        // is asked for.
        QVERIFY(fixture.sessionEnds.empty());
        // For the first row this proves that a refused question does not leave a newly created
        // file behind.
        QCOMPARE(std::filesystem::exists(ConfigSysPath()), exists);
        if (exists) {
            QCOMPARE(ReadBytes(ConfigSysPath()), before);
        }
    }

    // The line an earlier version wrote names the driver by a host path: it becomes the DOS line
    // with its year, and the window opens without asking.
    void hostPathLineIsRewrittenAtStartUp() {
        WindowFixture fixture(std::string("FILES=40\r\nDEVICE=/old/build/bin/KORVA.SYS 1980\r\n"));
        // With the driver gone beforehand, the last check can pass only if start-up itself puts it
        // back.
        std::filesystem::remove(fixture.drive / "KORVA.SYS");
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Start(answerer);
        // No press is queued for a question, so one appearing here would be counted as unexpected.
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        QVERIFY(!ui::ApplicationTerminated());
        QVERIFY(form.DeviceRegistered);
        // Only the path changes: the year stays 1980 rather than falling back to 1950, and the
        // FILES line keeps its place.
        QCOMPARE(ReadBytes(ConfigSysPath()),
                 std::string("FILES=40\r\nDEVICE=C:\\KORVA.SYS 1980\r\n"));
        // The loader line in AUTOEXEC.BAT carries the same driver path and year as the device
        // line, so the two files agree.
        QCOMPARE(ReadBytes(AutoexecBatPath()),
                 std::string("C:\\KORVALD.COM C:\\KORVA.SYS 1980\r\n"));
        QCOMPARE(ReadBytes(fixture.drive / "KORVA.SYS"), ShippedDriver);
    }

    void presentLineOpensTheWindowWithTheDefaults() {
        // A remarked, lower-case line without a path is enough to count as present, so start-up
        // asks nothing. The last check shows the line is also left as it was.
        WindowFixture fixture(std::string("rem device=korva.sys\r\n"));
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Start(answerer);
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        QCOMPARE(answerer.Unexpected.size(), 0u);
        QVERIFY(!ui::ApplicationTerminated());
        QVERIFY(form.DeviceRegistered);

        const std::string home = fixture.home.Path();
        QCOMPARE(form.HomeDir, home);
        // The user's own folder, never the root of the whole system.
        QCOMPARE(form.EditDir->text().toStdString(), fixture.userHome.Path());
        QCOMPARE(form.EditFile->text(), QStringLiteral("*.*"));
        // The path to scan is the folder field and the file mask joined, so both defaults reach
        // the search.
        QCOMPARE(form.ScanPath(), fixture.userHome / "*.*");
        QCOMPARE(form.PatternFile, home + "/Pattern.KRV");
        QCOMPARE(form.SearchPatternFile, home + "/Search.KRV");
        QCOMPARE(form.LogFile, home + "/KRVFind.Log");
        QVERIFY(form.OnlyExecFiles);
        QVERIFY(form.BackupModified);
        QVERIFY(!form.OverwriteLog);
        QCOMPARE(form.StartYear, std::int16_t{1950});
        QVERIFY(!form.Busy);
        QVERIFY(form.Stop1->isEnabled()); // as designed, until the first command
        form.Stop1->trigger();            // and does nothing while no command runs
        // Still no search object after the trigger, so Stop neither starts nor creates one.
        QVERIFY(!form.Seek);
        QVERIFY(form.StatusLine->text().isEmpty()); // no placeholder that reads as a status
        // isHidden tells whether the widget itself was hidden, while isVisible would also be false
        // just because a parent is not shown.
        for (QPushButton* hidden : {form.BtnWritePattern, form.Button3, form.BtnTest}) {
            QVERIFY(hidden->isHidden());
        }
        QCOMPARE(ReadBytes(ConfigSysPath()), std::string("rem device=korva.sys\r\n"));
    }

    void windowMatchesItsDesign() {
        WindowFixture fixture;
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        QCOMPARE(form.windowTitle(), QStringLiteral("Orvane DateWise Plus"));
        // The designed size applies to the central widget, so the menu bar and window frame come
        // on top of it.
        QCOMPARE(form.centralWidget()->size(), QSize(506, 342));
        // It opens at the designed size, may grow (also maximised), never shrinks below it.
        QVERIFY(form.windowFlags() & Qt::WindowMaximizeButtonHint);
        QCOMPARE(form.centralWidget()->minimumSize(), QSize(506, 342));
        QVERIFY(form.maximumWidth() > 1920 && form.maximumHeight() > 1080);

        struct Hint {
            QToolButton* button;
            const char* hint;
        };
        const Hint hints[] = {
            {form.EBSearchFix, "Search Fix Year 2000 Problem in files"},
            {form.EBSearchOnly, "only Search Year 2000 Problem in files"},
            {form.EBWideSearch, "Search possible Year 2000 Problem in Select files"},
            {form.EBUndoFix, "Undo Orvane DateWise Modified Files"},
            {form.EBStop, "Stop Currenct Search Process"},
            {form.EBHelp, "Help Orvane DateWise"},
        };
        // Starting at -1 lets the first button sit at 0. After that each must lie strictly to the
        // right of the one before, so the table's order is also the toolbar's order.
        int left = -1;
        for (const Hint& hint : hints) {
            QCOMPARE(hint.button->toolTip(), QString::fromLatin1(hint.hint));
            QCOMPARE(hint.button->size(), QSize(60, 52));
            QVERIFY(hint.button->x() > left);
            left = hint.button->x();
        }

        // The caption is compared with its ampersand, which marks the access key. An empty
        // shortcut is a check too: an action that gains a key fails.
        struct Item {
            QAction* action;
            const char* caption;
            QKeySequence shortcut;
        };
        const Item items[] = {
            {form.Printer1, "&Print Result", {}},
            {form.Exit1, "E&xit", QKeySequence(Qt::ALT | Qt::Key_F4)},
            {form.SearchFix1, "F&ix", QKeySequence(Qt::CTRL | Qt::Key_R)},
            {form.UndoFix1, "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
            {form.SearchOnly1, "Sea&rch", QKeySequence(Qt::CTRL | Qt::Key_F)},
            {form.WideSearch1, "&Wide Search", QKeySequence(Qt::CTRL | Qt::Key_W)},
            {form.Stop1, "&Stop", {}},
            {form.SetRange1, "S&et Range", {}},
            {form.Option1, "&Option", {}},
            {form.Content1, "&Contents", QKeySequence(Qt::Key_F1)},
            {form.About1, "&About", {}},
        };
        for (const Item& item : items) {
            QCOMPARE(item.action->text(), QString::fromLatin1(item.caption));
            QCOMPARE(item.action->shortcut(), item.shortcut);
        }
        QCOMPARE(form.MemoMsg->size(), QSize(504, 171));
        QVERIFY(form.MemoMsg->isReadOnly());
        QCOMPARE(form.Logo->size(), QSize(198, 71));
    }

    void writeFailureAtStartUpIsShownAndTheProgramRunsOn() {
        WindowFixture fixture(std::nullopt);
        // An ordinary file stands where the drive's folder should be, so no folder can be made
        // there and the write after Yes fails.
        WriteBytes(fixture.drive / "blocked", "");
        SetDriveCDir(fixture.drive / "blocked"); // drive C: cannot be created
        ModalAnswerer answerer;
        answerer.Press("MessageBox", "&Yes").Press("ErrorBox", "OK");
        ui::TMainForm& form = fixture.Start(answerer);
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        QCOMPARE(answerer.Answered[2].caption, QStringLiteral("Orvane DateWise Plus"));
        // The message depends on the failure, so only its form is checked: it must end as a full
        // sentence.
        QVERIFY(answerer.Answered[2].text.endsWith(QLatin1Char('.')));
        QVERIFY(!ui::ApplicationTerminated());
        QVERIFY(!form.DeviceRegistered);
        // A failed installation must not end the session or the program; the user keeps a working
        // window with the device unregistered.
        QVERIFY(fixture.sessionEnds.empty());
    }

    void boxesBeforeTheWindowIsShownOpenInTheMiddleOfTheScreen() {
        WindowFixture fixture(std::nullopt);
        WriteBytes(fixture.drive / "blocked", "");
        SetDriveCDir(fixture.drive / "blocked"); // the write fails: question, then error box
        ModalAnswerer answerer;
        std::vector<QPoint> offCentre; // box centre minus screen centre
        // Builds a handler for one button. The caption is copied into it because the argument is
        // gone by the time the box opens, while the list is taken by reference so that both boxes
        // add to it. The position is measured before the click, which closes the box.
        const auto measureAndPress = [&](const QString& caption) {
            return [&offCentre, caption](QWidget* box) {
                const QPoint middle = box->screen()->availableGeometry().center();
                offCentre.push_back(box->frameGeometry().center() - middle);
                ButtonOf(box, caption)->click();
            };
        };
        answerer.Expect("MessageBox", measureAndPress("&Yes"))
            .Expect("ErrorBox", measureAndPress("OK"));
        fixture.Start(answerer);
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        // Without this count the loop below would pass on an empty list.
        QCOMPARE(offCentre.size(), 2u);
        for (const QPoint& off : offCentre) {
            // Allows for rounding of centres: an offset of 1,1 adds up to 2 and passes, 2,1 adds
            // up to 3 and fails.
            QVERIFY2(off.manhattanLength() <= 2,
                     qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
        }
    }

    void windowOpensCentredAndStaysWhereItWasPutWhenShownAgain() {
        WindowFixture fixture;
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        const QPoint off =
            form.frameGeometry().center() - form.screen()->availableGeometry().center();
        QVERIFY2(off.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
        // Centring belongs to the first showing only; if it ran at each show, the window would
        // jump back from 10,20.
        form.move(10, 20); // where the user dragged it
        form.hide();       // as when it is made an icon and restored
        form.show();
        QCOMPARE(form.pos(), QPoint(10, 20));
    }

    void splashClosesOnItsTimerAClickOrACharacterKey() {
        ui::TSplashForm splash;
        QCOMPARE(splash.Timer1->interval(), 2500);
        QVERIFY(!splash.Timer1->isActive()); // off until start-up switches it on
        QCOMPARE(splash.size(), QSize(306, 405));
        QVERIFY(splash.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);

        using Close = std::function<void(ui::TSplashForm&)>;
        // The timer's handler is called directly, which spares the test the 2.5 second wait; the
        // click and the key go through real events.
        const std::pair<const char*, Close> closers[] = {
            {"timer", [](ui::TSplashForm& s) { s.Timer1Timer(); }},
            {"click", [](ui::TSplashForm& s) { QTest::mouseClick(s.Image1, Qt::LeftButton); }},
            {"key", [](ui::TSplashForm& s) { QTest::keyClick(&s, Qt::Key_A); }},
        };
        // Each way of closing gets a fresh splash, and its visibility is checked first, so a
        // splash that never appeared cannot pass as closed.
        for (const auto& [name, close] : closers) {
            ui::TSplashForm shown;
            shown.show();
            QVERIFY(shown.isVisible());
            close(shown);
            QVERIFY2(!shown.isVisible(), name);
        }

        ui::TSplashForm kept;
        kept.show();
        // Shift alone produces no text, so it must not dismiss the splash as the A key does.
        QTest::keyClick(&kept, Qt::Key_Shift); // no character
        QVERIFY(kept.isVisible());
    }
};

} // namespace dw::testing

// Creates the application object and runs the private slots as tests. The moc file is included
// after it because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(dw::testing::StartupTest)
#include "startup_test.moc"
