// The commands run from the main window over real trees: answers given in the real boxes, the
// busy state, a second command refused, the log question, Stop, errors, Undo, a file in use.

#include "ui/gauge.h"
#include "ui/infounit.h"
#include "ui/resultsmodel.h"
#include "ui/resultsview.h"
#include "ui/rundos.h"
#include "scan/krvseek.h"
#include "support/busyprogram.h"
#include "support/dosimage.h"
#include "windowfixture.h"

#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QUrl>

namespace dw::testing {

namespace {

// Runs work at the first moment the running command lets window messages through.
void DuringTheRun(std::function<void()> work) {
    // A zero timer fires on the next pass of the event loop, so it has to be armed before the
    // command is started. The work usually refers to locals of the test, which must still exist
    // when it fires.
    QTimer::singleShot(0, std::move(work));
}

// Compares as many bytes as SubFixed has, starting at the given offset. A file cut short before
// the end of that range counts as not fixed; an offset beyond the end of bytes throws
// std::out_of_range.
bool Fixed(const std::string& bytes, std::size_t at) {
    return bytes.compare(at, SubFixed.size(), SubFixed) == 0;
}

QStringList Lines(const ui::TMainForm& form) {
    QStringList lines;
    for (const std::string& line : form.MessageLines()) {
        lines << QString::fromStdString(line);
    }
    return lines;
}

} // namespace

// The tests share one pattern: write files into the fixture's tree, open the window, queue the
// answers in the order the boxes will come, start a command and wait with AwaitIdle. AllAnswered
// then shows that the queued boxes came, and Unexpected that no others did. In Answered, index 0
// is already taken before the command's first box, so that box is at index 1.
class CommandsTest : public QObject {
    Q_OBJECT
private slots:
    // QTest calls this once before the first test, so the font is in place before a window is
    // made.
    void initTestCase() { ui::UseDesignFont(); }

    // The questions come in the order of the fixed column: both instances of A.COM, then both of
    // B.COM. In the first row Yes settles A@100, No settles A@2000, and Yes all, given at B@50,
    // also covers B@3000 without a fourth question.
    void fixAnswersFromTheConfirmationBox_data() {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QList<bool>>("fixed"); // A@100, A@2000, B@50, B@3000
        QTest::newRow("Yes, No, Yes all")
            << QStringList{"&Yes", "&No", "Yes &all"} << QList<bool>{true, false, true, true};
        // One answer at the first question has to hold for the rest of the run, in B.COM too; a
        // second question would have no answer queued.
        QTest::newRow("No All") << QStringList{"N&o All"}
                                << QList<bool>{false, false, false, false};
        QTest::newRow("Yes, Yes, No, No")
            << QStringList{"&Yes", "&Yes", "&No", "&No"} << QList<bool>{true, true, false, false};
    }
    void fixAnswersFromTheConfirmationBox() {
        QFETCH(QStringList, answers);
        QFETCH(QList<bool>, fixed);
        WindowFixture fixture;
        WriteBytes(fixture.tree / "A.COM", ProgramBytes(4000, {100, 2000}));
        WriteBytes(fixture.tree / "B.COM", ProgramBytes(4000, {50, 3000}));
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        for (const QString& answer : answers) {
            answerer.Press("InfoBoxForm", answer);
        }
        QString shownResult;
        QString messageArea;
        // The texts are copied here because the window is gone once the command is over. Taking
        // the message area at the same moment lets the checks below tell whether the window
        // matched it then and whether lines were added afterwards.
        answerer.Expect("InfoForm", [&](QWidget* dialog) {
            auto* info = static_cast<ui::TInfoForm*>(dialog);
            shownResult = info->MemoMsg->toPlainText();
            messageArea = form.MessageText();
            QVERIFY(info->BtnSumary->isHidden() && info->BtnDetail->isHidden());
            QVERIFY(!info->DetailShown);
            // Expect only hands over the dialog and presses nothing itself, so the callback has to
            // close it or the window stays open.
            ButtonOf(dialog, "&OK")->click();
        });

        form.EBSearchFixClick();
        AwaitIdle(form);

        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        QVERIFY2(answerer.Unexpected.empty(), qPrintable(Report(answerer)));
        const auto& asked = answerer.Answered;
        QCOMPARE(asked[1].caption, QStringLiteral("Orvane DateWise"));
        // The slash binds tighter than the plus, so the file name is joined to the directory
        // before the text goes in front. The whole of it is escaped because the dots in a path
        // would otherwise match other characters; just the position is left open.
        const QRegularExpression question(QRegularExpression::escape(QString::fromStdString(
                                              "Found in file " + fixture.tree / "A.COM")) +
                                          " at position \\d+,Do you want to modify now\\?");
        QVERIFY2(question.match(asked[1].text).hasMatch(), qPrintable(asked[1].text));
        const std::string a = ReadBytes(fixture.tree / "A.COM");
        const std::string b = ReadBytes(fixture.tree / "B.COM");
        // The parentheses around the list keep the macro from splitting its arguments at the
        // commas inside the braces.
        QCOMPARE((QList<bool>{Fixed(a, 100), Fixed(a, 2000), Fixed(b, 50), Fixed(b, 3000)}), fixed);
        // The backup copy has to exist exactly when A.COM was changed in at least one place. The
        // first two entries of fixed are the ones that belong to A.COM, so with No All there must
        // be no backup.
        QCOMPARE(std::filesystem::exists(fixture.tree / "A._20"), fixed[0] || fixed[1]);

        // The result window shows the message area exactly, first line to totals.
        QCOMPARE(shownResult, messageArea);
        QCOMPARE(shownResult, form.MessageText());
        const QStringList lines = Lines(form);
        QVERIFY(lines.first().startsWith("Search & Fix Y2k In files \""));
        QVERIFY(lines.last().contains("instance(s) modified in"));
        QCOMPARE(form.MemoMsg->toPlainText(), form.MessageText());
        // The pointer has to be null again after OK; the test of marked rows relies on it being
        // set while the window stays open.
        QVERIFY(ui::InfoForm == nullptr);
        // However the repaints were coalesced, the screen ends with the latest texts.
        QCOMPARE(form.StatusLine->text(), form.LatestStatus());
        QCOMPARE(form.Gauge->Progress(), 100);
    }

