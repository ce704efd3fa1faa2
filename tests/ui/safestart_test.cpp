// The main window as a new user meets it: the first target and the question before a whole file
// system or home folder, typed and dropped targets, the earlier targets, options and the window's
// place kept between starts, progress from the first to the last moment, errors and unreadable
// files kept in the message area, Undo's count, Run in DOSBox filled from the target.

#include "support/writefault.h"
#include "ui/gauge.h"
#include "ui/helpform.h"
#include "ui/infounit.h"
#include "ui/option.h"
#include "ui/rundos.h"
#include "windowfixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QCompleter>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>

namespace dw::testing {

namespace {

QStringList Lines(const ui::TMainForm& form) {
    QStringList lines;
    for (const std::string& line : form.MessageLines()) {
        lines << QString::fromStdString(line);
    }
    return lines;
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

class SafeStartTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::UseDesignFont(); }

    // The first click on a toolbar button must not search the whole system: the window starts on
    // the user's home folder, and a command over it (or over a file system's root) asks once.
    void aWholeHomeOrFileSystemIsAskedAboutOnce() {
        WindowFixture fixture;
        WriteBytes(fixture.userHome / "A.EXE", ProgramBytes(4000, {100}));
        WriteBytes(fixture.userHome / "GAMES/README.TXT", "a note");
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Start(answerer);
        form.show();
        QCOMPARE(form.EditDir->text(), Q(fixture.userHome.Path()));

        answerer.Press("MessageBox", "&No");
        form.EBSearchOnlyClick();
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        QVERIFY(!form.Busy);
        QVERIFY(form.MessageLines().empty()); // No: nothing ran
        QVERIFY(answerer.Answered.back().text.startsWith(
            Q("\"" + fixture.userHome.Path() + "\" is your whole home folder")));

        answerer.Press("MessageBox", "&Yes").Press("InfoForm", "&OK");
        form.EBSearchOnlyClick();
        AwaitIdle(form);
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        QVERIFY(Lines(form).join('\n').contains("1 instance(s) found in 1 File(s)"));

        // Asked once: the next command over the same folder, however it is written, just runs.
        form.EditDir->setText(Q(fixture.userHome / "GAMES/.."));
        const std::size_t asked = answerer.Answered.size();
        answerer.Press("InfoForm", "&OK");
        form.EBWideSearchClick();
        AwaitIdle(form);
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        QCOMPARE(answerer.Answered.size(), asked + 1);
        QCOMPARE(answerer.Answered.back().name, QStringLiteral("InfoForm"));

        // The root of the file system is asked about too; No leaves it unsearched.
        form.EditDir->setText("/");
        answerer.Press("MessageBox", "&No");
        form.EBUndoFixClick();
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        QVERIFY(answerer.Answered.back().text.startsWith("\"/\" is the root of a file system"));
        QVERIFY(!form.Busy && !Lines(form).first().startsWith("Undo"));
        // An empty folder field means the root too, as does the root written another way.
        for (const std::string& whole : {std::string(), std::string("/tmp/..")}) {
            form.EditDir->setText(Q(whole));
            answerer.Press("MessageBox", "&No");
            form.EBSearchOnlyClick();
            QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
            QVERIFY(!form.Busy && !Lines(form).first().startsWith("Search Y2K without Fix in "
                                                                  "files \"/*.*\""));
        }
        // An ordinary folder is not asked about.
        form.EditDir->setText(Q(fixture.tree.Path()));
        answerer.Press("InfoForm", "&OK");
        form.EBSearchOnlyClick();
        AwaitIdle(form);
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
    }

