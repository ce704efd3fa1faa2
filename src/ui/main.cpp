// The program block: title and help file, the main window, the message loop.

#include "ui/application.h"
#include "ui/mainform.h"
#include "platform/datedevice.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QStringList>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* Usage =
    "Usage: datewise [FILE|FOLDER]...\n"
    "Opens Orvane DateWise Plus, which finds and repairs Year-2000 date defects in executable\n"
    "files, with the first FILE or FOLDER that exists as its target.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "  -V, --version  print the version and exit\n"
    "\n"
    "For scripts and terminals, the companion datewise-cli runs the same commands\n"
    "(see datewise-cli --help).\n";

// --help and --version are answered before any window (or display) is needed.
int AnswerInformationOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            break;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-V") == 0) {
            std::fputs("datewise (Orvane DateWise Plus) " DATEWISE_VERSION "\n", stdout);
            return 0;
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (const int answered = AnswerInformationOptions(argc, argv); answered >= 0) {
        return answered;
    }
    QApplication application(argc, argv);
    // What is left once Qt has taken its own options: paths, or an option nobody knows.
    QStringList paths;
    bool optionsEnded = false;
    for (const QString& argument : QApplication::arguments().mid(1)) {
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && argument.startsWith(QLatin1Char('-'))) {
            std::fprintf(stderr, "datewise: unknown option '%s'\nTry 'datewise --help'\n",
                         argument.toLocal8Bit().constData());
            return 2;
        } else {
            paths.append(argument);
        }
    }
    dw::ui::SetApplicationIdentity();
    dw::ui::LoadPictures();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/icon.svg")));
    dw::ui::UseDesignFont();
    // The end of the session ends this program once the running handler has returned.
    dw::SetEndSessionHandler([](int) {
        dw::ui::TerminateApplication();
        return true;
    });

    dw::ui::TMainForm mainForm;
    mainForm.FormCreate();
    if (dw::ui::ApplicationTerminated()) {
        return 0;
    }
    // "datewise PATH..." (a desktop passes the files opened with it) opens with the first PATH
    // that exists as the target.
    for (const QString& path : paths) {
        if (QFileInfo::exists(path)) {
            mainForm.SetTarget(path);
            break;
        }
    }
    mainForm.show();
    return QApplication::exec();
}
