#include "ui/application.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QMetaObject>
#include <QScreen>
#include <QWidget>
#include <algorithm>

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
    if (window.testAttribute(Qt::WA_Moved)) {
        return; // placed already, by this or by the program
    }
    // Over the window it belongs to, on that window's screen; else in the middle of its screen.
    const QWidget* owner =
        window.parentWidget() != nullptr ? window.parentWidget()->window() : nullptr;
    const bool overOwner = owner != nullptr && owner->isVisible() && owner != &window;
    const QScreen* screen = overOwner ? owner->screen() : window.screen();
    if (screen == nullptr) {
        return;
    }
    const QRect available = screen->availableGeometry();
    FitInto(window, available);
    QRect frame = window.frameGeometry();
    frame.moveCenter(overOwner ? owner->frameGeometry().center() : available.center());
    // The title bar stays on the screen, and so does the rest where it fits.
    frame.moveRight(std::min(frame.right(), available.right()));
    frame.moveBottom(std::min(frame.bottom(), available.bottom()));
    frame.moveLeft(std::max(frame.left(), available.left()));
    frame.moveTop(std::max(frame.top(), available.top()));
    window.move(frame.topLeft());
}

void FitInto(QWidget& window, const QRect& available) {
    // The frame's edges count too; before the first show they are not known, so a margin stands
    // in for a title bar.
    QSize frameExtra = window.frameGeometry().size() - window.size();
    if (frameExtra.isEmpty()) {
        frameExtra = QSize(8, 32);
    }
    const QSize room = available.size() - frameExtra;
    if (window.width() <= room.width() && window.height() <= room.height()) {
        return;
    }
    window.setMinimumSize(window.minimumSize().boundedTo(room));
    window.resize(window.size().boundedTo(room));
}

void LoadPictures() {
    static const bool loaded = [] {
        InitPictureResources();
        return true;
    }();
    (void)loaded;
}

} // namespace dw::ui
