/*
 * Moves and stretches pinned widgets as their container grows. Each pass of Apply computes from
 * the recorded designed places, not from the current geometry, so rounding does not build up over
 * resizes. The container's resize events trigger it through an event filter.
 */
#include "ui/anchors.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>

namespace dw::ui {

namespace {

// One axis: where a control starts and how long it is, given how much the container grew.
std::pair<int, int> Follow(int start, int length, int grown, bool nearEdge, bool farEdge,
                           bool centre = false) {
    // Centring overrides both edges and moves by half the growth: 41 pixels more shift the control
    // by 20.
    if (centre) {
        return {start + grown / 2, length};
    }
    if (nearEdge && farEdge) {
        return {start, std::max(0, length + grown)};
    }
    if (farEdge) {
        return {start + grown, length};
    }
    return {start, length};
}

} // namespace

Anchors::Anchors(QWidget* container, QSize designed)
    : QObject(container), container_(container), designed_(designed) {
    container_->setMinimumSize(designed_);
    container_->installEventFilter(this);
}

void Anchors::Pin(QWidget* widget, int edges) {
    // The current geometry becomes the designed place, so the widget must already be laid out for
    // the designed size.
    pinned_.push_back({widget, widget->geometry(), edges});
}

void Anchors::Replace(QWidget* widget, const QRect& designedPlace) {
    for (Pinned& pinned : pinned_) {
        if (pinned.widget == widget) {
            pinned.place = designedPlace;
        }
    }
    Apply();
}

void Anchors::SetDesignedSize(QSize designed) {
    // Recorded places stay as they are and are now measured against the new size.
    designed_ = designed;
    container_->setMinimumSize(designed_);
    Apply();
}

void Anchors::Apply() {
    // Below the designed size the growth counts as zero, so controls keep their designed places.
    const int grownX = std::max(0, container_->width() - designed_.width());
    const int grownY = std::max(0, container_->height() - designed_.height());
    for (const Pinned& pinned : pinned_) {
        const auto [x, width] =
            Follow(pinned.place.x(), pinned.place.width(), grownX, (pinned.edges & Left) != 0,
                   (pinned.edges & Right) != 0, (pinned.edges & CentreX) != 0);
        const auto [y, height] = Follow(pinned.place.y(), pinned.place.height(), grownY,
                                        (pinned.edges & Top) != 0, (pinned.edges & Bottom) != 0);
        pinned.widget->setGeometry(x, y, width, height);
    }
}

bool Anchors::eventFilter(QObject* watched, QEvent* event) {
    if (watched == container_ && event->type() == QEvent::Resize) {
        Apply();
    }
    // The resize is not consumed: the container still handles it itself.
    return QObject::eventFilter(watched, event);
}

} // namespace dw::ui
