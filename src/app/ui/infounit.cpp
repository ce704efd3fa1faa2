/*
 * Shows the messages of a finished command in a window of its own. The constructor creates and
 * connects the widgets, then fills the memo through FormCreate. Two views share that memo:
 * BtnSumaryClick puts in the main form's messages, BtnDetailClick the log file, and each disables
 * its own button and enables the other. The form keeps only a reference to the main form, which
 * has to outlive it.
 */
#include "app/ui/infounit.h"

#include "app/ui/application.h"
#include "app/ui/errorbox.h"
#include "app/ui/mainform.h"
#include "platform/exceptions.h"
#include "platform/textfile.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace dw::ui {

// Set and cleared by TMainForm::ShowResultWindow around exec; the form itself does not touch it.
TInfoForm* InfoForm = nullptr;

namespace {

// The parent owns the button, so callers keep the pointer without deleting it.
QPushButton* Button(QWidget* parent, const QString& caption, const char* name, const QRect& place,
                    const QFont& font) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    button->setFont(font);
    return button;
}

} // namespace

TInfoForm::TInfoForm(TMainForm& mainForm, QWidget* parent)
    : TCenteredDialog(parent), mainForm_(mainForm) {
    setObjectName(QStringLiteral("InfoForm"));
    setWindowTitle(QStringLiteral("Information"));
    setFixedSize(458, 322);

    QFont titleFont = font();
    titleFont.setPixelSize(13);
    titleFont.setBold(true);
    LabelTitle = new QLabel(QStringLiteral("Orvane DateWise Search Record"), this);
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    LabelTitle->setGeometry(107, 10, 249, 16);
    LabelTitle->setFont(titleFont);
    LabelTitle->setAlignment(Qt::AlignCenter);

    QFont memoFont = font();
    memoFont.setPixelSize(11);
    MemoMsg = new QPlainTextEdit(this);
    MemoMsg->setObjectName(QStringLiteral("MemoMsg"));
    MemoMsg->setGeometry(2, 33, 454, 253);
    MemoMsg->setFont(memoFont);
    MemoMsg->setReadOnly(true);
    // Each message stays on one row, so long ones are reached with the horizontal bar.
    MemoMsg->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoMsg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    QFont buttonFont = font();
    buttonFont.setPixelSize(12);
    buttonFont.setBold(true);
    BtnPrint =
        Button(this, QStringLiteral("&Print ..."), "BtnPrint", {138, 292, 75, 25}, buttonFont);
    BtnOk = Button(this, QStringLiteral("&OK"), "BtnOk", {249, 293, 75, 25}, buttonFont);
    BtnOk->setDefault(true);
    const QFont fixedFont(QStringLiteral("DejaVu Sans Mono"));
    BtnSumary = Button(this, QStringLiteral("&Sumary"), "BtnSumary", {307, 315, 75, 25}, fixedFont);
    BtnDetail = Button(this, QStringLiteral("&Detail"), "BtnDetail", {392, 315, 75, 25}, fixedFont);
    BtnSumary->hide();
    BtnDetail->hide();

    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    // Printing and reading the log can throw, and an exception must not leave a Qt slot, so both
    // run inside Guarded.
    connect(BtnPrint, &QPushButton::clicked, this,
            [this] { Guarded(this, [this] { BtnPrintClick(); }); });
    connect(BtnSumary, &QPushButton::clicked, this, &TInfoForm::BtnSumaryClick);
    connect(BtnDetail, &QPushButton::clicked, this,
            [this] { Guarded(this, [this] { BtnDetailClick(); }); });
    // Has to follow the creation of the memo and both view buttons, as it writes to all three.
    FormCreate();
    BtnOk->setFocus();
}

void TInfoForm::FormCreate() {
    BtnSumaryClick();
}

void TInfoForm::BtnSumaryClick() {
    MemoMsg->clear();
    // A copy: messages that arrive later do not appear until this runs again.
    MemoMsg->setPlainText(mainForm_.MessageText());
    DetailShown = false;
    BtnSumary->setEnabled(false);
    BtnDetail->setEnabled(true);
}

void TInfoForm::BtnDetailClick() {
    TextReader reader(mainForm_.LogFile);
    // Checked before the memo is touched, so a failure leaves the shown text, DetailShown and the
    // buttons as they were.
    if (!reader.IsOpen()) {
        throw EInOutError("File not found: " + mainForm_.LogFile);
    }
    QStringList lines;
    while (!reader.AtEnd()) {
        lines.append(QString::fromStdString(reader.ReadLine()));
    }
    MemoMsg->setPlainText(lines.join(QLatin1Char('\n')));
    DetailShown = true;
    BtnSumary->setEnabled(true);
    BtnDetail->setEnabled(false);
}

void TInfoForm::BtnPrintClick() {
    // Prints the messages held by the main form, whichever view the memo shows.
    mainForm_.Printer1Click();
}

} // namespace dw::ui
