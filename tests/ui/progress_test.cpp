// What the main window tells while a run goes on and when it stops: sizes, files, rate and time
// left beside the status line; Escape stops the run, the gauge stays where it stopped and the
// last line says so; an error that leaves out the file gets the file and the reason.

#include "ui/errordetail.h"
#include "ui/gauge.h"
#include "ui/infounit.h"
#include "ui/progressmeter.h"
#include "scan/krvseek.h"
#include "windowfixture.h"

#include <QAction>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace dw::testing {

class ProgressTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::UseDesignFont(); }

    void sizesInTheirUnit_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("nothing") << qint64{0} << "0 KB";
        QTest::newRow("a byte is a started kilobyte") << qint64{1} << "1 KB";
        QTest::newRow("just under a megabyte") << qint64{1048575} << "1024 KB";
        QTest::newRow("a megabyte") << qint64{1048576} << "1.0 MB";
        QTest::newRow("a raw count of the old status line") << qint64{822083574} << "784.0 MB";
        QTest::newRow("six gigabytes") << qint64{6442450944} << "6.00 GB";
    }
    void sizesInTheirUnit() {
        QFETCH(qint64, bytes);
        QFETCH(QString, shown);
        QCOMPARE(ui::SizeText(bytes), shown);
    }

    void figuresFollowTheRun() {
        using Gauge = ui::ProgressMeter::Gauge;
        ui::ProgressMeter meter;
        meter.Reset();
        QCOMPARE(meter.Figures("StatusLine", {}, 0), QString()); // nothing under way yet
        meter.NoteStatus({-1, 0, 1, 0}, 0);                      // the counting walk
        QCOMPARE(meter.Figures("File \"/t/A.EXE\"", {-1, 0, 2, 0}, 0),
                 QStringLiteral("2 file(s) counted"));
        // The search walk: 4 files, 6 GB; the first is 1 GB and half read after 10 s.
        const Gauge searching{6291456, 0, 4, 1};
        meter.NoteStatus(searching, 1000);
        const std::string reading = "File /t/A.EXE 536870912 / 1073741824, 50% finished";
        meter.NoteStatus(searching, 11000);
        QCOMPARE(meter.Figures(reading, searching, 11000),
                 QStringLiteral("1 of 4 files, 512.0 MB of 6.00 GB, 51.2 MB/s, 1 min 50 s left"));
        // The next file: the first counts whole through the gauge.
        const Gauge next{6291456, 1048576, 4, 2};
        meter.NoteStatus(next, 21000);
        QCOMPARE(meter.Figures("File \"/t/B.EXE\"", next, 21000),
                 QStringLiteral("2 of 4 files, 1.00 GB of 6.00 GB, 51.2 MB/s, 1 min 40 s left"));
    }

    void escapeStopsTheRunAndTheGaugeStaysWhereItStopped() {
        WindowFixture fixture;
        // Many files, long enough to stop in the middle at any speed and on any number of
        // threads: the gauge moves by half a percent a file. Sparse: they cost no disk.
        for (int i = 0; i < 200; ++i) {
            const std::string name = fixture.tree / ("P" + std::to_string(i) + ".EXE");
            WriteBytes(name, ProgramBytes(4096));
            std::filesystem::resize_file(name, std::uintmax_t{64} << 20);
        }
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        QApplication::setActiveWindow(&form);
        int gaugeAtStop = -1;
        QString figuresAtStop;
        QTimer poll;
        poll.setInterval(1);
        connect(&poll, &QTimer::timeout, &form, [&] {
            form.RefreshScreen(true);
            if (gaugeAtStop < 0 && form.Gauge->Progress() >= 5) {
                gaugeAtStop = form.Gauge->Progress();
                figuresAtStop = form.ProgressFigures->text();
                QTest::keyClick(&form, Qt::Key_Escape);
            }
        });
        poll.start();
        form.EBSearchOnlyClick();
        AwaitIdle(form);
        poll.stop();

        QVERIFY2(gaugeAtStop > 0 && gaugeAtStop < 100, qPrintable(QString::number(gaugeAtStop)));
        QCOMPARE(form.Gauge->Progress(), gaugeAtStop);
        QCOMPARE(QString::fromStdString(form.MessageLines().back()),
                 QStringLiteral("Search stopped by the user"));
        QVERIFY2(figuresAtStop.contains(
                     QRegularExpression("^\\d+ of 200 files, [0-9.]+ [MG]B of 12.50 GB")),
                 qPrintable(figuresAtStop));
        // The rate and the time left of the stopped run do not stay behind.
        QVERIFY(!form.ProgressFigures->isVisible() && form.ProgressFigures->text().isEmpty());
        QVERIFY(!form.Gauge->Busy());
        QVERIFY(ui::InfoForm != nullptr); // the totals and the result window still come
        ui::InfoForm->close();
    }

    void aWholeRunSaysNothingAboutStopping() {
        WindowFixture fixture;
        WriteBytes(fixture.tree / "A.EXE", ProgramBytes(4000, {10}));
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        form.EBStop->click(); // while idle: nothing
        form.EBSearchOnlyClick();
        AwaitIdle(form);
        QVERIFY(form.MessageLines().back().find("instance(s) modified in") != std::string::npos);
        QCOMPARE(form.Gauge->Progress(), 100);
        ui::InfoForm->close();
    }

    void theLogWriteErrorNamesTheLogAndTheReason() {
        TempDir dir;
        const std::string missing = dir / "gone/KRVFind.Log";
        QCOMPARE(ui::ExplainedError("Log File  Write Error", missing),
                 "Log File " + missing + " Write Error (No such file or directory)");
        QCOMPARE(ui::ExplainedError("Pattern file is invalid", missing),
                 std::string("Pattern file is invalid"));
        const std::string writable = dir / "KRVFind.Log";
        QCOMPARE(ui::ExplainedError("Log File  Write Error", writable),
                 "Log File " + writable + " Write Error");
    }
};

} // namespace dw::testing

QTEST_MAIN(dw::testing::ProgressTest)
#include "progress_test.moc"