    // A file path typed into the folder field is the file: its folder and its name, as a drop.
    void aFileTypedIntoTheFolderFieldIsSplit() {
        WindowFixture fixture;
        WriteBytes(fixture.tree / "TOOLS/CALENDAR.EXE", ProgramBytes(4000, {100}));
        WriteBytes(fixture.tree / "TOOLS/OTHER.EXE", ProgramBytes(4000, {100}));
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        const QString file = Q(fixture.tree / "TOOLS/CALENDAR.EXE");
        form.EditDir->setText(file);
        answerer.Press("InfoForm", "&OK");
        form.EBSearchOnlyClick();
        AwaitIdle(form);
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        QCOMPARE(form.EditDir->text(), Q(fixture.tree / "TOOLS/"));
        QCOMPARE(form.EditFile->text(), QStringLiteral("CALENDAR.EXE"));
        QCOMPARE(Lines(form).first(), "Search Y2K without Fix in files \"" + file + "\"");
        QVERIFY(Lines(form).join('\n').contains("1 File(s) Searched 1 instance(s)"));

        // Leaving the field splits it as well.
        form.EditDir->setFocus();
        form.EditDir->setText(Q(fixture.tree / "TOOLS/OTHER.EXE"));
        QTest::keyClick(form.EditDir, Qt::Key_Return);
        QCOMPARE(form.EditFile->text(), QStringLiteral("OTHER.EXE"));
    }

    // The list of earlier targets offers only those that exist and begin with what is typed;
    // Escape closes it without stopping anything, and it can be cleared.
    void earlierTargetsAreAFilteredListOfFoldersThatExist() {
        WindowFixture fixture;
        const QString tree = Q(fixture.tree.Path());
        WriteBytes(fixture.tree / "APPS/A.EXE", ProgramBytes(100));
        WriteBytes(fixture.tree / "BIN/B.EXE", ProgramBytes(100));
        {
            QSettings settings(Q(fixture.home / "settings.ini"), QSettings::IniFormat);
            settings.setValue("RecentTargets",
                              QStringList{tree + "/APPS", tree + "/GONE", tree + "/BIN"});
        }
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Start(answerer);
        form.show();
        QCOMPARE(form.RecentTargets(), (QStringList{tree + "/APPS", tree + "/BIN"}));
        QCOMPARE(form.EditDir->text(), tree + "/APPS"); // the last one used

        QApplication::setActiveWindow(&form);
        form.EditDir->setFocus();
        form.EditDir->clear();
        QTest::keyClicks(form.EditDir, tree + "/B");
        QCompleter* completer = form.TargetCompleter();
        QTRY_VERIFY(completer->popup()->isVisible());
        QCOMPARE(completer->completionCount(), 1);
        QCOMPARE(completer->currentCompletion(), tree + "/BIN");
        // The list opens below the folder field only while one types there.
        QTest::keyClick(completer->popup(), Qt::Key_Escape);
        QTRY_VERIFY(!completer->popup()->isVisible());
        QVERIFY(!form.Busy);

        // A target that failed is not offered again.
        form.EditDir->setText(tree + "/MISSING");
        answerer.Press("ErrorBox", "OK");
        form.EBSearchOnlyClick();
        AwaitIdle(form);
        answerer.AllAnswered();
        QVERIFY(!form.RecentTargets().contains(tree + "/MISSING"));

        form.ClearRecent1->trigger();
        QVERIFY(form.RecentTargets().isEmpty());
        QSettings settings(Q(fixture.home / "settings.ini"), QSettings::IniFormat);
        QVERIFY(!settings.contains("RecentTargets"));
    }

    // Options and the window's size and place come back at the next start, from the settings
    // file the window was given (never the user's own in a test).
    void optionsAndTheWindowPlaceAreKeptBetweenStarts() {
        WindowFixture fixture;
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        const std::string log = fixture.tree / "My.Log";
        answerer.Expect("OptionForm", [&log](QWidget* dialog) {
            auto* options = static_cast<ui::TOptionForm*>(dialog);
            options->EditRecFile->setText(Q(log));
            options->CheckOnlyExecIf->setChecked(false);
            options->CheckOverWriteRecFile->setChecked(true);
            options->OKBtn->click();
        });
        form.Option1->trigger();
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        form.resize(700, 480);
        form.move(40, 30);
        QTest::qWait(20);
        const QRect place = form.geometry();
        form.close();
        fixture.form.reset();

        ModalAnswerer again;
        ui::TMainForm& restarted = fixture.Start(again);
        restarted.show();
        QTest::qWait(20);
        QCOMPARE(restarted.LogFile, log);
        QVERIFY(!restarted.OnlyExecFiles && restarted.BackupModified && restarted.OverwriteLog);
        QCOMPARE(restarted.geometry(), place);
        // A pattern file left at its default is found beside the program, wherever that is now.
        QSettings settings(Q(fixture.home / "settings.ini"), QSettings::IniFormat);
        QVERIFY(settings.contains("Options/LogFile"));
        QVERIFY(!settings.contains("Options/PatternFile"));
        QCOMPARE(restarted.PatternFile, fixture.home / "Pattern.KRV");
    }

