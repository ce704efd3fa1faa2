#pragma once

// Keeps the designed places of a fixed-layout form and lets chosen controls follow the form's
// edges when it grows: at the designed size every control stands where it was drawn.

#include <QObject>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

namespace dw::ui {

class Anchors : public QObject {
public:
    enum Edge { Left = 1, Top = 2, Right = 4, Bottom = 8, CentreX = 16 };

    // container's designed (and smallest) size is designed.
    Anchors(QWidget* container, QSize designed);

    // widget keeps its distance to the given edges of the container. Left and Right together
    // stretch it; Right alone moves it; CentreX moves it by half the growth; Left alone (or
    // nothing) leaves it where it was drawn.
    // The place is the widget's geometry now, at the designed size.
    void Pin(QWidget* widget, int edges);
    // Gives widget a new designed place (a form that rearranges itself).
    void Replace(QWidget* widget, const QRect& designedPlace);
    void SetDesignedSize(QSize designed);
    QSize DesignedSize() const { return designed_; }

    void Apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pinned {
        QWidget* widget;
        QRect place;
        int edges;
    };
    QWidget* container_;
    QSize designed_;
    std::vector<Pinned> pinned_;
};

} // namespace dw::ui
