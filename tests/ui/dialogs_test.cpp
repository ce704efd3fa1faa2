// The options dialog, the year range dialog and Set Range, driven through the real dialogs.

#include "ui/helpform.h"
#include "ui/infobox.h"
#include "ui/infounit.h"
#include "ui/modask.h"
#include "ui/option.h"
#include "ui/rundos.h"
#include "ui/yearset.h"
#include "platform/exceptions.h"
#include "platform/korvaproto.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <sys/stat.h>

namespace dw::testing {

namespace {

// Compiling needs DATEWISE_HELP_SOURCE defined as a string literal. The help test copies the file
// it names next to the program, so the path must be readable at run time as well.
constexpr const char* HelpSourceFile = DATEWISE_HELP_SOURCE;

// A resident driver that answers the probe and keeps the years it is given.
class FakeDriver : public DateDevice {
public:
    // One entry for each service call, in call order, so a comparison with the whole vector also
    // checks how many calls were made.
    std::vector<std::uint16_t> Years;
    // The three register arguments are ignored and each probe gets the same answer, so the code
    // under test finds a driver whatever it asks.
    std::uint16_t ProbeInterrupt(std::uint16_t, std::uint16_t, std::uint16_t) override {
        return korva::KORVA_PROBE_ANSWER;
    }
    // Only bx is kept. The tests can tell which year was sent, but not which interrupt or service
    // number carried it.
    void ServiceInterrupt(std::uint8_t, std::uint8_t, std::uint16_t bx) override {
        Years.push_back(bx);
    }
};

// Types text into the year field, as a user replacing its contents would.
void Type(QLineEdit* field, const QString& text) {
    // Selecting first makes the first key replace the old contents instead of adding to them. The
    // keys pass through the field's validator and input handling, which setText would bypass.
    field->selectAll();
    if (text.isEmpty()) {
        // An empty string would make keyClicks send no key at all and leave the selection in
        // place, so clearing the field needs a Delete of its own.
        QTest::keyClick(field, Qt::Key_Delete);
    } else {
        QTest::keyClicks(field, text);
    }
}

} // namespace

// A modal dialog blocks its caller, so a test first queues its answers in a ModalAnswerer, in the
// order the dialogs will appear, and then triggers the action. The handlers run while that call is
// still on the stack, which is why they may capture locals by reference. A failed check inside a
// handler returns from the handler only, before any closing click below it. After the action, the
// test checks that all answers were used and then looks at the form, the files and the recorded
// dialog texts.
class DialogsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once, before the first test. Several tests compare exact pixel sizes and
    // text widths, so the font has to be set before any form is built.
    void initTestCase() { ui::UseDesignFont(); }

    // Both rows expect the same stored options: showing the pattern rows must not change what OK
    // saves.
    void optionsRoundTrip_data() {
        QTest::addColumn<bool>("showRows");
        QTest::newRow("pattern rows hidden") << false;
        QTest::newRow("pattern rows shown") << true;
    }
    void optionsRoundTrip() {
        QFETCH(bool, showRows);
        WindowFixture fixture;
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        // The name has 5 + 300 = 305 characters, well over the 255 that are kept. What remains is
        // "/srv/" and 250 times the letter L.
        const std::string longName = "/srv/" + std::string(300, 'L');
        answerer.Expect("OptionForm", [&](QWidget* dialog) {
            auto* options = static_cast<ui::TOptionForm*>(dialog);
            QCOMPARE(options->windowTitle(), QStringLiteral("Options"));
            QCOMPARE(options->size(), QSize(355, 200));
            // Filled from the options, the hidden fields too.
            QCOMPARE(options->EditPattern->text().toStdString(), form.PatternFile);
            QCOMPARE(options->EditSearch->text().toStdString(), form.SearchPatternFile);
            QCOMPARE(options->EditRecFile->text().toStdString(), form.LogFile);
            // These are the values before the edit: two flags on and one off. The handler later
            // flips all three, so a flag that OK failed to copy back would show up in the last
            // check.
            QVERIFY(options->CheckOnlyExecIf->isChecked());
            QVERIFY(options->CheckBackUpIf->isChecked());
            QVERIFY(!options->CheckOverWriteRecFile->isChecked());
            // isHidden asks whether the widget itself was hidden, whereas isVisible would also be
            // false just because a parent is not shown.
            QVERIFY(options->EditPattern->isHidden() && options->EditSearch->isHidden());
            if (showRows) {
                QTest::mouseDClick(options->Label6, Qt::LeftButton);
                // The edits, buttons and labels have different pointer types, so each is cast to
                // QWidget* to give the list one element type.
                for (QWidget* row : {static_cast<QWidget*>(options->EditPattern),
                                     static_cast<QWidget*>(options->SpeedButton2),
                                     static_cast<QWidget*>(options->LabelEditPattern),
                                     static_cast<QWidget*>(options->EditSearch),
                                     static_cast<QWidget*>(options->SpeedButton1),
                                     static_cast<QWidget*>(options->LabelEditSearch)}) {
                    QVERIFY2(!row->isHidden(), qPrintable(row->objectName()));
                }
            }
            // The fields are set in both data rows, so in the first one OK has to store values
            // from fields that are still hidden.
            options->EditPattern->setText(QString::fromStdString(longName));
            options->EditSearch->setText("/srv/S.KRV");
            options->EditRecFile->setText(QString::fromStdString(fixture.tree / "KRVFind.Log"));
            options->CheckOnlyExecIf->setChecked(false);
            options->CheckBackUpIf->setChecked(false);
            options->CheckOverWriteRecFile->setChecked(true);
            ButtonOf(dialog, "OK")->click();
        });
        // trigger returns only after the dialog has closed, so the form's options can be read
        // straight after it.
        form.Option1->trigger();
        // The answerer is checked first: if the dialog never opened, its report explains more than
        // a mismatch in the options below would.
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        QCOMPARE(form.PatternFile, longName.substr(0, 255)); // taken as typed, cut to 255
        QCOMPARE(form.SearchPatternFile, std::string("/srv/S.KRV"));
        QCOMPARE(form.LogFile, fixture.tree / "KRVFind.Log");
        QVERIFY(!std::filesystem::exists(form.LogFile)); // tried, and not left behind
        QVERIFY(!form.OnlyExecFiles && !form.BackupModified && form.OverwriteLog);
    }