    // The gauge starts from 0 and turns while the files are counted; the figures belong to the
    // run and go with it.
    void theGaugeStartsAfreshAndTurnsWhileCounting() {
        WindowFixture fixture;
        WriteBytes(fixture.tree / "A.EXE", ProgramBytes(40000, {100}));
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        answerer.Press("InfoForm", "&OK");
        form.EBSearchOnlyClick();
        AwaitIdle(form);
        QCOMPARE(form.Gauge->Progress(), 100);

        answerer.Press("InfoForm", "&OK");
        form.EBSearchOnlyClick();
        QVERIFY(form.Busy);
        QCOMPARE(form.Gauge->Progress(), 0); // not the last run's 100 %
        QVERIFY(form.Gauge->Busy());
        AwaitIdle(form);
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        QVERIFY(!form.Gauge->Busy());
        QCOMPARE(form.Gauge->Progress(), 100);
        QVERIFY(form.ProgressFigures->isHidden() && form.ProgressFigures->text().isEmpty());
    }

    // The time a question waits is the user's, not the run's: no rate and no time left then.
    void noRateOrTimeLeftWhileAQuestionWaits() {
        WindowFixture fixture;
        WriteBytes(fixture.tree / "A.COM", ProgramBytes(3000000));
        WriteBytes(fixture.tree / "B.COM", ProgramBytes(4000, {100}));
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        QString figures;
        answerer.Expect("InfoBoxForm", [&](QWidget* box) {
            QTest::qWait(700); // longer than the meter waits before it names a rate
            form.RefreshScreen(true);
            figures = form.ProgressFigures->text();
            ButtonOf(box, "&No")->click();
        });
        answerer.Press("InfoForm", "&OK");
        form.EBSearchFixClick();
        AwaitIdle(form);
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        QVERIFY2(figures.contains(" of 2 files"), qPrintable(figures));
        QVERIFY2(!figures.contains("/s") && !figures.contains("left"), qPrintable(figures));
    }

    // A deep path in the status line is cut in its middle; the tool tip holds it whole.
    void theStatusPathIsElidedInTheMiddle() {
        WindowFixture fixture;
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        const std::string deep = "File \"/tmp/p" + std::string(150, 'x') + "/LEDGER.EXE\"";
        form.ShowStatus(deep);
        form.RefreshScreen(true);
        const QString shown = form.StatusLine->text();
        QVERIFY2(shown.startsWith("File \"/tmp/p") && shown.endsWith("LEDGER.EXE\"") &&
                     shown.contains(QChar(0x2026)),
                 qPrintable(shown));
        QCOMPARE(form.StatusLine->toolTip(), Q(deep));
        QCOMPARE(form.LatestStatus(), Q(deep));
        form.ShowStatus("Creating Patterns ...");
        form.RefreshScreen(true);
        QCOMPARE(form.StatusLine->text(), QStringLiteral("Creating Patterns ..."));
        QVERIFY(form.StatusLine->toolTip().isEmpty());
    }

    // A file that cannot be opened is not counted as searched, and the run says it is
    // incomplete, in the message area and in the result window.
    void unreadableFilesMakeTheRunIncomplete() {
        WindowFixture fixture;
        WriteBytes(fixture.tree / "A.EXE", ProgramBytes(4000, {100}));
        const std::string bad = fixture.tree / "BAD.EXE";
        WriteBytes(bad, ProgramBytes(4000, {100}));
        testhooks::FailOpens(bad, EIO);
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        QString resultText;
        answerer.Expect("InfoForm", [&resultText](QWidget* window) {
            resultText = static_cast<ui::TInfoForm*>(window)->MemoMsg->toPlainText();
            static_cast<ui::TInfoForm*>(window)->BtnOk->click();
        });
        form.EBSearchOnlyClick();
        AwaitIdle(form);
        testhooks::ClearOpenFaults();
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        const QStringList lines = Lines(form);
        QVERIFY(lines.contains(Q("File \"" + bad + "\" can not be read: Input/output error")));
        QVERIFY(lines.contains("1 File(s) Searched 1 instance(s) found in 1 File(s)"));
        QCOMPARE(lines.last(), "1 file(s) or folder(s) could not be read; the run is incomplete");
        QVERIFY(resultText.endsWith(lines.last()));
    }

