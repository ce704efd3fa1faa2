#pragma once

// The percentage bar: a maroon bar on the button-face colour, the percentage in its middle.

#include <QWidget>

namespace dw::ui {

class TGauge : public QWidget {
    Q_OBJECT
public:
    explicit TGauge(QWidget* parent = nullptr);

    int Progress() const { return progress_; }
    void SetProgress(int percent); // 0..100; others keep the bar where it is
    // While busy, a block runs to and fro instead of the bar: work whose amount is not known yet.
    void SetBusy(bool busy);
    bool Busy() const { return busyStep_ >= 0; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int progress_ = 0;
    int busyStep_ = -1; // -1: not busy
    int busyTimer_ = 0;
};

} // namespace dw::ui
