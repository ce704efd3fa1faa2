#include "ui/gauge.h"

#include <QPainter>

namespace dw::ui {

TGauge::TGauge(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Gauge"));
}

void TGauge::SetProgress(int percent) {
    if (percent < 0 || percent > 100 || percent == progress_) {
        return;
    }
    progress_ = percent;
    update();
}

void TGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    painter.fillRect(area, palette().button());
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
    painter.setClipRect(bar);
    painter.setPen(Qt::white);
    painter.drawText(area, Qt::AlignCenter, text);
}

} // namespace dw::ui