    // Undo's question counts the changes Undo would put back: those inside the target.
    void undoCountsOnlyTheChangesInsideTheTarget() {
        WindowFixture fixture;
        WriteBytes(fixture.tree / "IN/A.COM", ProgramBytes(4000, {100, 2000}));
        WriteBytes(fixture.tree / "OUT/B.COM", ProgramBytes(4000, {100}));
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        answerer.Press("InfoBoxForm", "Yes &all").Press("InfoForm", "&OK");
        form.EBSearchFixClick();
        AwaitIdle(form);
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));

        // However the folder is written.
        for (const std::string& in : {fixture.tree / "IN", fixture.tree / "OUT/../IN/"}) {
            form.EditDir->setText(Q(in));
            answerer.Press("MessageBox", "&No");
            form.EBUndoFixClick();
            QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
            QCOMPARE(answerer.Answered.back().text,
                     Q("Undo 2 change(s) recorded in the log \"" + form.LogFile + "\"?"));
        }
    }

    // Run in DOSBox: its program label reads "Program:" with its mnemonic, and a target that
    // names one file fills the program field.
    void runInDosboxTakesTheTargetFile() {
        WindowFixture fixture;
        WriteBytes(fixture.tree / "LEDGER.EXE", ProgramBytes(100));
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer, "LEDGER.EXE");
        answerer.Expect("RunDosForm", [&](QWidget* dialog) {
            auto* dos = static_cast<ui::TRunDosForm*>(dialog);
            auto* label = dos->findChild<QLabel*>("LabelProgram");
            QVERIFY(label != nullptr && label->isVisible());
            QCOMPARE(label->buddy(), dos->EditProgram);
            QCOMPARE(dos->EditProgram->text(), Q(fixture.tree / "LEDGER.EXE"));
            dos->CancelBtn->click();
        });
        form.RunDosBox1->trigger();
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
    }

    // The log path is checked when the options are confirmed: one that cannot be written keeps
    // the dialog open with the reason.
    void optionsRefuseALogThatCannotBeWritten() {
        WindowFixture fixture;
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        const std::string before = form.LogFile;
        const std::string bad = fixture.tree / "no such folder/KRVFind.Log";
        answerer.Expect("OptionForm", [&bad](QWidget* dialog) {
            auto* options = static_cast<ui::TOptionForm*>(dialog);
            options->EditRecFile->setText(Q(bad));
            options->OKBtn->click();
        });
        answerer.Press("ErrorBox", "OK").Press("OptionForm", "Cancel"); // still open
        form.Option1->trigger();
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        QCOMPARE(answerer.Answered[2].text,
                 Q("The log file " + bad + " can not be written (No such file or directory)."));
        QCOMPARE(form.LogFile, before);
        QVERIFY(ui::LogWriteProblem(Q(fixture.tree.Path())) == "it is a folder");
    }

    void helpWorksDuringARun() {
        WindowFixture fixture;
        WriteBytes(fixture.tree / "A.COM", ProgramBytes(4000, {100}));
        WriteBytes(fixture.home / "ZENTARO.HLP", "<html><body><a name=\"contents\"></a>"
                                                 "Contents</body></html>");
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        bool helpShown = false;
        answerer.Expect("InfoBoxForm", [&](QWidget* box) {
            QVERIFY(form.Busy && form.EBHelp->isEnabled() && form.Content1->isEnabled());
            form.EBHelp->click();
            helpShown = form.HelpForm != nullptr && form.HelpForm->isVisible();
            ButtonOf(box, "&No")->click();
        });
        answerer.Press("InfoForm", "&OK");
        form.EBSearchFixClick();
        AwaitIdle(form);
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        QVERIFY(helpShown);
    }
};

} // namespace dw::testing

QTEST_MAIN(dw::testing::SafeStartTest)
#include "safestart_test.moc"
