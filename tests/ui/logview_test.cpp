// The result window's log view over a log of tens of megabytes: read beside the window thread,
// shown whole, and safe to leave in the middle.

#include "ui/infounit.h"
#include "windowfixture.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <functional>
#include <string>

namespace dw::testing {

namespace {

// Generous: the wait ends as soon as the log is shown; only a hung load reaches it.
constexpr int LoadTimeoutMs = 120'000;

// A log of lineCount lines with CR LF ends, some empty and some not ASCII, the last without an
// end; and the text the memo must hold for it.
struct BigLog {
    std::string bytes;
    QString shown;
};

BigLog MakeBigLog(int lineCount) {
    BigLog log;
    std::string shown;
    for (int i = 0; i < lineCount; ++i) {
        std::string line;
        if (i % 997 != 5) {
            line = "/srv/dos/apps/Größe " + std::to_string(i) +
                   "/PROGRAM.EXE 000004C8 2D6C07 CD8190 SUB1900 changed";
        }
        log.bytes += line;
        shown += line;
        if (i + 1 < lineCount) {
            log.bytes += "\r\n";
            shown += '\n';
        }
    }
    log.shown = QString::fromStdString(shown);
    return log;
}

int ShownLines(const ui::TInfoForm& info) {
    return info.MemoMsg->document()->blockCount();
}

} // namespace

class LogViewTest : public QObject {
    Q_OBJECT
private slots:

    void largeLogIsShownWholeWhileTheWindowKeepsRunning() {
        constexpr int lineCount = 400'000; // about 30 MB
        const BigLog log = MakeBigLog(lineCount);
        WindowFixture fixture;
        ModalAnswerer answerer;
        ui::TMainForm& form = fixture.Open(answerer);
        WriteBytes(form.LogFile, log.bytes);
        ui::TInfoForm info(form);
        info.show();

        // Ticks of the window thread that found the view partly filled: a load that held the
        // window thread would let none through.
        int ticksMidLoad = 0;
        QTimer ticker;
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, this, [&] {
            const int shown = ShownLines(info);
            if (info.LogLoading() && shown > 1 && shown < lineCount) {
                ++ticksMidLoad;
            }
        });
        ticker.start();

        QSignalSpy shown(&info, &ui::TInfoForm::LogShown);
        info.BtnDetail->click();
        QVERIFY(info.DetailShown && info.BtnSumary->isEnabled() && !info.BtnDetail->isEnabled());
        QVERIFY(shown.count() == 1 || shown.wait(LoadTimeoutMs));
        ticker.stop();

        QVERIFY(!info.LogLoading());
        QVERIFY2(ticksMidLoad > 0, "the window thread was held during the load");
        QCOMPARE(ShownLines(info), lineCount);
        QVERIFY(info.MemoMsg->toPlainText() == log.shown); // QCOMPARE would print 30 MB
        QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer))); // no error box
    }

    void leavingTheLogViewMidLoadIsSafe() {
        const BigLog log = MakeBigLog(200'000);
        struct Case {
            const char* name;
            std::function<void(ui::TInfoForm*)> leave;
            bool windowGoes;
        };
        const Case cases[] = {
            {"closed", [](ui::TInfoForm* info) { info->close(); }, true},
            {"destroyed", [](ui::TInfoForm* info) { delete info; }, true},
            {"summary", [](ui::TInfoForm* info) { info->BtnSumary->click(); }, false},
        };
        for (const Case& c : cases) {
            WindowFixture fixture;
            ModalAnswerer answerer;
            ui::TMainForm& form = fixture.Open(answerer);
            form.AppendMessage("the summary");
            WriteBytes(form.LogFile, log.bytes);
            QPointer<ui::TInfoForm> info = new ui::TInfoForm(form, &form);
            info->setAttribute(Qt::WA_DeleteOnClose);
            info->show();
            info->BtnDetail->click();
            QTRY_VERIFY2_WITH_TIMEOUT(ShownLines(*info) > 1, c.name, LoadTimeoutMs);
            QVERIFY2(info->LogLoading(), c.name);

            c.leave(info.data());
            // Whatever the reader had queued must find nothing to write to.
            for (int turn = 0; turn < 50; ++turn) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                QCoreApplication::processEvents();
            }
            QCOMPARE(info.isNull(), c.windowGoes);
            if (!c.windowGoes) {
                QVERIFY2(!info->LogLoading() && !info->DetailShown, c.name);
                QCOMPARE(info->MemoMsg->toPlainText(), QStringLiteral("the summary"));
            }
            QVERIFY2(answerer.AllAnswered(), qPrintable(Report(answerer)));
        }
    }
};

} // namespace dw::testing

QTEST_MAIN(dw::testing::LogViewTest)
#include "logview_test.moc"