    void eachCommandUsesItsPatternFile_data() {
        QTest::addColumn<QString>("missing"); // which option names a file that is not there
        QTest::addColumn<bool>("searchFails");
        QTest::addColumn<bool>("wideFails");
        // Search and Fix share PatternFile, while the wide search reads SearchPatternFile. So a
        // missing PatternFile must stop two of the three commands and leave the wide search
        // working, and the other way round in the second row.
        QTest::newRow("fix and search patterns missing") << "PatternFile" << true << false;
        QTest::newRow("wide search patterns missing") << "SearchPatternFile" << false << true;
    }
    void eachCommandUsesItsPatternFile() {
        QFETCH(QString, missing);
        QFETCH(bool, searchFails);
        QFETCH(bool, wideFails);
        WindowFixture fixture;
        WriteBytes(fixture.tree / "A.COM", ProgramBytes(2000, {10}));
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        (missing == "PatternFile" ? form.PatternFile : form.SearchPatternFile) =
            fixture.home / "Missing.KRV";

        // The three commands run one after another in the same window, so a failed one must also
        // leave the window able to start the next.
        const std::pair<QToolButton*, bool> runs[] = {
            {form.EBSearchOnly, searchFails},
            {form.EBWideSearch, wideFails},
            {form.EBSearchFix, searchFails}, // Fix reads what Search reads
        };
        for (const auto& [button, fails] : runs) {
            // Where the file is missing, the error box is the one box queued; a result window
            // after it would be counted as unexpected.
            if (fails) {
                answerer.Press("ErrorBox", "OK");
            } else {
                // A.COM has a single instance, so Fix asks once. No leaves the file as it was.
                if (button == form.EBSearchFix) {
                    answerer.Press("InfoBoxForm", "&No");
                }
                answerer.Press("InfoForm", "&OK");
            }
            button->click();
            AwaitIdle(form);
            // The button's name goes into the message because three commands share this line and
            // the row's name alone would not tell which one failed.
            QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                     qPrintable(button->objectName() + "\n" + Report(answerer)));
        }
    }

