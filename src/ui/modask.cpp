/*
 * Builds and runs a modal box that asks what to do about a file in use. Ask is the way in: it
 * makes a box on the stack, fits the file's label into it, runs it and turns the dialog's result
 * code back into a ModalResult. The buttons carry their own results, and reject covers the ways
 * out that press no button.
 */
#include "ui/modask.h"

#include "ui/anchors.h"
#include "ui/application.h"
#include "ui/dialogparts.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>

namespace dw::ui {

TModAskBox::TModAskBox(QWidget* parent) : TCenteredDialog(parent) {
    setObjectName(QStringLiteral("ModAskBox"));
    setWindowTitle(QStringLiteral("Indirectly Modify File"));
    resize(377, 233);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);

    // Only a placeholder: Ask puts the formatted label over it before the box is shown.
    LabelAsk = new QLabel(QStringLiteral("file \"%s\" "), this);
    LabelAsk->setObjectName(QStringLiteral("LabelAsk"));
    LabelAsk->setGeometry(14, 8, 348, 22);
    // Plain text keeps a file name that contains markup characters from being read as rich text.
    LabelAsk->setTextFormat(Qt::PlainText);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(14, 32, 348, 160);
    Memo1->setReadOnly(true);
    Memo1->setPlainText(QStringLiteral(
        "can not be modified now: another program is using it.\n\n"
        "Indirectly Modify: a copy of the file is patched now, and the batch file COPYFILE.BAT "
        "copies it over the file later. When this run is over, restart the computer in MS-DOS "
        "mode and run COPYFILE.BAT.\n\n"
        "Skip: the file is left as it is; fix it in a later run, once the program that uses it "
        "is closed.\n\nCancel: the whole search stops."));

    BtnIndirect = ResultButton(this, QStringLiteral("&Indirectly Modify"), ModalResult::Yes,
                               {14, 200, 130, 25}, "BtnIndirect");
    BtnSkip =
        ResultButton(this, QStringLiteral("&Skip"), ModalResult::No, {178, 200, 88, 25}, "BtnSkip");
    BtnCancel = ResultButton(this, QStringLiteral("&Cancel"), ModalResult::Cancel,
                             {274, 200, 88, 25}, "BtnCancel");
    BtnIndirect->setDefault(true);
    BtnIndirect->setFocus();

    auto* anchors = new Anchors(this, QSize(377, 233));
    anchors->Pin(LabelAsk, Anchors::Left | Anchors::Right | Anchors::Top);
    anchors->Pin(Memo1, Anchors::Left | Anchors::Right | Anchors::Top | Anchors::Bottom);
    for (QPushButton* button : {BtnIndirect, BtnSkip, BtnCancel}) {
        anchors->Pin(button, Anchors::CentreX | Anchors::Bottom);
    }
}

// The label is measured against the width LabelAsk has at the time of the call, in its own bold
// font. A label that fits clears the tool tip, so one left by an earlier, longer label does not
// stay.
void TModAskBox::SetLabel(const QString& label) {
    const QFontMetrics metrics = LabelAsk->fontMetrics();
    if (metrics.horizontalAdvance(label) <= LabelAsk->width()) {
        LabelAsk->setText(label);
        LabelAsk->setToolTip({});
        return;
    }
    LabelAsk->setText(metrics.elidedText(label, Qt::ElideMiddle, LabelAsk->width()));
    LabelAsk->setToolTip(label);
}

ModalResult TModAskBox::Ask(QWidget* parent, const QString& label) {
    TModAskBox box(parent);
    box.SetLabel(label);
    return ResultOf(box.exec());
}

// QDialog calls this for Escape and for closing the window, and would end with its own Rejected
// code. Ending with Cancel's value instead gives the caller of Ask the same answer as the Cancel
// button.
void TModAskBox::reject() {
    done(static_cast<int>(ModalResult::Cancel));
}

} // namespace dw::ui
