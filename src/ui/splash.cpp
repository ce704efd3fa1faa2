/*
 * Routes a timer tick, a mouse release on the picture and a key press that carries text to
 * accept(), so whichever comes first closes the dialog as accepted. The timer is created stopped,
 * and nothing in the class starts it.
 */
#include "ui/splash.h"

#include "ui/application.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QTimer>

namespace dw::ui {

TSplashForm::TSplashForm(QWidget* parent)
    : TCenteredDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog) {
    LoadPictures();
    setObjectName(QStringLiteral("SplashForm"));
    setFixedSize(306, 405);

    auto* bevel = new QFrame(this);
    bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bevel->setLineWidth(2);
    bevel->setGeometry(0, 0, 306, 405);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // Lies inside the 2-pixel bevel on each side: 306 - 2 * 2 = 302 and 405 - 2 * 2 = 401.
    Image1->setGeometry(2, 2, 302, 401);
    Image1->setPixmap(QPixmap(QStringLiteral(":/images/splash.svg")).scaled(302, 401));
    // A QLabel has no clicked signal, so eventFilter has to watch its mouse events.
    Image1->installEventFilter(this);

    Timer1 = new QTimer(this); // off until start-up switches it on
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(2500);
    connect(Timer1, &QTimer::timeout, this, &TSplashForm::Timer1Timer);
}

void TSplashForm::Timer1Timer() {
    accept();
}

void TSplashForm::CloseSplashClick() {
    accept();
}

void TSplashForm::keyPressEvent(QKeyEvent* event) {
    // Shift or an arrow key gives no text and goes on to QDialog.
    if (!event->text().isEmpty()) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TSplashForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) {
        CloseSplashClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace dw::ui