    void hiddenButtonsRewriteThePatternFiles() {
        WindowFixture fixture;
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        const std::string source =
            "; a comment\r\n@ Sub\r\n2D 6C 07\r\n# Name 7\r\n2D6C07\r\nCD 81 "
            "90\r\n";
        // Both sources hold the same text, so the loop below can expect the same single pattern
        // from each written file.
        WriteBytes(fixture.home / "Pattern.Sav", source);
        WriteBytes(fixture.home / "Search.Sav", source);
        // The old pattern files go first; otherwise the loads below could succeed on them even if
        // the button wrote nothing.
        std::filesystem::remove(fixture.home / "Pattern.KRV");
        std::filesystem::remove(fixture.home / "Search.KRV");
        form.BtnWritePattern->click();
        for (const char* written : {"Pattern.KRV", "Search.KRV"}) {
            // A new object for each file keeps the patterns of the first from being counted with
            // those of the second.
            TKRVSeek loaded;
            QCOMPARE(loaded.LoadPatterns(fixture.home / written), 1);
            // The pattern reads back under the name F_0 and not under the Sub of the source, so
            // the rewrite does not carry that name over.
            QCOMPARE(loaded.Patterns->MatchList.front()->Name, std::string("F_0"));
        }
        QVERIFY(form.Seek == nullptr);

        // A missing source ends the rewrite there: the second file is not written.
        std::filesystem::remove(fixture.home / "Pattern.Sav");
        // Search.Sav is still there, so if Search.KRV is missing afterwards, the reason is that
        // the rewrite stopped at the first source and not that the second had nothing to read.
        std::filesystem::remove(fixture.home / "Search.KRV");
        answerer.Press("ErrorBox", "OK");
        form.Button3->click();
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        QVERIFY(answerer.Answered.back().text.startsWith("Pattern File \""));
        QVERIFY(!std::filesystem::exists(fixture.home / "Search.KRV"));
        QVERIFY(form.Seek == nullptr);
    }

    void busyStateAndASecondCommandRefused() {
        WindowFixture fixture;
        // The size keeps the run going while the timer's checks are made, and the instance lies
        // near the end so that its question comes late.
        WriteBytes(fixture.tree / "A.COM", MzProgram(ProgramBytes(300000, {299000})));
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        // Key shortcuts reach an active window, so the test waits for activation before it relies
        // on them.
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        answerer.Press("InfoBoxForm", "&No").Press("InfoForm", "&OK");

        // A failing QVERIFY inside the lambda returns from the lambda alone, and a timer that did
        // not fire would check nothing. The flag is set at the very end, so the check after the
        // run catches both.
        bool checked = false;
        DuringTheRun([&] {
            QVERIFY(form.Busy);
            for (QToolButton* b :
                 {form.EBSearchFix, form.EBSearchOnly, form.EBWideSearch, form.EBUndoFix}) {
                QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
            }
            for (QAction* a : {form.SearchFix1, form.SearchOnly1, form.WideSearch1, form.UndoFix1,
                               form.Option1, form.SetRange1}) {
                QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
            }
            // Help stays at hand during a run.
            QVERIFY(form.EBHelp->isEnabled() && form.Help1->isEnabled() &&
                    form.Content1->isEnabled() && form.About1->isEnabled());
            QVERIFY(form.Stop1->isEnabled());
            QVERIFY(form.EBStop->isEnabled());
            QVERIFY(form.Printer1->isEnabled() && form.Exit1->isEnabled());
            QVERIFY(form.EditDir->isEnabled() && form.EditFile->isEnabled());

            // Neither a click nor a shortcut starts another command.
            QApplication::setActiveWindow(&form);
            // The handler is called directly because a click on the disabled button would be
            // swallowed before reaching it. This way the refusal inside the command itself is
            // tested, not just the greyed button.
            form.EBSearchOnlyClick();
            QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
            // Ctrl+Z is sent to the edit field, where it has a meaning of its own as the field's
            // undo; during the run it must not start the Undo command either.
            QTest::keyClick(form.EditDir, Qt::Key_Z, Qt::ControlModifier);
            checked = true;
        });
        form.EBSearchFixClick();
        AwaitIdle(form);

        QVERIFY(checked);
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        QVERIFY2(answerer.Unexpected.empty(), qPrintable(Report(answerer)));
        const QStringList lines = Lines(form);
        // A command opens its messages with a line that starts with one of these words. One such
        // line, and that one the Fix's, shows that none of the three attempts above got through.
        QCOMPARE(lines.filter(QRegularExpression("^(Search|Undo|Wide)")).size(), 1);
        QVERIFY(lines.first().startsWith("Search & Fix"));
        QVERIFY(!form.Busy);
        QVERIFY(form.EBSearchFix->isEnabled() && form.SearchFix1->isEnabled());
        QVERIFY(form.Help1->isEnabled() && form.Content1->isEnabled());
        QVERIFY(!form.Stop1->isEnabled()); // greyed whenever no command runs, from now on
        QVERIFY(form.Seek == nullptr);

        // Idle, the same shortcut does start a command, also from an edit field.
        QApplication::setActiveWindow(&form);
        // Search asks nothing about single instances, so the result window is the one box to
        // answer.
        answerer.Press("InfoForm", "&OK");
        QTest::keyClick(form.EditDir, Qt::Key_F, Qt::ControlModifier);
        AwaitIdle(form);
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        QVERIFY(Lines(form).first().startsWith("Search Y2K without Fix"));
        // Ctrl+Z is Undo also in the target field, where the focus starts.
        QApplication::setActiveWindow(&form);
        // The instance was answered No in the Fix above, so no change is there to be confirmed and
        // no question is queued before the result window.
        answerer.Press("InfoForm", "&OK");
        form.EditDir->setFocus();
        QTest::keyClick(form.EditDir, Qt::Key_Z, Qt::ControlModifier);
        AwaitIdle(form);
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        QVERIFY(Lines(form).first().startsWith("Undo Orvane DateWise"));

        // Stop while nothing runs does nothing.
        form.EBStop->click();
        // Called directly as well, so that the handler is exercised even if the button does not
        // take the click.
        form.BtnStopClick();
        QVERIFY(!form.Seek); // no run that a stop could reach
    }

