/*
 * Draws either a percentage bar or a block moving to and fro, chosen by whether the busy step is
 * negative. The setters and the timer only change state and request a repaint; all drawing happens
 * in the paint event.
 */
#include "ui/gauge.h"

#include <QPainter>
#include <QTimerEvent>

namespace {

constexpr int BusyTickMs = 40;
constexpr int BusySteps = 25; // one way across in a second

} // namespace

namespace dw::ui {

TGauge::TGauge(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Gauge"));
}

void TGauge::SetProgress(int percent) {
    // A value set while busy is kept and appears when the busy state ends.
    if (percent < 0 || percent > 100 || percent == progress_) {
        return;
    }
    progress_ = percent;
    update();
}

void TGauge::SetBusy(bool busy) {
    // Starting again while busy would overwrite the timer's id and leave the first timer running.
    if (busy == Busy()) {
        return;
    }
    if (busy) {
        busyStep_ = 0;
        busyTimer_ = startTimer(BusyTickMs);
    } else {
        busyStep_ = -1;
        killTimer(busyTimer_);
        busyTimer_ = 0;
    }
    update();
}

void TGauge::timerEvent(QTimerEvent* event) {
    if (event->timerId() != busyTimer_) {
        QWidget::timerEvent(event);
        return;
    }
    // Steps run from 0 to 49 and wrap, so a trip there and back takes 50 ticks of 40 ms, two
    // seconds.
    busyStep_ = (busyStep_ + 1) % (2 * BusySteps);
    update();
}

void TGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    painter.fillRect(area, palette().button());
    if (Busy()) {
        const int block = area.width() / 4;
        // The second half counts back: step 30 becomes 20. In a gauge 200 wide the block is 50
        // wide and then stands at 150 * 20 / 25 = 120.
        const int step = busyStep_ < BusySteps ? busyStep_ : 2 * BusySteps - busyStep_;
        const int left = (area.width() - block) * step / BusySteps;
        painter.fillRect(QRect(area.left() + left, area.top(), block, area.height()),
                         QColor(0x80, 0x00, 0x00));
        return;
    }
    const int filled = area.width() * progress_ / 100;
    const QRect bar(area.left(), area.top(), filled, area.height());
    painter.fillRect(bar, QColor(0x80, 0x00, 0x00));

    const QString text = QStringLiteral("%1%").arg(progress_);
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    // The text is dark over the empty part and light over the bar.
    painter.setPen(palette().buttonText().color());
    painter.drawText(area, Qt::AlignCenter, text);
    // The same text is drawn again at the same place but clipped to the bar, so a digit crossing
    // the bar's edge changes colour there.
    painter.setClipRect(bar);
    painter.setPen(Qt::white);
    painter.drawText(area, Qt::AlignCenter, text);
}

} // namespace dw::ui
