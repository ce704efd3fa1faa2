/*
 * Runs a dialog whose two year fields keep each other 99 years apart. A change in one field makes
 * its handler write the other, whose own handler then computes the value the first already holds,
 * and SetYearText stops the exchange there. OK reads the start year alone, checks it against the
 * served range and either accepts or raises an error with the dialog still open.
 */
#include "ui/yearset.h"

#include "commands/devicereg.h"
#include "platform/convert.h"
#include "platform/exceptions.h"
#include "run/output.h"
#include "ui/anchors.h"
#include "ui/application.h"
#include "ui/errorbox.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <cstdint>

namespace dw::ui {

namespace {

QLabel* BoldLabel(QWidget* parent, const QString& caption, const char* name, int left, int top) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    // The font is set before adjustSize, since bold text is wider and would be cut off at the size
    // of the plain font.
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->adjustSize();
    label->move(left, top);
    return label;
}

QLineEdit* YearField(QWidget* parent, const QString& text, const char* name, const QRect& place) {
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setGeometry(place);
    // A stray key is refused in the field instead of raising a conversion error; nine digits
    // stay inside the integer range.
    field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), field));
    return field;
}

// Setting a field to what it holds signals no change, which ends the exchange between the two.
void SetYearText(QLineEdit* field, std::int64_t year) {
    // Comparing text and not numbers also tidies leading zeros: "05" in From sets To to 104, whose
    // handler writes 5 back into From; that gives 104 again and ends the exchange.
    const QString text = QString::number(year);
    if (field->text() != text) {
        field->setText(text);
    }
}

} // namespace

int StrToInt(const QString& text) {
    // The dw:: is needed: inside dw::ui the plain name finds this function, which takes a QString
    // and not a std::string.
    return dw::StrToInt(text.toStdString());
}

TYearSetForm::TYearSetForm(QWidget* parent) : TCenteredDialog(parent) {
    setObjectName(QStringLiteral("YearSetForm"));
    setWindowTitle(QStringLiteral("Set Range"));
    resize(283, 157);

    auto* bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    bevel->setGeometry(8, 26, 265, 81);

    Label1 = BoldLabel(this, QStringLiteral("Set Range of 100 Years"), "Label1", 75, 18);
    QPalette blue = Label1->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    Label1->setPalette(blue);
    Label1->setAutoFillBackground(true); // the caption sits on the frame's top edge
    Label2 = BoldLabel(this, QStringLiteral("From"), "Label2", 56, 64);
    // The two starting texts must agree with the handlers, 1950 + 99 = 2049, because they are set
    // before the signals are connected and nothing corrects them.
    EditStartYear = YearField(this, QStringLiteral("1950"), "EditStartYear", {96, 62, 41, 21});
    Label3 = BoldLabel(this, QStringLiteral("To"), "Label3", 144, 64);
    EditEndYear = YearField(this, QStringLiteral("2049"), "EditEndYear", {167, 62, 41, 21});

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(79, 118, 75, 25);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(167, 118, 75, 25);
    // Without this, Cancel would become the default button when it has the focus, and Enter would
    // press it in place of OK.
    CancelBtn->setAutoDefault(false);

    // The conversion in the handlers can throw, and Qt does not support an exception leaving a
    // slot, so they run through Guarded. Cancel goes straight to reject, which converts nothing.
    connect(EditStartYear, &QLineEdit::textChanged, this,
            [this] { Guarded(this, [this] { EditStartYearChange(); }); });
    connect(EditEndYear, &QLineEdit::textChanged, this,
            [this] { Guarded(this, [this] { EditEndYearChange(); }); });
    connect(OKBtn, &QPushButton::clicked, this,
            [this] { Guarded(this, [this] { OKBtnClick(); }); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(EditStartYear, EditEndYear);
    EditStartYear->setFocus();

    // Repeats the size given to resize() above, for which the positions in this constructor are
    // laid out; change them together.
    auto* anchors = new Anchors(this, QSize(283, 157));
    anchors->Pin(bevel, Anchors::Left | Anchors::Right | Anchors::Top | Anchors::Bottom);
    // The list type is spelled out because labels and line edits are different pointer types, from
    // which none could be deduced. The two buttons below share one.
    for (QWidget* centred :
         std::initializer_list<QWidget*>{Label1, Label2, EditStartYear, Label3, EditEndYear}) {
        anchors->Pin(centred, Anchors::CentreX | Anchors::Top);
    }
    for (QPushButton* button : {OKBtn, CancelBtn}) {
        anchors->Pin(button, Anchors::CentreX | Anchors::Bottom);
    }
}

void TYearSetForm::EditStartYearChange() {
    // An emptied field leaves its partner as it was, so the user can clear it and type a new year.
    // The sum is made in 64 bits, so adding 99 cannot overflow an int.
    if (!EditStartYear->text().isEmpty()) {
        SetYearText(EditEndYear, std::int64_t{StrToInt(EditStartYear->text())} + 99);
    }
}

void TYearSetForm::EditEndYearChange() {
    if (!EditEndYear->text().isEmpty()) {
        // May go below zero while a year is being typed: 5 in To puts -94 in From. setText is not
        // held back by the validator, and -94 + 99 = 5 ends the exchange.
        SetYearText(EditStartYear, std::int64_t{StrToInt(EditEndYear->text())} - 99);
    }
}

void TYearSetForm::OKBtnClick() {
    const int year = StrToInt(EditStartYear->text());
    // Both bounds are included. To is not read, so clearing it does not stop OK as long as From
    // holds a served year.
    if (year >= FirstServedStartYear && year <= LastServedStartYear) {
        accept();
        return;
    }
    // The driver itself takes any year from 100 to 9899, but only these give a window in which
    // the dates of a DOS machine come out right.
    RaiseUserError("The start year must be from %d to %d: the 100 years must hold 1980, where the "
                   "DOS clock begins, and 2000",
                   int{FirstServedStartYear}, int{LastServedStartYear});
}

} // namespace dw::ui