    void overwriteQuestionAnswers_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("keepsOld");
        QTest::addColumn<bool>("searched");
        QTest::newRow("Yes: a new log") << "&Yes" << false << true;
        QTest::newRow("No: appended") << "&No" << true << true;
        // Cancel has to leave the old log untouched and search nothing, which sets it apart from
        // No, where the search runs and its log follows the old text.
        QTest::newRow("Cancel: nothing searched") << "Cancel" << true << false;
    }
    void overwriteQuestionAnswers() {
        QFETCH(QString, answer);
        QFETCH(bool, keepsOld);
        QFETCH(bool, searched);
        WindowFixture fixture;
        WriteBytes(fixture.tree / "A.COM", ProgramBytes(2000, {10}));
        const std::string oldLog = "an earlier run\r\n";
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        // The log can be written only after Open, because its path is read from the form. It must
        // exist before the search starts, or there would be nothing to ask about.
        WriteBytes(form.LogFile, oldLog);
        form.OverwriteLog = true;
        answerer.Press("MessageBox", answer);
        // After Cancel no result window is queued, so one that came anyway would fail the check on
        // Unexpected.
        if (searched) {
            answerer.Press("InfoForm", "&OK");
        }
        form.EBSearchOnlyClick();
        AwaitIdle(form);

        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        QVERIFY2(answerer.Unexpected.empty(), qPrintable(Report(answerer)));
        QCOMPARE(answerer.Answered[1].text,
                 QStringLiteral("If you overwrite log file ,you CAN NOT undo,Go on anyway?"));
        const std::string log = ReadBytes(form.LogFile);
        // Searching backwards from position 0 can match at the start alone, so this asks whether
        // the log still begins with the old text.
        QCOMPARE(log.rfind(oldLog, 0) == 0, keepsOld);
        // The old text has 16 bytes. Cancel must leave the log at that size; a search must end
        // above it, whether it appended to the old text or started a new log.
        QCOMPARE(log.size() > oldLog.size(), searched);
        if (!searched) {
            QCOMPARE(Lines(form).size(), 2); // the first line and the count line
        }
    }

    // Both halves use one window and their order matters: the first search runs without a log and
    // leaves one behind, which the second half needs to show that the option alone decides.
    void noQuestionWithoutAnOldLogOrWithoutTheOption() {
        WindowFixture fixture;
        WriteBytes(fixture.tree / "A.COM", ProgramBytes(2000, {10}));
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        form.OverwriteLog = true; // but no log yet
        answerer.Press("InfoForm", "&OK");
        form.EBSearchOnlyClick();
        AwaitIdle(form);
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        form.OverwriteLog = false; // a log now, but the option is off
        answerer.Press("InfoForm", "&OK");
        form.EBSearchOnlyClick();
        AwaitIdle(form);
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
    }

    void stopEndsTheRunWithItsTotalsAndTheResultWindow() {
        WindowFixture fixture;
        // 4 << 20 is 4194304 bytes, with the instance 100 bytes before the end. The size gives
        // Stop time to take effect while this file is still being searched.
        WriteBytes(fixture.tree / "A.COM", ProgramBytes(4 << 20, {(4 << 20) - 100}));
        WriteBytes(fixture.tree / "B.COM", ProgramBytes(2000, {10}));
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        // A stopped run still ends with its result window, unlike a run that ends in an error.
        answerer.Press("InfoForm", "&OK");
        DuringTheRun([&] { form.EBStop->click(); });
        form.EBSearchOnlyClick();
        AwaitIdle(form);

        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        const QStringList lines = Lines(form);
        // The run must end within A.COM, so the next file may not be mentioned at all.
        QVERIFY(lines.filter("B.COM").isEmpty());
        QVERIFY(lines.filter("A.EXE,").isEmpty()); // the instance at its end was never reached
        QVERIFY(lines.filter("File(s) Searched").size() == 1);
        // The totals, then the line that tells this was not a whole run.
        QVERIFY(lines[lines.size() - 2].contains("instance(s) modified in"));
        QCOMPARE(lines.last(), QStringLiteral("Search stopped by the user"));
    }

    void errorLeavingACommandIsShownWithoutResultWindow() {
        WindowFixture fixture;
        WriteBytes(fixture.tree / "A.COM", ProgramBytes(2000, {10}));
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        // Set after Open so that the window starts normally and the error arises when the command
        // reads its patterns.
        form.PatternFile = fixture.home / "Missing.KRV";
        answerer.Press("ErrorBox", "OK");
        form.EBSearchOnlyClick();
        AwaitIdle(form);

        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        const auto& box = answerer.Answered[1];
        QCOMPARE(box.caption, QStringLiteral("Orvane DateWise Plus"));
        QCOMPARE(box.text, QString::fromStdString("Pattern File \"" + form.PatternFile +
                                                  "\" is Not Found ."));
        // First line and count line stay, and the error keeps a line of its own.
        QCOMPARE(Lines(form),
                 (QStringList{Lines(form)[0], Lines(form)[1],
                              "Pattern File \"" + QString::fromStdString(form.PatternFile) +
                                  "\" is Not Found "}));
        QVERIFY(!form.Busy && form.Seek == nullptr && form.EBSearchFix->isEnabled());
        // The patterns have to be read before the log is opened; in the other order, a failed
        // command would leave a log behind.
        QVERIFY(!std::filesystem::exists(form.LogFile)); // no output file was opened
    }

    void undoPutsBackWhatFixChanged() {
        WindowFixture fixture;
        const std::string a = ProgramBytes(4000, {100, 2000});
        WriteBytes(fixture.tree / "A.COM", a);
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        // Without backup copies, the old bytes can come back from nothing but what the log
        // recorded.
        form.BackupModified = false;
        // Yes all at the first question covers both instances, so a single answer gives the two
        // changes that Undo counts at the end.
        answerer.Press("InfoBoxForm", "Yes &all").Press("InfoForm", "&OK");
        form.EBSearchFixClick();
        AwaitIdle(form);
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        // Makes sure that the Fix did change the file; otherwise the comparison after Undo would
        // pass without anything having been undone.
        QVERIFY(ReadBytes(fixture.tree / "A.COM") != a);

        QString undoResult;
        answerer.Press("MessageBox", "&Yes");
        answerer.Expect("InfoForm", [&](QWidget* dialog) {
            undoResult = static_cast<ui::TInfoForm*>(dialog)->MemoMsg->toPlainText();
            ButtonOf(dialog, "&OK")->click();
        });
        form.EBUndoFixClick();
        AwaitIdle(form);
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        QCOMPARE(ReadBytes(fixture.tree / "A.COM"), a);
        QVERIFY(undoResult.startsWith("Undo Orvane DateWise in files \""));
        // Two instances in one file: the counts are those of the changes taken back and of the
        // files they were in.
        QVERIFY(undoResult.contains("1 File(s) searched 2 instance(s) undo in 1 File(s)"));
    }

    // A search's result window: rows with a candidate can be marked, and Fix marked applies
    // exactly those through the plan code, logged, so Undo takes them back.
    void markedRowsOfASearchAreFixedAsAPlan() {
        WindowFixture fixture;
        // Three instances give three rows in file order, so marking row 1 stands for offset 2000
        // and leaves one unmarked row on either side.
        const std::string a = ProgramBytes(4000, {100, 2000, 3000});
        WriteBytes(fixture.tree / "A.COM", a);
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        form.BackupModified = false;
        answerer.Expect("InfoForm", [](QWidget*) {}); // it stays open beside the main window
        form.EBSearchOnlyClick();
        AwaitIdle(form);
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        QVERIFY(ui::InfoForm != nullptr);
        ui::ResultsView* view = ui::InfoForm->Results;
        ui::ResultsModel* model = view->Model;
        QCOMPARE(model->rowCount(), 3);
        // The button is visible after a search but stays disabled until a row is marked, which the
        // check after setData confirms.
        QVERIFY(!view->BtnFixMarked->isHidden());
        QVERIFY(!view->BtnFixMarked->isEnabled());
        const QModelIndex second = model->index(1, ui::ResultsModel::File);
        QVERIFY(model->flags(second) & Qt::ItemIsUserCheckable);
        // Setting the check state through the model is what a click on the row's box does, so the
        // button has to follow the model's change.
        QVERIFY(model->setData(second, Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(model->data(second, Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(view->BtnFixMarked->isEnabled());

        // One question for the whole plan: the marks have already decided each instance, so no
        // InfoBoxForm is queued.
        answerer.Press("MessageBox", "&Yes");
        view->BtnFixMarked->click();
        AwaitIdle(form);
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        const std::string now = ReadBytes(fixture.tree / "A.COM");
        QCOMPARE((QList<bool>{Fixed(now, 100), Fixed(now, 2000), Fixed(now, 3000)}),
                 (QList<bool>{false, true, false}));
        QVERIFY(Lines(form).first().startsWith("Fix the instances of plan \"marked instances\""));
        QVERIFY(Lines(form).contains(
            QString::fromStdString("  1 " + fixture.tree / "A.COM" + ",2000 Modified")));
        // The test accepts both outcomes here, a result window or none; if there is one, it is
        // closed so that it does not stand beside the Undo that follows.
        if (ui::InfoForm != nullptr) {
            QVERIFY(ui::InfoForm->Results->BtnFixMarked->isHidden()); // a Fix's rows are decided
            ui::InfoForm->close();
        }

        answerer.Press("MessageBox", "&Yes").Press("InfoForm", "&OK");
        form.EBUndoFixClick();
        AwaitIdle(form);
        // Compares the whole file, so a byte changed outside the marked instance would show as
        // well.
        QCOMPARE(ReadBytes(fixture.tree / "A.COM"), a);

        // Run in DOSBox offers the marked rows on a copy, and only where rows are marked.
        ui::TRunDosForm withMarks(&form, 1950, 2);
        QVERIFY(withMarks.ApplyMarked());
        ui::TRunDosForm without(&form, 1950);
        QVERIFY(!without.ApplyMarked());
    }

    // The engine's account reaches the instances table: one row per instance with what each
    // answer did, then Undo's rows with what it put back.
    void tableRowsFollowTheAnswersAndTheUndo() {
        WindowFixture fixture;
        const std::string a = ProgramBytes(4000, {100, 2000, 3000});
        WriteBytes(fixture.tree / "A.COM", a);
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        form.BackupModified = false;
        // Yes, No and No All fall to offsets 100, 2000 and 3000 in turn. The last two must give
        // the same action in the table, since No All is recorded as No for the instance it was
        // given at.
        answerer.Press("InfoBoxForm", "&Yes")
            .Press("InfoBoxForm", "&No")
            .Press("InfoBoxForm", "N&o All")
            .Press("InfoForm", "&OK");
        form.EBSearchFixClick();
        AwaitIdle(form);
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        // A copy of the rows, since the Undo below fills the same table with its own.
        const std::vector<ui::ResultRow> fixed = form.Results->Rows();
        // QCOMPARE wants both sides of the same type, hence the explicit std::size_t.
        QCOMPARE(fixed.size(), std::size_t{3});
        QCOMPARE(fixed[0].Action, ui::ResultAction::Changed);
        QCOMPARE(fixed[1].Action, ui::ResultAction::AnsweredNo);
        QCOMPARE(fixed[2].Action, ui::ResultAction::AnsweredNo);
        QCOMPARE(fixed[0].Offset, std::int64_t{100});
        QCOMPARE(fixed[0].Context, std::int64_t{100});
        QCOMPARE(fixed[0].Path, fixture.tree / "A.COM");
        QCOMPARE(fixed[0].Format, std::string("COM"));
        QVERIFY(!fixed[0].Written.empty() && fixed[1].Written.empty());

        answerer.Press("MessageBox", "&Yes").Press("InfoForm", "&OK");
        form.EBUndoFixClick();
        AwaitIdle(form);
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        const std::vector<ui::ResultRow> undone = form.Results->Rows();
        // Undo's rows replace those of the Fix. Only the instance answered Yes was changed, so
        // there is one row and none for the two refusals.
        QCOMPARE(undone.size(), std::size_t{1});
        QCOMPARE(undone[0].Action, ui::ResultAction::Restored);
        QCOMPARE(ReadBytes(fixture.tree / "A.COM"), a);
    }

    void fileInUseIsPatchedThroughATemporaryCopy() {
        WindowFixture fixture;
        // The object has to stay in scope until the command is over, because the file counts as in
        // use for as long as it lives.
        BusyProgram running(fixture.tree / "SLEEP.COM", DatedSub() + std::string(64, 'x'));
        const std::string before = ReadBytes(fixture.tree / "SLEEP.COM");
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        form.BackupModified = false;
        // The question about the instance comes first; that the file is in use shows after Yes,
        // when it is to be written. Then follow the note about the batch file and the result
        // window.
        answerer.Press("InfoBoxForm", "&Yes")
            .Press("ModAskBox", "&Indirectly Modify")
            .Press("MessageBox", "OK")
            .Press("InfoForm", "&OK");
        form.EBSearchFixClick();
        AwaitIdle(form);

        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        const auto& inUse = answerer.Answered[2];
        QCOMPARE(inUse.caption, QStringLiteral("Indirectly Modify File"));
        QVERIFY(inUse.text.startsWith(
            QString::fromStdString("file \"" + fixture.tree / "SLEEP.COM" + "\" ")));
        QCOMPARE(answerer.Answered[3].text,
                 QString::fromStdString("Undirectly modify used,please run \"" +
                                        fixture.home / "COPYFILE.BAT\""));
        // The program itself must still have its old bytes: the change waits in a copy until the
        // user runs the batch file.
        QCOMPARE(ReadBytes(fixture.tree / "SLEEP.COM"), before);
        QVERIFY(ReadBytes(fixture.home / "COPYFILE.BAT").find("COPY ") == 0);
    }

    void inUseCancelEndsTheCommandWithItsMessage() {
        WindowFixture fixture;
        BusyProgram running(fixture.tree / "SLEEP.COM", DatedSub() + std::string(64, 'x'));
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        // Escape must count as cancelling. The command then ends with an error box, and no result
        // window is queued.
        answerer.Press("InfoBoxForm", "&Yes")
            .Expect("ModAskBox", [](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); })
            .Press("ErrorBox", "OK");
        form.EBSearchFixClick();
        AwaitIdle(form);
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        // Index 1 is the question and 2 the box about the file in use, which makes 3 the error
        // box.
        QCOMPARE(answerer.Answered[3].text,
                 QString::fromStdString("File " + fixture.tree / "SLEEP.COM" +
                                        " can not be modified,Search is canceled."));
        QVERIFY(Lines(form).filter("File(s) Searched").size() == 1); // the totals still come
    }

    void closingDuringARunEndsTheProgramWhenTheRunHasReturned() {
        WindowFixture fixture;
        WriteBytes(fixture.tree / "A.COM", ProgramBytes(200000, {10}));
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        // Exit is chosen while the command is still on the stack. Closing the window at once would
        // take the form away from under it, so the window must wait until the run has returned.
        DuringTheRun([&] {
            form.Exit1->trigger();
            QVERIFY(form.isVisible()); // the window stays while the run goes on
        });
        // Nothing was queued for this run, so a result window would land in Unexpected.
        form.EBSearchOnlyClick();
        AwaitIdle(form);
        QVERIFY2(answerer.Unexpected.empty(), qPrintable(Report(answerer))); // no result window
        QVERIFY(Lines(form).filter("File(s) Searched").size() == 1);
        QVERIFY(ui::ApplicationTerminated());
        QVERIFY(!form.isVisible());
    }
    void aDroppedFolderOrFileBecomesTheTarget_data() {
        QTest::addColumn<QString>("dropped"); // below the tree
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("file");
        QTest::newRow("folder") << "TOOLS"
                                << "TOOLS"
                                << "*.*"; // the mask of an earlier file target would find nothing
        // For a file the directory keeps its closing slash and the name goes into the mask field;
        // for a folder the path comes without a slash.
        QTest::newRow("file") << "TOOLS/CALENDAR.EXE"
                              << "TOOLS/"
                              << "CALENDAR.EXE";
    }
    void aDroppedFolderOrFileBecomesTheTarget() {
        QFETCH(QString, dropped);
        QFETCH(QString, dir);
        QFETCH(QString, file);
        WindowFixture fixture;
        WriteBytes(fixture.tree / "TOOLS/CALENDAR.EXE", ProgramBytes(100));
        ModalAnswerer answerer;
        // Opened with a mask other than the default, so that the folder row shows the mask being
        // reset to *.* and not just left alone.
        ui::TMainForm& form = fixture.Open(answerer, QStringLiteral("*.EXE"));
        const QString tree = QString::fromStdString(fixture.tree.Path()) + "/";
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(tree + dropped)});
        // A file manager offers a move first; the drop takes a copy, which leaves the file be.
        const Qt::DropActions offered = Qt::MoveAction | Qt::CopyAction | Qt::LinkAction;
        // The event holds a pointer to data and does not own it, so data must outlive both events.
        // sendEvent delivers at once, which is why the results can be read right after it.
        QDragEnterEvent enter(QPoint(5, 5), offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.EditDir, &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QDropEvent drop(QPointF(5, 5), offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.EditDir, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
        QCOMPARE(form.EditDir->text(), tree + dir);
        QCOMPARE(form.EditFile->text(), file);
        QVERIFY(!form.EditDir->text().contains("file:"));
    }

    void targetsOfEarlierCommandsAreKeptForTheNextStart() {
        WindowFixture fixture;
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        WriteBytes(fixture.tree / "SUB/A.EXE", ProgramBytes(100));
        const QString tree = form.EditDir->text();
        form.EditDir->setText(tree + "/SUB");
        answerer.Press("InfoForm", "&OK");
        form.EBSearchOnlyClick();
        AwaitIdle(form);
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        // Going back to the first target makes it the latest one, so the list below must start
        // with it: the order is newest first.
        form.EditDir->setText(tree);
        answerer.Press("InfoForm", "&OK");
        form.EBSearchOnlyClick();
        AwaitIdle(form);
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        QCOMPARE(form.RecentTargets(), (QStringList{tree, tree + "/SUB"}));

        // The first window must be gone before the second starts, as at a real restart. From here
        // on form refers to a destroyed object and must not be used.
        fixture.form.reset();
        ModalAnswerer again;
        ui::TMainForm& restarted = fixture.Start(again);
        // The list has to come back from what was stored, in the same order, since the new window
        // has run no command yet.
        QCOMPARE(restarted.RecentTargets(), (QStringList{tree, tree + "/SUB"}));
        QCOMPARE(restarted.EditFile->text(), QStringLiteral("*.*")); // the options are as ever
        QVERIFY(restarted.OnlyExecFiles && restarted.BackupModified);
    }

    void undoAsksFirstWithTheNumberOfChangesInTheLog_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("undone");
        QTest::newRow("Yes undoes") << "&Yes" << true;
        QTest::newRow("No leaves the files") << "&No" << false;
    }
    void undoAsksFirstWithTheNumberOfChangesInTheLog() {
        QFETCH(QString, answer);
        QFETCH(bool, undone);
        WindowFixture fixture;
        const std::string a = ProgramBytes(4000, {100, 2000, 3000});
        WriteBytes(fixture.tree / "A.COM", a);
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        // Yes at 100 and 3000 and No at 2000 leave two changes in the log, and two is the number
        // the question must name, not the three instances found.
        answerer.Press("InfoBoxForm", "&Yes")
            .Press("InfoBoxForm", "&No")
            .Press("InfoBoxForm", "&Yes")
            .Press("InfoForm", "&OK");
        form.EBSearchFixClick();
        AwaitIdle(form);
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));

        answerer.Press("MessageBox", answer);
        // After No nothing runs, so no result window is queued.
        if (undone) {
            answerer.Press("InfoForm", "&OK");
        }
        form.EBUndoFixClick();
        AwaitIdle(form);
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        // Counted from the end: after Yes the result window is last and the question is before it;
        // after No the question itself is last.
        const auto& asked = answerer.Answered[answerer.Answered.size() - (undone ? 2 : 1)];
        QCOMPARE(asked.text, QString::fromStdString("Undo 2 change(s) recorded in the log \"" +
                                                    form.LogFile + "\"?"));
        QCOMPARE(ReadBytes(fixture.tree / "A.COM") == a, undone);
        // After No the message area must still begin with the first line of the Fix, so a refused
        // Undo does not clear it.
        QCOMPARE(Lines(form).first().startsWith("Undo"), undone);
    }
};

} // namespace dw::testing

// Makes the QApplication that widgets need and runs the private slots, pairing each test with its
// _data function by name. The include below brings in the moc output, needed here because the
// class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(dw::testing::CommandsTest)
#include "commands_test.moc"
