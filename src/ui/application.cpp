#include "ui/application.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QMetaObject>
#include <QScreen>
#include <QWidget>

// Outside any namespace, as the resource system requires.
static void InitPictureResources() {
    Q_INIT_RESOURCE(images);
}

namespace dw::ui {

namespace {
bool terminated = false;
}

void TerminateApplication() {
    terminated = true;
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void SetApplicationIdentity() {
    QApplication::setApplicationName(
        QString::fromLatin1(ApplicationTitle.data(), ApplicationTitle.size()));
    QGuiApplication::setDesktopFileName(
        QString::fromLatin1(DesktopFileName.data(), DesktopFileName.size()));
}

bool ApplicationTerminated() {
    return terminated;
}

void ResetApplicationTermination() {
    terminated = false;
}

void UseDesignFont() {
    // The windows were laid out for an 11-pixel system font; the condensed face keeps every
    // caption inside its designed width. Where only the regular face is installed, it is
    // narrowed to the same width.
    const QString condensed = QStringLiteral("DejaVu Sans Condensed");
    QFont font(condensed);
    if (!QFontDatabase::hasFamily(condensed)) {
        font.setFamily(QStringLiteral("DejaVu Sans"));
        font.setStretch(90);
    }
    font.setPixelSize(11);
    QApplication::setFont(font);
}

void CenterOnFirstShow(QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr || window.testAttribute(Qt::WA_Moved)) {
        return; // placed already, by this or by the program
    }
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

void LoadPictures() {
    static const bool loaded = [] {
        InitPictureResources();
        return true;
    }();
    (void)loaded;
}

} // namespace dw::ui