    // One text field and one flag are changed before Cancel. A dialog that wrote to the form while
    // being edited, and not on OK, would fail here.
    void optionsCancelChangesNothing() {
        WindowFixture fixture;
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        const std::string logBefore = form.LogFile;
        answerer.Expect("OptionForm", [](QWidget* dialog) {
            auto* options = static_cast<ui::TOptionForm*>(dialog);
            options->EditRecFile->setText("/elsewhere.log");
            options->CheckBackUpIf->setChecked(false);
            ButtonOf(dialog, "Cancel")->click();
        });
        form.OptionsClick();
        QVERIFY(answerer.AllAnswered());
        QCOMPARE(form.LogFile, logBefore);
        QVERIFY(form.BackupModified);
    }

    // The form is shown without exec, so nothing blocks and no answerer is needed. It does have to
    // be shown, because isVisible is false for a child of a hidden window.
    void secondDoubleClickHidesThePatternRowsAgain() {
        ui::TOptionForm options;
        options.show();
        QTest::mouseDClick(options.Label6, Qt::LeftButton);
        QVERIFY(options.EditSearch->isVisible());
        QTest::mouseDClick(options.Label6, Qt::LeftButton);
        // One widget is taken from each row, the search edit and the pattern label, so both rows
        // must have gone away.
        QVERIFY(options.EditSearch->isHidden() && options.LabelEditPattern->isHidden());
    }

