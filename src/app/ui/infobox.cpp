/*
 * Builds the box that asks about one instance and gives the answer back as a ModalResult. Ask
 * makes a box for a single question, lets SetQuestion fit the text, runs it modally and converts
 * the number from exec with ResultOf. The window has a fixed size, so a long question can grow
 * only inside the bevel.
 */
#include "app/ui/infobox.h"

#include "app/ui/application.h"
#include "app/ui/dialogparts.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QStyle>
#include <algorithm>

namespace dw::ui {

TInfoBoxForm::TInfoBoxForm(QWidget* parent) : TCenteredDialog(parent) {
    setObjectName(QStringLiteral("InfoBoxForm"));
    setWindowTitle(QStringLiteral("Orvane DateWise"));
    setFixedSize(366, 148);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);

    bevel_ = new QFrame(this);
    bevel_->setFrameStyle(QFrame::Box | QFrame::Sunken);
    bevel_->setGeometry(8, 8, 350, 93);

    auto* icon = new QLabel(this);
    icon->setGeometry(24, 26, 40, 40);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));

    LabelStr = new QLabel(this);
    LabelStr->setObjectName(QStringLiteral("LabelStr"));
    LabelStr->setGeometry(76, 24, 273, 57);
    LabelStr->setWordWrap(true);
    LabelStr->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // Each caption marks a different letter (Y, N, a, o), so the four keyboard shortcuts do not
    // collide.
    BtnYes =
        ResultButton(this, QStringLiteral("&Yes"), ModalResult::Yes, {12, 112, 80, 25}, "BtnYes");
    BtnNo = ResultButton(this, QStringLiteral("&No"), ModalResult::No, {98, 112, 80, 25}, "BtnNo");
    BtnYesAll = ResultButton(this, QStringLiteral("Yes &all"), ModalResult::OK, {184, 112, 80, 25},
                             "BtnYesAll");
    BtnNoAll = ResultButton(this, QStringLiteral("N&o All"), ModalResult::Ignore,
                            {270, 112, 80, 25}, "BtnNoAll");
    BtnYes->setDefault(true);
    BtnYes->setFocus();
}

void TInfoBoxForm::SetQuestion(const QString& question) {
    LabelStr->setText(question);
    // The height the text takes when wrapped at the label's present width; up to the designed 57
    // pixels nothing moves.
    const int needed = LabelStr->heightForWidth(LabelStr->width());
    if (needed > LabelStr->height()) {
        // contentsRect counts from the bevel's own corner, the label's geometry from the dialog's,
        // hence the shift.
        const QRect inside = bevel_->contentsRect().translated(bevel_->pos());
        // Never taller than the frame's inside, and centred in it: with 89 pixels inside and 70
        // needed, the label starts (89 - 70) / 2 = 9 below the top.
        const int height = std::min(needed, inside.height());
        LabelStr->setGeometry(LabelStr->x(), inside.top() + (inside.height() - height) / 2,
                              LabelStr->width(), height);
    }
}

ModalResult TInfoBoxForm::Ask(QWidget* parent, const QString& question) {
    TInfoBoxForm box(parent);
    box.SetQuestion(question);
    return ResultOf(box.exec());
}

} // namespace dw::ui
