/*
 * Builds a fixed-size dialog in its constructor, from children placed by hand in pixels and owned
 * by the dialog.
 */
#include "ui/about.h"

#include "ui/application.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace dw::ui {

TAboutBox::TAboutBox(QWidget* parent) : TCenteredDialog(parent) {
    LoadPictures();
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(330, 250);

    // Made before the picture and text that lie within its rectangle: Qt stacks later siblings on
    // top, so the panel stays behind them.
    auto* bevel = new QFrame(this);
    bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bevel->setGeometry(8, 8, 314, 196);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("ProgramIcon"));
    picture->setGeometry(16, 16, 298, 120);
    // scaled() ignores the aspect ratio by default, so the picture fills the label exactly; change
    // both sizes together.
    picture->setPixmap(QPixmap(QStringLiteral(":/images/about.svg")).scaled(298, 120));

    auto* text = new QLabel(this);
    text->setObjectName(QStringLiteral("Comments"));
    text->setGeometry(16, 140, 298, 60);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    text->setText(QStringLiteral(
        "Version 1.0\nFinds and repairs Year-2000 date defects in executable files.\n"
        "Copyright \u00A9 Orvane Software"));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    // Centred by hand: (330 - 75) / 2 gives 127 in whole pixels.
    ok->setGeometry(127, 214, 75, 25);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace dw::ui
