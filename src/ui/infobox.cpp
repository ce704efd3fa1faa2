/*
 * Asks a modal question with four possible answers and, when there are details, a scrollable area
 * below the buttons. The constructor lays the form out at its designed size and pins the parts to
 * its edges; the question and details are then fitted in by giving the anchors new designed
 * places. Ask runs the whole sequence on a local form and returns the answer.
 */
#include "ui/infobox.h"

#include "ui/anchors.h"
#include "ui/application.h"
#include "ui/dialogparts.h"
#include "ui/instructiontext.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <algorithm>

namespace dw::ui {

namespace {

constexpr QSize DesignedSize(366, 148);
constexpr int DetailsTop = 144;
// The details area's height in lines: room for the longest details a question gives.
constexpr int DetailsLines = 6;

} // namespace

QString DetailsText(const ModifyDetails& details) {
    // A negative offset means there are no details; the empty text then makes SetDetails hide the
    // area.
    if (details.Offset < 0) {
        return {};
    }
    QStringList lines;
    QString pattern = QStringLiteral("Pattern: ") + QString::fromStdString(details.PatternName);
    if (!details.PatternComment.empty()) {
        pattern += QStringLiteral(" - ") + QString::fromStdString(details.PatternComment);
    }
    lines << pattern;
    lines << QStringLiteral("Instructions: %1 -> %2")
                 .arg(InstructionText(details.Found), InstructionText(details.Written));
    // Offset 4660 reads "4660 (0x1234)". The format text is filled in last, so a percent sign in
    // it cannot be taken for a place still to be filled.
    lines << QStringLiteral("Offset: %1 (0x%2)    Format: %3")
                 .arg(details.Offset)
                 .arg(details.Offset, 0, 16)
                 .arg(QString::fromStdString(details.Format));
    return lines.join(QLatin1Char('\n'));
}

TInfoBoxForm::TInfoBoxForm(QWidget* parent) : TCenteredDialog(parent) {
    setObjectName(QStringLiteral("InfoBoxForm"));
    setWindowTitle(QStringLiteral("Orvane DateWise"));
    resize(DesignedSize);
    QFont bold = font();
    bold.setBold(true);
    // Set on the form before its children are made, so they inherit the bold face.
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

    BtnYes =
        ResultButton(this, QStringLiteral("&Yes"), ModalResult::Yes, {12, 112, 80, 25}, "BtnYes");
    BtnNo = ResultButton(this, QStringLiteral("&No"), ModalResult::No, {98, 112, 80, 25}, "BtnNo");
    // The two answers for all close with OK and Ignore, which keeps them distinct from plain Yes
    // and No; callers must read them that way.
    BtnYesAll = ResultButton(this, QStringLiteral("Yes &all"), ModalResult::OK, {184, 112, 80, 25},
                             "BtnYesAll");
    BtnNoAll = ResultButton(this, QStringLiteral("N&o All"), ModalResult::Ignore,
                            {270, 112, 80, 25}, "BtnNoAll");
    // Enter presses the button that has the focus, and the focus starts on No.
    for (QPushButton* button : {BtnYes, BtnNo, BtnYesAll, BtnNoAll}) {
        // ResultButton switched this off, so it has to be turned on again here.
        button->setAutoDefault(true);
    }
    BtnNo->setDefault(true);

    DetailsArea = new QScrollArea(this);
    DetailsArea->setObjectName(QStringLiteral("DetailsArea"));
    DetailsArea->setFrameStyle(QFrame::Box | QFrame::Sunken);
    // The label takes the area's width and wraps to it, so long details need only vertical
    // scrolling.
    DetailsArea->setWidgetResizable(true);
    DetailsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DetailsArea->setFocusPolicy(Qt::NoFocus);
    LabelDetails = new QLabel;
    LabelDetails->setObjectName(QStringLiteral("LabelDetails"));
    LabelDetails->setTextFormat(Qt::PlainText);
    LabelDetails->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LabelDetails->setMargin(4);
    LabelDetails->setWordWrap(true);
    LabelDetails->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Must follow the interaction flags, because making text selectable by mouse gives a label
    // click focus, which would draw the focus away from the buttons.
    LabelDetails->setFocusPolicy(Qt::NoFocus);
    QFont plain = LabelDetails->font();
    // Setting the weight explicitly keeps the label from inheriting the form's bold face once it
    // sits in the area.
    plain.setBold(false);
    LabelDetails->setFont(plain);
    DetailsArea->setWidget(LabelDetails);
    DetailsArea->setGeometry(8, DetailsTop, 350, 0);
    DetailsArea->hide();

    // Created only after the parts have their designed geometry, since Pin takes each widget's
    // current place as the designed one.
    anchors_ = new Anchors(this, DesignedSize);
    anchors_->Pin(bevel_, Anchors::Left | Anchors::Right | Anchors::Top | Anchors::Bottom);
    anchors_->Pin(LabelStr, Anchors::Left | Anchors::Right | Anchors::Top | Anchors::Bottom);
    for (QPushButton* button : {BtnYes, BtnNo, BtnYesAll, BtnNoAll}) {
        anchors_->Pin(button, Anchors::CentreX | Anchors::Bottom);
    }
    // Without the top edge the area keeps its height and moves down as the form grows; the extra
    // height goes to the bevel and the question.
    anchors_->Pin(DetailsArea, Anchors::Left | Anchors::Right | Anchors::Bottom);
    BtnNo->setFocus();
}

void TInfoBoxForm::SetDetails(const ModifyDetails& details) {
    const QString text = DetailsText(details);
    LabelDetails->setText(text);
    DetailsArea->setVisible(!text.isEmpty());
    const int frame = 2 * DetailsArea->frameWidth();
    // With a line spacing of 14, a margin of 4 and a frame width of 2, this gives 14 * 6 + 8 + 4 =
    // 96. The form becomes 148 + 96 + 4 = 248 high, and the area, ending at 144 + 96 = 240, leaves
    // 8 below it.
    const int height = text.isEmpty() ? 0
                                      : LabelDetails->fontMetrics().lineSpacing() * DetailsLines +
                                            2 * LabelDetails->margin() + frame;
    anchors_->Replace(DetailsArea, {8, DetailsTop, 350, height});
    const QSize designed(DesignedSize.width(),
                         DesignedSize.height() + (height > 0 ? height + 4 : 0));
    // The designed size grows together with the form, so the added height counts as designed
    // space. With the resize alone, the anchors would treat it as growth, stretching the bevel and
    // moving the buttons down.
    anchors_->SetDesignedSize(designed);
    resize(designed);
}

void TInfoBoxForm::SetQuestion(const QString& question) {
    LabelStr->setText(question);
    const int needed = LabelStr->heightForWidth(LabelStr->width());
    if (needed > LabelStr->height()) {
        // The bevel's inner rectangle is in its own coordinates and is shifted to the form's,
        // which the label's place uses.
        const QRect inside = bevel_->contentsRect().translated(bevel_->pos());
        const int height = std::min(needed, inside.height());
        // The label is centred in the bevel and never made taller than its inside. If the inside
        // starts at 10 and is 89 high, a text needing 69 starts at 10 + (89 - 69) / 2 = 20.
        // Shorter questions keep the drawn place.
        anchors_->Replace(LabelStr, {LabelStr->x(), inside.top() + (inside.height() - height) / 2,
                                     LabelStr->width(), height});
    }
}

ModalResult TInfoBoxForm::Ask(QWidget* parent, const QString& question,
                              const ModifyDetails& details) {
    TInfoBoxForm box(parent);
    // The question is fitted first, while the form still has the size it was drawn at, because the
    // fitting measures the label and bevel as they stand.
    box.SetQuestion(question);
    box.SetDetails(details);
    return ResultOf(box.exec());
}

} // namespace dw::ui
