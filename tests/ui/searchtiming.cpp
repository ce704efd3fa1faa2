// Times a Search in the main window over a tree, and optionally how long Stop takes to end it.
// Usage: datewise_searchtiming TREE [STOP_AFTER_MS]. Runs on any platform plugin; under xvfb-run
// the window is really drawn. Prints the time from the command's start until the window is idle
// again with its result window open.

#include "windowfixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <iostream>

using namespace dw;
using namespace dw::testing;

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 2) {
        std::cerr << "usage: datewise_searchtiming TREE [STOP_AFTER_MS]\n";
        return 2;
    }
    ui::UseDesignFont();
    WindowFixture fixture;
    std::filesystem::copy_file(std::string(DATEWISE_BIN_DIR) + "/Pattern.KRV",
                               fixture.home / "Pattern.KRV",
                               std::filesystem::copy_options::overwrite_existing);
    ModalAnswerer answerer;
    ui::TMainForm& form = fixture.Open(answerer);
    form.EditDir->setText(QString::fromLocal8Bit(argv[1]));
    form.OnlyExecFiles = false;
    QTest::qWait(200); // the window is drawn before the clock starts

    QElapsedTimer clock;
    qint64 stopAt = -1;
    if (argc > 2) {
        QTimer::singleShot(std::atoi(argv[2]), [&] {
            stopAt = clock.elapsed();
            form.EBStop->click();
        });
    }
    clock.start();
    form.EBSearchOnlyClick();
    AwaitIdle(form);
    const qint64 total = clock.elapsed();

    std::cout << "message lines " << form.MessageLines().size() << "\n";
    std::cout << "last line     " << form.MessageLines().back() << "\n";
    std::cout << "command " << total << " ms\n";
    if (stopAt >= 0) {
        std::cout << "stop clicked at " << stopAt << " ms, idle " << total - stopAt
                  << " ms later\n";
    }
    return 0;
}
