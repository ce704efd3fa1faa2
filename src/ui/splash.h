#pragma once

// The splash window: borderless, on top, closes after 2.5 s, on a click on its picture or on
// any character key.

#include "ui/dialogparts.h"

class QLabel;
class QTimer;

namespace dw::ui {

class TSplashForm : public TCenteredDialog {
    Q_OBJECT
public:
    explicit TSplashForm(QWidget* parent = nullptr);

    QTimer* Timer1;
    QLabel* Image1;

    void Timer1Timer();
    void CloseSplashClick();

protected:
    void keyPressEvent(QKeyEvent* event) override; // FormKeyPress
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace dw::ui
