// The window's commands run on a worker thread: the message area is the engine's own, the window
// thread stays free, a question holds the worker, Stop ends the command whenever it comes, and
// closing or destroying the window waits for the files to be restored.

#include "ui/gauge.h"
#include "ui/infounit.h"
#include "scan/krvseek.h"
#include "support/dosimage.h"
#include "support/recordingdisplay.h"
#include "windowfixture.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <thread>

namespace dw::testing {

namespace {

namespace fs = std::filesystem;

bool Fixed(const std::string& path, std::size_t at) {
    return ReadBytes(path).compare(at, SubFixed.size(), SubFixed) == 0;
}

void MakeReadOnly(const std::string& path) {
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

bool ReadOnly(const std::string& path) {
    return (fs::status(path).permissions() & fs::perms::owner_write) == fs::perms::none;
}

// A file far too large to search before a test stops it, with an instance at its very end; sparse,
// so it costs nothing to make.
void WriteHugeProgram(const std::string& path) {
    constexpr std::uintmax_t size = std::uintmax_t{4} << 30;
    WriteBytes(path, "");
    fs::resize_file(path, size - SubBytes.size());
    std::ofstream(path, std::ios::binary | std::ios::app) << SubBytes;
}

// Small files in three folders, every seventh with instances, and files the search passes by.
void WriteManyPrograms(const TempDir& tree, int perFolder) {
    for (const char* folder : {"APPS", "APPS/TOOLS", "GAMES"}) {
        for (int i = 0; i < perFolder; ++i) {
            const std::size_t size = 200 + static_cast<std::size_t>(i) * 37;
            std::vector<std::size_t> instances;
            if (i % 7 == 0) {
                instances = {static_cast<std::size_t>(i) % 150, size - 3};
            }
            WriteBytes(tree / (std::string(folder) + "/P" + std::to_string(i) + ".COM"),
                       ProgramBytes(size, instances));
        }
        WriteBytes(tree / (std::string(folder) + "/README.TXT"), ProgramBytes(300, {10}));
    }
}

// An MZ program long enough to be stopped in, with instances near its start and end; at holds
// their offsets in the file.
std::string LongProgram(std::vector<std::size_t>& at) {
    const std::string module = ProgramBytes(300000, {100, 299000});
    const std::string program = MzProgram(module);
    const std::size_t header = program.size() - module.size();
    at = {header + 100, header + 299000};
    return program;
}

int FilesSearched(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        if (const auto at = line.find(" File(s) Searched"); at != std::string::npos) {
            return std::stoi(line.substr(0, at));
        }
    }
    return -1;
}

} // namespace

class WorkerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::UseDesignFont(); }

    void messageAreaIsTheEnginesOwn_data() {
        QTest::addColumn<int>("command");
        QTest::newRow("Search") << static_cast<int>(ScanCommand::Search);
        QTest::newRow("Wide Search") << static_cast<int>(ScanCommand::WideSearch);
    }
    void messageAreaIsTheEnginesOwn() {
        QFETCH(int, command);
        WindowFixture fixture;
        WriteManyPrograms(fixture.tree, 150);
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        QString resultWindow;
        answerer.Expect("InfoForm", [&](QWidget* dialog) {
            resultWindow = static_cast<ui::TInfoForm*>(dialog)->MemoMsg->toPlainText();
            ButtonOf(dialog, "&OK")->click();
        });
        (command == static_cast<int>(ScanCommand::Search) ? form.EBSearchOnly : form.EBWideSearch)
            ->click();
        AwaitIdle(form);
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));

        RecordingDisplay display;
        TKRVSeek engine(&display, &NoAnswers());
        RunCommand(static_cast<ScanCommand>(command), engine, form.Options(), form.ScanPath(), {});
        QVERIFY(display.Messages.size() > 100);
        QVERIFY(form.MessageLines() == display.Messages);
        QCOMPARE(resultWindow, form.MessageText());
        QCOMPARE(form.MemoMsg->toPlainText(), form.MessageText());
        // Thousands of status texts were dropped on the way (and the engine shows them on its
        // clock, so two runs end on different ones, of the walk or of a file's own search); the
        // latest is on the screen.
        QVERIFY2(form.LatestStatus().startsWith(QStringLiteral("File ")),
                 qPrintable(form.LatestStatus()));
        QCOMPARE(form.StatusLine->text(), form.LatestStatus());
        QCOMPARE(form.Gauge->Progress(), display.Gauge.back());
    }

    void windowThreadRunsWhileTheWorkerSearches() {
        WindowFixture fixture;
        WriteHugeProgram(fixture.tree / "A.COM");
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        answerer.Press("InfoForm", "&OK");
        int ticksWhileBusy = 0;
        QTimer ticker;
        ticker.setInterval(1);
        connect(&ticker, &QTimer::timeout, [&] {
            if (form.Busy && ++ticksWhileBusy == 5) {
                form.EBStop->click(); // only a window thread that is free gets here
            }
        });
        ticker.start();
        form.EBSearchOnlyClick();
        AwaitIdle(form);
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        QVERIFY(ticksWhileBusy >= 5);
        QVERIFY(form.MessageText().contains("0 instance(s) found")); // its end never reached
    }

    void questionHoldsTheWorkerUntilTheBoxIsAnswered() {
        WindowFixture fixture;
        WriteBytes(fixture.tree / "A.COM", ProgramBytes(4000, {100, 2000}));
        WriteBytes(fixture.tree / "B.COM", ProgramBytes(4000, {50}));
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        std::vector<std::size_t> linesAtBoxes;
        const auto answer = [&](const QString& caption) {
            return [&, caption](QWidget* box) {
                const std::size_t lines = form.MessageLines().size();
                const QString status = form.LatestStatus();
                QTest::qWait(30); // the worker would show more meanwhile if it went on
                QCOMPARE(form.MessageLines().size(), lines);
                QCOMPARE(form.LatestStatus(), status);
                linesAtBoxes.push_back(lines);
                ButtonOf(box, caption)->click();
            };
        };
        answerer.Expect("InfoBoxForm", answer("&Yes"))
            .Expect("InfoBoxForm", answer("&No"))
            .Expect("InfoBoxForm", answer("&Yes"))
            .Press("InfoForm", "&OK");
        form.EBSearchFixClick();
        AwaitIdle(form);
        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        // Each box came after the lines before it and before any line after it.
        QCOMPARE(linesAtBoxes.size(), std::size_t{3});
        QVERIFY(linesAtBoxes[0] < linesAtBoxes[1] && linesAtBoxes[1] < linesAtBoxes[2]);
        QVERIFY(Fixed(fixture.tree / "A.COM", 100));
        QVERIFY(!Fixed(fixture.tree / "A.COM", 2000));
        QVERIFY(Fixed(fixture.tree / "B.COM", 50));
    }

    void stopEndsTheCommandWheneverItComes_data() {
        QTest::addColumn<QString>("when");
        QTest::addColumn<int>("searched"); // files, by the totals
        QTest::addColumn<bool>("firstFixed");
        QTest::newRow("while the tree is counted") << "counting" << 0 << false;
        QTest::newRow("between counting and search") << "log question" << 0 << false;
        QTest::newRow("at a question of the search") << "first instance" << 1 << true;
    }
    void stopEndsTheCommandWheneverItComes() {
        QFETCH(QString, when);
        QFETCH(int, searched);
        QFETCH(bool, firstFixed);
        WindowFixture fixture;
        std::vector<std::size_t> at;
        WriteBytes(fixture.tree / "A.COM", LongProgram(at));
        WriteBytes(fixture.tree / "B.COM", ProgramBytes(2000, {10}));
        MakeReadOnly(fixture.tree / "A.COM");
        WriteManyPrograms(fixture.tree, 150); // what the count walks through
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        if (when == "log question") {
            WriteBytes(form.LogFile, "an earlier run\r\n");
            form.OverwriteLog = true;
            answerer.Expect("MessageBox", [&](QWidget* box) {
                form.BtnStopClick();
                ButtonOf(box, "&Yes")->click();
            });
        } else if (when == "first instance") {
            answerer.Expect("InfoBoxForm", [&](QWidget* box) {
                form.BtnStopClick();
                ButtonOf(box, "&Yes")->click();
            });
        }
        answerer.Press("InfoForm", "&OK");
        form.EBSearchFixClick();
        if (when == "counting") {
            form.EBStop->click(); // the worker has only just begun
        }
        AwaitIdle(form);

        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer)));
        QVERIFY2(FilesSearched(form.MessageLines()) == searched, qPrintable(form.MessageText()));
        // The totals, then the line that says the run was stopped.
        const std::vector<std::string> lines = form.MessageLines();
        QCOMPARE(lines.back(), std::string("Fix stopped by the user"));
        QVERIFY(lines[lines.size() - 2].find("instance(s) modified in") != std::string::npos);
        QCOMPARE(Fixed(fixture.tree / "A.COM", at[0]), firstFixed);
        QVERIFY(!Fixed(fixture.tree / "A.COM", at[1]));
        QVERIFY(!Fixed(fixture.tree / "B.COM", 10));
        QVERIFY(ReadOnly(fixture.tree / "A.COM")); // as it was, also after its fix
        QVERIFY(form.Seek == nullptr && form.EBSearchFix->isEnabled());
    }

    void closingDuringARunWaitsForTheRestoredFiles() {
        WindowFixture fixture;
        std::vector<std::size_t> at;
        WriteBytes(fixture.tree / "A.COM", LongProgram(at));
        MakeReadOnly(fixture.tree / "A.COM");
        WriteHugeProgram(fixture.tree / "B.COM");
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        answerer.Expect("InfoBoxForm", [&](QWidget* box) {
            form.close();
            QVERIFY(form.isVisible() && form.Busy); // the window waits for the run
            ButtonOf(box, "&Yes")->click();
        });
        form.EBSearchFixClick();
        AwaitIdle(form);

        QVERIFY2(answerer.AllAnswered() && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer))); // no result window: the program ends
        QVERIFY(!form.isVisible());
        QVERIFY(ui::ApplicationTerminated());
        QVERIFY(Fixed(fixture.tree / "A.COM", at[0]));
        QVERIFY(!Fixed(fixture.tree / "A.COM", at[1]));
        QVERIFY(ReadOnly(fixture.tree / "A.COM"));
        QCOMPARE(FilesSearched(form.MessageLines()), 1);
    }

    void destroyingTheWindowAbandonsTheQuestionAndWaits() {
        WindowFixture fixture;
        const std::string a = ProgramBytes(2000, {10});
        WriteBytes(fixture.tree / "A.COM", a);
        MakeReadOnly(fixture.tree / "A.COM");
        WriteHugeProgram(fixture.tree / "B.COM");
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        form.BackupModified = false;
        form.EBSearchFixClick();
        // No event loop runs: the worker's question about A.COM waits for a box never shown.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QVERIFY(form.Busy);
        fixture.form.reset(); // returns only once the stopped run has ended
        QVERIFY2(answerer.Answered.size() == 1 && answerer.Unexpected.empty(),
                 qPrintable(Report(answerer))); // the splash only
        QCOMPARE(ReadBytes(fixture.tree / "A.COM"), a);
        QVERIFY(ReadOnly(fixture.tree / "A.COM"));
    }
};

} // namespace dw::testing

QTEST_MAIN(dw::testing::WorkerTest)
#include "worker_test.moc"
