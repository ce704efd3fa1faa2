// The program block: title and help file, the main window, the message loop.

#include "ui/application.h"
#include "ui/mainform.h"
#include "platform/datedevice.h"

#include <QApplication>
#include <QIcon>
#include <QStringList>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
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
    // "datewise PATH" opens with PATH as the target.
    if (const QStringList arguments = QApplication::arguments(); arguments.size() > 1) {
        mainForm.SetTarget(arguments.at(1));
    }
    mainForm.show();
    return QApplication::exec();
}
