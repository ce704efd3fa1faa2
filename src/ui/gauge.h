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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int progress_ = 0;
};

} // namespace dw::ui