    void fileChooserIsOfferedTheNameCutTo79Characters_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("cancel keeps the field") << false;
        QTest::newRow("confirm takes the chosen name") << true;
    }
    void fileChooserIsOfferedTheNameCutTo79Characters() {
        QFETCH(bool, confirm);
        TempDir dir;
        // The file name alone has 124 characters, so the path exceeds 79 whatever folder TempDir
        // picks.
        const std::string longPath = dir / (std::string(120, 'n') + ".log");
        ui::TOptionForm options;
        options.EditRecFile->setText(QString::fromStdString(longPath));
        ModalAnswerer answerer;
        QString offered;
        QString dialogTitle;
        answerer.Expect("FileDialog", [&](QWidget* dialog) {
            dialogTitle = dialog->windowTitle();
            // "fileNameEdit" is the object name Qt gives the name field in its own file dialog. A
            // native system dialog has no such child, and the lookup would return null.
            auto* nameField = dialog->findChild<QLineEdit*>("fileNameEdit");
            QVERIFY(nameField != nullptr);
            offered = nameField->text();
            if (confirm) {
                nameField->setText(QString::fromStdString(dir / "chosen.log"));
                // Return in the name field accepts the dialog the way a user would, so the chosen
                // path goes through the dialog's own checks.
                QTest::keyClick(nameField, Qt::Key_Return);
            } else {
                static_cast<QDialog*>(dialog)->reject();
            }
        });
        options.ChooseLogFileClick();
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        // The double space and the space at the end belong to the expected title, since QCOMPARE
        // matches the text exactly.
        QCOMPARE(dialogTitle,
                 QStringLiteral("Please Create a file to save KORVA  Procedure Record "));
        // The dialog shows only the name part of what it was given.
        const QString given = QString::fromStdString(longPath).left(79);
        // With a folder part of 20 characters including the slash, the cut leaves 59 letters n and
        // no ".log", because it falls inside the run of letters.
        QCOMPARE(offered, QFileInfo(given).fileName());
        // The cut applies only to the copy given to the dialog. After a cancel the field still
        // holds the full path, not its first 79 characters.
        QCOMPARE(options.EditRecFile->text().toStdString(),
                 confirm ? dir / "chosen.log" : longPath);
    }

    void targetChoosersFillTheFieldsOrLeaveThem() {
        WindowFixture fixture;
        WriteBytes(fixture.tree / "APPS/PAYROLL.EXE", "x");
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        // The separator at the end is deliberate input: the chooser must start in the folder
        // without it, while the field must keep it after a cancel.
        form.EditDir->setText(QString::fromStdString(fixture.tree / "APPS/"));
        form.EditFile->setText("*.EXE");

        // The file chooser starts in the folder (without its last separator) at ScanPath.
        QString startFolder;
        QString offered;
        answerer.Expect("FileDialog", [&](QWidget* dialog) {
            auto* chooser = static_cast<QFileDialog*>(dialog);
            // The start folder and the offered name are read before reject and compared outside
            // the handler, so a mismatch cannot leave the dialog unclosed.
            startFolder = chooser->directory().absolutePath();
            offered = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
            chooser->reject();
        });
        form.SpeedButton1->click();
        QCOMPARE(startFolder, QString::fromStdString(fixture.tree / "APPS"));
        QCOMPARE(offered, QStringLiteral("*.EXE"));
        QCOMPARE(form.EditFile->text(), QStringLiteral("*.EXE")); // cancelled: unchanged

        answerer.Expect("FileDialog", [&](QWidget* dialog) {
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            // A full path is entered, and the form has to split it: the name goes to EditFile, and
            // the folder with its final separator goes to EditDir.
            name->setText(QString::fromStdString(fixture.tree / "APPS/PAYROLL.EXE"));
            QTest::keyClick(name, Qt::Key_Return);
        });
        QTest::mouseClick(form.ImageFile, Qt::LeftButton); // the row's picture chooses too
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        QCOMPARE(form.EditFile->text(), QStringLiteral("PAYROLL.EXE"));
        QCOMPARE(form.EditDir->text(), QString::fromStdString(fixture.tree / "APPS/"));

        answerer.Expect("DirectoryDialog",
                        [](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
        form.Button2->click();
        QCOMPARE(form.EditDir->text(), QString::fromStdString(fixture.tree / "APPS/"));
        answerer.Expect("DirectoryDialog", [&](QWidget* dialog) {
            auto* chooser = static_cast<QFileDialog*>(dialog);
            // Return in the name field then accepts the folder the dialog currently shows, so the
            // directory must be changed first.
            chooser->setDirectory(QString::fromStdString(fixture.tree.Path()));
            QTest::keyClick(dialog->findChild<QLineEdit*>("fileNameEdit"), Qt::Key_Return);
        });
        QTest::mouseClick(form.ImageDir, Qt::LeftButton);
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        QCOMPARE(form.EditDir->text(), QString::fromStdString(fixture.tree.Path())); // case kept
    }

    // The window spans 100 years with both ends counted, so the end is the start plus 99: 1999
    // gives 2098, and an end of 2000 gives a start of 1901.
    void yearFieldsAreCoupled_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::newRow("start 1999") << "start"
                                    << "1999"
                                    << "1999"
                                    << "2098";
        QTest::newRow("end 2000") << "end"
                                  << "2000"
                                  << "1901"
                                  << "2000";
        // The typed "0195" is read as the number 195 and shown without its zero. The end follows
        // from the number: 195 + 99 = 294.
        QTest::newRow("leading zeros rewritten once") << "start"
                                                      << "0195"
                                                      << "195"
                                                      << "294";
        // An empty field has no number to derive the other year from. It stays empty, the end
        // keeps its 2049, and no error is raised until OK.
        QTest::newRow("empty start keeps the end") << "start"
                                                   << ""
                                                   << ""
                                                   << "2049";
    }
    void yearFieldsAreCoupled() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, start);
        QFETCH(QString, end);
        ui::TYearSetForm years;
        QCOMPARE(years.EditStartYear->text(), QStringLiteral("1950"));
        QCOMPARE(years.EditEndYear->text(), QStringLiteral("2049"));
        // No Enter or change of focus follows the typing, so the coupling has to react to the text
        // change itself.
        Type(field == "start" ? years.EditStartYear : years.EditEndYear, typed);
        QCOMPARE(years.EditStartYear->text(), start);
        QCOMPARE(years.EditEndYear->text(), end);
    }

    void notANumberIsAConversionErrorAndTheOtherFieldStays() {
        ui::TYearSetForm years;
        ModalAnswerer answerer;
        // The answer must be queued before setText, because the error box opens and is closed
        // while setText is still running.
        answerer.Press("ErrorBox", "OK");
        // setText puts the letter into the field past the validator. Typed at the keyboard it
        // would be dropped, as strayKeysNeverReachTheYearFields shows.
        years.EditStartYear->setText("19x");
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        QCOMPARE(answerer.Answered[0].text, QStringLiteral("'19x' is not a valid integer value."));
        QCOMPARE(years.EditEndYear->text(), QStringLiteral("2049"));
    }

    // The window must hold 1980, where the DOS clock begins, and 2000: a window of 1799 or 2100
    // would be written into CONFIG.SYS and give every DOS date a wrong century.
    void okAcceptsOnlyStartYearsTheDriverServes_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("error");
        const QString refused = "The start year must be from 1901 to 1980: the 100 years must "
                                "hold 1980, where the DOS clock begins, and 2000.";
        // The rows sit on both sides of each limit. A start of 1900 ends in 1999 and misses 2000,
        // while 1901 ends exactly in 2000; 1980 still includes 1980, and 1981 begins just after
        // it.
        QTest::newRow("1799") << "1799" << false << refused;
        QTest::newRow("1900") << "1900" << false << refused;
        QTest::newRow("1901") << "1901" << true << "";
        QTest::newRow("1950") << "1950" << true << "";
        QTest::newRow("1980") << "1980" << true << "";
        QTest::newRow("1981") << "1981" << false << refused;
        QTest::newRow("2100") << "2100" << false << refused;
        // The empty field gets the conversion message and not the range message, so the text must
        // be converted before the range is checked.
        QTest::newRow("empty") << "" << false << "'' is not a valid integer value.";
    }
    void okAcceptsOnlyStartYearsTheDriverServes() {
        QFETCH(QString, start);
        QFETCH(bool, accepted);
        QFETCH(QString, error);
        ui::TYearSetForm years;
        years.EditStartYear->setText(start);
        ModalAnswerer answerer;
        // OK is clicked inside the dialog's own loop. When the year is refused, the error box
        // opens on top and the form has to remain, so a second answer is queued to cancel it.
        answerer.Expect("YearSetForm", [&](QWidget*) { years.OKBtn->click(); });
        if (!accepted) {
            answerer.Press("ErrorBox", "OK").Press("YearSetForm", "Cancel"); // still open
        }
        const int result = years.exec();
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        QCOMPARE(result == QDialog::Accepted, accepted);
        if (!accepted) {
            // Answers are recorded in order: entry 0 is the year form, and entry 1 is the error
            // box opened from its OK click.
            QCOMPARE(answerer.Answered[1].text, error);
            QCOMPARE(answerer.Answered[1].caption, QStringLiteral("Orvane DateWise Plus"));
        }
    }

    void setRangeRewritesConfigSysAndTellsTheDriver() {
        const std::string before =
            "FILES=40\r\nBUFFERS=20\r\ndevice=c:\\old\\korva.sys 1900\r\nSHELL=C:\\COMMAND.COM\r\n";
        WindowFixture fixture(before);
        // The file stands at the place the device line names, though the line is written in lower
        // case and this path in upper case.
        WriteBytes(fixture.drive / "OLD/KORVA.SYS", ShippedDriver);
        FakeDriver driver;
        // The driver is connected before the form opens, so it is there during start-up too. Years
        // holding a single entry at the end shows that start-up sent it no year.
        ConnectDateDevice(&driver);
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        answerer.Expect("YearSetForm", [](QWidget* dialog) {
            auto* years = static_cast<ui::TYearSetForm*>(dialog);
            QCOMPARE(years->EditStartYear->text(), QStringLiteral("1900")); // as CONFIG.SYS says
            // The typed start moves the end to 1980 + 99 = 2079. The 1900 shown before it came
            // from the file and would itself be refused by OK.
            Type(years->EditStartYear, "1980");
            QCOMPARE(years->EditEndYear->text(), QStringLiteral("2079"));
            years->OKBtn->click();
        });
        form.SetRange1->trigger();
        // The fixture and the form outlive the driver, which is declared after the fixture and
        // destroyed before it. Disconnecting here keeps a pointer to a dead object from remaining
        // registered.
        ConnectDateDevice(nullptr);

        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        QCOMPARE(form.StartYear, std::int16_t{1980});
        // The device line is replaced where it stands, with the new path and year in upper case.
        // The lines around it and their CR LF endings stay as they were.
        QCOMPARE(ReadBytes(ConfigSysPath()),
                 std::string("FILES=40\r\nBUFFERS=20\r\nDEVICE=C:\\KORVA."
                             "SYS 1980\r\nSHELL=C:\\COMMAND.COM\r\n"));
        QCOMPARE(ReadBytes(AutoexecBatPath()),
                 std::string("C:\\KORVALD.COM C:\\KORVA.SYS 1980\r\n"));
        // Comparing the whole vector demands exactly one call to the driver, with the new year.
        QCOMPARE(driver.Years, std::vector<std::uint16_t>{1980});
    }

    void setRangeCancelTouchesNothingAndAnUnchangedOkStillWrites() {
        const std::string before = "DEVICE=C:\\OLD\\KORVA.SYS 1930\r\n";
        WindowFixture fixture(before);
        WriteBytes(fixture.drive / "OLD/KORVA.SYS", ShippedDriver);
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        answerer.Expect("YearSetForm", [](QWidget* dialog) {
            auto* years = static_cast<ui::TYearSetForm*>(dialog);
            Type(years->EditStartYear, "1970");
            years->CancelBtn->click();
        });
        form.SetRangeClick();
        // The form keeps its default of 1950: neither the 1930 in CONFIG.SYS nor the cancelled
        // 1970 has reached it.
        QCOMPARE(form.StartYear, std::int16_t{1950});
        QCOMPARE(ReadBytes(ConfigSysPath()), before);

        // OK without a change keeps the year CONFIG.SYS holds, and still writes the line.
        answerer.Press("YearSetForm", "OK");
        // The dialog is filled from CONFIG.SYS again, so the cancelled 1970 is gone and OK takes
        // 1930. The write is visible because the path changes from C:\OLD\KORVA.SYS to
        // C:\KORVA.SYS although the year does not.
        form.SetRangeClick();
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        QCOMPARE(form.StartYear, std::int16_t{1930});
        QCOMPARE(ReadBytes(ConfigSysPath()), std::string("DEVICE=C:\\KORVA.SYS 1930\r\n"));
    }

    void setRangeAfterAFailedStartUpShowsTheRebootNotice() {
        WindowFixture fixture;
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        // The flag is cleared after Open, so it is Set Range and not start-up that has to lead to
        // the notice.
        form.DeviceRegistered = false; // as after a start-up whose write failed
        answerer.Press("YearSetForm", "OK").Press("MessageBox", "OK");
        form.SetRangeClick();
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        // Opening the main form already records one answered dialog as entry 0, so the year form
        // is entry 1 and the notice entry 2.
        QVERIFY(answerer.Answered[2].text.startsWith("KORVA.sys driver has been added"));
        // The session must be ended exactly once, with the value 0.
        QCOMPARE(fixture.sessionEnds, std::vector<int>{0});
    }

    void helpOpensTheHelpFileAtItsContents() {
        WindowFixture fixture;
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        answerer.Press("ErrorBox", "OK");
        form.EBHelp->click(); // no help file beside the program yet
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        // Entry 0 was recorded while the form opened; the help error follows it as entry 1.
        QVERIFY(answerer.Answered[1].text.contains("ZENTARO.HLP"));

        // The file arrives while the program is running. The next request must find it, so the
        // earlier failure may not be remembered.
        std::filesystem::copy_file(std::string(HelpSourceFile), fixture.home / "ZENTARO.HLP");
        form.activateWindow();
        // F1 is sent to the form as a key, and Qt delivers window shortcuts only to the active
        // window. Making the form active explicitly avoids relying on a window manager.
        QApplication::setActiveWindow(&form);
        QTest::keyClick(&form, Qt::Key_F1);
        QVERIFY(form.HelpForm != nullptr && form.HelpForm->isVisible());
        const QString shown = form.HelpForm->Browser->toPlainText();
        for (const char* part : {"Contents", "Fix", "Wide Search", "Undo", "Options", "Set Range",
                                 "Patterns and the date driver"}) {
            // The part itself is the failure message, so a failed run names the missing topic.
            QVERIFY2(shown.contains(QLatin1String(part)), part);
        }
        QVERIFY(form.HelpForm->Browser->source().isLocalFile());
    }

    void resultWindowSwitchesBetweenSummaryAndLog() {
        WindowFixture fixture;
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        form.AppendMessage("first line");
        form.AppendMessage("totals");
        ui::TInfoForm info(form);
        QCOMPARE(info.MemoMsg->toPlainText(), QStringLiteral("first line\ntotals"));
        // The button of the view on display is disabled and the other one enabled; the two swap
        // when the view changes.
        QVERIFY(!info.DetailShown && !info.BtnSumary->isEnabled() && info.BtnDetail->isEnabled());

        // The method is called directly and not through a click, because Qt does not support
        // exceptions passing through its signal delivery. DetailShown must still be false
        // afterwards, so the failed switch leaves the summary in place.
        QVERIFY_THROWS_EXCEPTION(EInOutError, info.BtnDetailClick()); // no log yet
        QVERIFY(!info.DetailShown);

        WriteBytes(form.LogFile, "record one\r\nrecord two\r\n");
        QSignalSpy logShown(&info, &ui::TInfoForm::LogShown);
        info.BtnDetailClick();
        // wait succeeds only if the signal arrives while it is waiting, so the log text is filled
        // in after BtnDetailClick has returned. Reading the memo before this would be too early.
        QVERIFY(logShown.wait());
        QCOMPARE(info.MemoMsg->toPlainText(), QStringLiteral("record one\nrecord two"));
        QVERIFY(info.DetailShown && info.BtnSumary->isEnabled() && !info.BtnDetail->isEnabled());
        info.ShowSummaryClick();
        QCOMPARE(info.MemoMsg->toPlainText(), QStringLiteral("first line\ntotals"));
        QVERIFY(!info.DetailShown);
    }

    void longFileNamesStayReadableInTheQuestionBoxes() {
        const QString deep = QStringLiteral(
            "/home/someone/.dosemu/drive_c/Applications for DOS/Accounting Department/"
            "Payroll 1998 Edition/Program Files/BIN/PAYROLL.EXE");
        // The name serves only as the failure message, to tell which path did not fit.
        struct Case {
            const char* name;
            QString path;
        };
        const Case cases[] = {{"short", QStringLiteral("/srv/A.EXE")}, {"deep", deep}};
        for (const Case& c : cases) {
            ui::TInfoBoxForm confirm;
            const QString question =
                "Found in file " + c.path + " at position 68,Do you want to modify now?";
            confirm.SetQuestion(question);
            QLabel* label = confirm.LabelStr;
            QCOMPARE(label->text(), question);
            // heightForWidth gives the height the wrapped text needs at the label's width. If it
            // exceeded the real height, the last lines of the question would be cut off.
            QVERIFY2(label->heightForWidth(label->width()) <= label->height(), c.name);
            QVERIFY2(label->geometry().bottom() < confirm.BtnYes->y(), c.name);
            // Only the 10-character path takes this branch. The long one may enlarge the label, so
            // no fixed size is expected for it.
            if (c.path.size() < 20) {
                QCOMPARE(label->size(), QSize(273, 57)); // as designed while it fits
            }

            ui::TModAskBox inUse;
            const QString text = "file \"" + c.path + "\" ";
            inUse.SetLabel(text);
            QLabel* ask = inUse.LabelAsk;
            QVERIFY2(ask->fontMetrics().horizontalAdvance(ask->text()) <= ask->width(), c.name);
            // The text may be shortened to fit, but the file name at its end must survive, since
            // it tells the user which file is meant.
            QVERIFY2(ask->text().endsWith("PAYROLL.EXE\" ") || ask->text() == text, c.name);
            // An empty tooltip means the label shows the whole text. Otherwise the tooltip has to
            // carry the full text that the label had to shorten.
            QCOMPARE(ask->toolTip().isEmpty() ? ask->text() : ask->toolTip(), text);
        }
    }

    void aboutBoxOpensFromTheMenuAndTheLogo() {
        WindowFixture fixture;
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        answerer.Press("AboutBox", "OK").Press("AboutBox", "OK");
        form.About1->trigger();
        QTest::mouseDClick(form.Logo, Qt::LeftButton);
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
    }

    // The window year comes from the device line in drive C:; a program that is not there is
    // reported in the error box, and Cancel starts nothing.
    void runInDosboxAsksForProgramDateAndWindow() {
        WindowFixture fixture(DeviceLine(1980) + "\r\n");
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        DosRunRequest asked;
        const std::string missing = fixture.tree / "MISSING.COM";
        answerer.Expect("RunDosForm", [&](QWidget* dialog) {
            auto* run = static_cast<ui::TRunDosForm*>(dialog);
            QCOMPARE(run->EditWindow->value(), 1980);
            run->EditProgram->setText(QString::fromStdString(missing));
            run->EditDate->setDateTime(QDateTime(QDate(1999, 12, 31), QTime(23, 58)));
            // The request is read while the dialog is open, after the fields are set and before
            // OK, so it reflects exactly what was entered.
            asked = run->Request();
            run->OKBtn->click();
        });
        answerer.Press("ErrorBox", "OK");
        answerer.Press("RunDosForm", "Cancel");
        // Two triggers share three answers. The first run uses the form and the error box and must
        // then be over, since the queued Cancel belongs to the form opened by the second.
        form.RunDosBox1->trigger();
        form.RunDosBox1->trigger();
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        QCOMPARE(asked.Program, missing);
        // The date is passed as ISO text with a T between date and time and no seconds.
        QCOMPARE(asked.Date, std::string("1999-12-31T23:58"));
        QCOMPARE(asked.WindowYear, std::int16_t{1980});
        QVERIFY(!asked.Capture);
        QCOMPARE(answerer.Answered[2].text,
                 QString::fromStdString("program \"" + missing + "\" not found."));
        // A started DOSBox would be a QProcess child of the form, so having none shows that
        // neither the missing program nor Cancel launched anything.
        QVERIFY(form.findChildren<QProcess*>().isEmpty());
    }

    // DOSBox runs on its own; the session's folder goes when it ends.
    void dosboxWindowRunRemovesItsSessionWhenDosboxEnds() {
        if (FindOnPath("dosbox").empty()) {
            QSKIP("DOSBox is not installed");
        }
        WindowFixture fixture;
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        // The variable has to be set for this test, to the folder that holds both files copied
        // below.
        const std::string bin = std::getenv("DATEWISE_BIN_DIR");
        for (const char* shipped : {"KORVA.SYS", "KORVALD.COM"}) {
            // Without overwrite_existing, copy_file fails when the target is already there.
            std::filesystem::copy_file(bin + "/" + shipped, fixture.home / shipped,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        WriteBytes(fixture.tree / "EXIT3.COM", "\xB8\x03\x4C\xCD\x21");
        DosRunRequest request;
        request.Program = fixture.tree / "EXIT3.COM";
        request.Capture = true; // no window on a test machine
        ui::StartDosboxWindow(&form, request, fixture.home.Path());
        const auto running = form.findChildren<QProcess*>();
        QCOMPARE(running.size(), 1);
        // The folder is noted now because the process object disappears when DOSBox ends, and its
        // working directory could not be asked for afterwards.
        const std::string folder = running.front()->workingDirectory().toStdString();
        QVERIFY(std::filesystem::exists(folder + "/E/DWRUN.BAT"));
        // The macro keeps the event loop running while it polls, for up to 30 seconds, so the form
        // can react when the process finishes.
        QTRY_VERIFY_WITH_TIMEOUT(form.findChildren<QProcess*>().isEmpty(), 30000);
        // There is no further wait, so the session folder has to be removed no later than the
        // process object.
        QVERIFY(!std::filesystem::exists(folder));
        QVERIFY(std::filesystem::exists(fixture.drive / "KORVA.SYS")); // drive C: stays
    }

    void setRangeWriteErrorKeepsTheNewYear() {
        WindowFixture fixture;
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        ::chmod(ConfigSysPath().c_str(), 0444);
        const std::string before = ReadBytes(ConfigSysPath());
        answerer.Expect("YearSetForm", [](QWidget* dialog) {
            auto* years = static_cast<ui::TYearSetForm*>(dialog);
            // The end year is typed this time, and the start follows from it: 2069 - 99 = 1970.
            Type(years->EditEndYear, "2069");
            years->OKBtn->click();
        });
        answerer.Press("ErrorBox", "OK");
        form.SetRange1->trigger();
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        // The form holds the new year although the file could not be written, and the file keeps
        // its former bytes.
        QCOMPARE(form.StartYear, std::int16_t{1970});
        QCOMPARE(ReadBytes(ConfigSysPath()), before);
    }
    void theQuestionBoxShowsWhatWouldChange() {
        ui::ModifyDetails details;
        details.PatternName = "SUB1900";
        details.PatternComment = "year minus 1900";
        details.Found = SubBytes;
        details.Written = SubFixed;
        details.Format = "16-bit Windows (NE)";
        // The offset is deliberately not the 968 in the question below: the details must show this
        // value and not one taken from the question text.
        details.Offset = 1000;
        ModalAnswerer answerer;
        QString shown;
        answerer.Expect("InfoBoxForm", [&shown](QWidget* dialog) {
            auto* box = static_cast<ui::TInfoBoxForm*>(dialog);
            shown = box->LabelDetails->text();
            // The details belong below the buttons, and the dialog has to grow enough to hold
            // them, which the next check confirms.
            QVERIFY(box->DetailsArea->geometry().top() > box->BtnYes->geometry().bottom());
            QVERIFY(dialog->rect().contains(box->DetailsArea->geometry()));
            box->BtnNo->click();
        });
        const QString question =
            QStringLiteral("Found in file /srv/A.EXE at position 968,Do you want to modify now?");
        QCOMPARE(ui::TInfoBoxForm::Ask(nullptr, question, details), ModalResult::No);
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        // The bytes are listed in file order, so 6C 07 is the low byte first of 0x76c, which is
        // 1900. The offset appears in both bases: 1000 is 0x3e8.
        QCOMPARE(shown, QStringLiteral(
                            "Pattern: SUB1900 - year minus 1900\n"
                            "Instructions: 2D 6C 07 (sub ax, 0x76c) -> CD 81 90 (int 0x81; nop)\n"
                            "Offset: 1000 (0x3e8)    Format: 16-bit Windows (NE)"));

        ui::TInfoBoxForm plain; // without details the box is as designed
        plain.SetDetails({});
        QVERIFY(plain.DetailsArea->isHidden());
        QCOMPARE(plain.size(), QSize(366, 148));
    }

    // The rows follow from the focus starting on No. One step back reaches Yes and one step on
    // reaches Yes all, whose result is OK. Escape is no answer at all and gives None, not No.
    void enterOnTheQuestionIsNoUnlessTheFocusMoved_data() {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("result");
        QTest::newRow("Enter") << QList<int>{Qt::Key_Return} << int(ModalResult::No);
        QTest::newRow("keypad Enter") << QList<int>{Qt::Key_Enter} << int(ModalResult::No);
        QTest::newRow("Escape") << QList<int>{Qt::Key_Escape} << int(ModalResult::None);
        QTest::newRow("back to Yes, Enter")
            << QList<int>{Qt::Key_Backtab, Qt::Key_Return} << int(ModalResult::Yes);
        QTest::newRow("on to Yes all, Enter")
            << QList<int>{Qt::Key_Tab, Qt::Key_Return} << int(ModalResult::OK);
    }
    void enterOnTheQuestionIsNoUnlessTheFocusMoved() {
        QFETCH(QList<int>, keys);
        QFETCH(int, result);
        ModalAnswerer answerer;
        answerer.Expect("InfoBoxForm", [keys](QWidget* dialog) {
            for (const int key : keys) {
                // The focus is looked up again for each key, because a Tab before it may have
                // moved it. The dialog itself gets the key when no widget has the focus.
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog,
                                static_cast<Qt::Key>(key));
            }
        });
        ui::TInfoBoxForm box;
        box.SetQuestion(QStringLiteral("Found in file A at position 1,Do you want to modify now?"));
        QCOMPARE(ui::ResultOf(box.exec()), static_cast<ModalResult>(result));
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
    }

    void setRangeReadsTheYearOfTheDosDeviceLine() {
        WindowFixture fixture("FILES=40\r\nDEVICE=C:\\KORVA.SYS 1960\r\n");
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        QCOMPARE(form.StartYear, std::int16_t{1950}); // the options start from their defaults
        QString start;
        QString end;
        answerer.Expect("YearSetForm", [&](QWidget* dialog) {
            auto* years = static_cast<ui::TYearSetForm*>(dialog);
            // The values are copied out and compared after the dialog has closed, so a mismatch
            // cannot skip the Cancel click.
            start = years->EditStartYear->text();
            end = years->EditEndYear->text();
            years->CancelBtn->click();
        });
        form.SetRangeClick();
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        QCOMPARE(start, QStringLiteral("1960"));
        QCOMPARE(end, QStringLiteral("2059"));
    }

    void strayKeysNeverReachTheYearFields() {
        ModalAnswerer answerer; // an error box would be recorded as unexpected
        ui::TYearSetForm years;
        // The x and the space are refused one by one while the digits around them are kept, which
        // leaves 1960 and the end 1960 + 99 = 2059.
        Type(years.EditStartYear, "19x6 0");
        QCOMPARE(years.EditStartYear->text(), QStringLiteral("1960"));
        QCOMPARE(years.EditEndYear->text(), QStringLiteral("2059"));
        // The short wait runs the event loop, so an error box that was only scheduled by the
        // typing would still open and be recorded.
        QTest::qWait(20);
        QVERIFY2(answerer.Unexpected.empty(), qPrintable(Report(answerer)));
    }
};

} // namespace dw::testing

// The macro supplies main, creates the QApplication the widgets need and runs the private slots as
// tests. The moc include after it is required because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_MAIN(dw::testing::DialogsTest)
#include "dialogs_test.moc"
