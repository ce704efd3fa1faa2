/*
 * Lays out the options dialog, keeps its two pattern file rows out of sight until they are asked
 * for, and checks the log file before the dialog may close with OK. The constructor places the
 * controls at fixed designed positions and pins them to an Anchors object; showing or hiding the
 * pattern rows later replaces those positions and the designed size together. The file choosers
 * only fill in the edit fields, so what the fields hold at the end is the dialog's answer.
 */
#include "ui/option.h"

#include "ui/anchors.h"
#include "ui/application.h"
#include "ui/errorbox.h"
#include "ui/filechooser.h"

#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace dw::ui {

namespace {

// Hands back the widget with its own type, so a control can be created, named, placed and stored
// in its member in one expression.
template <class Widget> Widget* Place(Widget* widget, const char* name, const QRect& place) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(place);
    return widget;
}

// Unlike Place, this takes no size: the label is made as large as its caption needs before it is
// moved.
QLabel* PlaceLabel(QWidget* parent, const QString& caption, const char* name, int left, int top) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->adjustSize();
    label->move(left, top);
    return label;
}

// The size with the pattern rows hidden. Shown, they add PatternRowsHeight, so the designed height
// goes from 200 to 290.
constexpr QSize DesignedSize(355, 200);
// The two pattern rows, once shown, each take a line for the label above the field.
constexpr int PatternRowsHeight = 90;

} // namespace

TOptionForm::TOptionForm(QWidget* parent) : TCenteredDialog(parent) {
    setObjectName(QStringLiteral("OptionForm"));
    setWindowTitle(QStringLiteral("Options"));
    resize(DesignedSize);

    bevel_ = new QFrame(this);
    Place(bevel_, "Bevel1", {8, 24, 337, 137});
    bevel_->setFrameStyle(QFrame::Box | QFrame::Sunken);

    Label1 = PlaceLabel(this, QStringLiteral("Options"), "Label1", 32, 16);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->setAutoFillBackground(true); // the caption sits on the frame's top edge
    // The bold caption is wider than the size PlaceLabel worked out with the normal font, so it is
    // measured again.
    Label1->adjustSize();

    CheckOnlyExecIf = Place(new QCheckBox(QStringLiteral("&Only Search Executable Files"), this),
                            "CheckOnlyExecIf", {95, 41, 175, 17});
    CheckBackUpIf = Place(new QCheckBox(QStringLiteral("Backup Modified Files"), this),
                          "CheckBackUpIf", {95, 68, 131, 17});
    CheckOverWriteRecFile = Place(new QCheckBox(QStringLiteral("Overwrite Log File"), this),
                                  "CheckOverWriteRecFile", {95, 94, 131, 17});

    Label6 = PlaceLabel(this, QStringLiteral("Log File"), "Label6", 46, 123);
    // QLabel has no signal for a double click, so eventFilter watches the label's events for it.
    Label6->installEventFilter(this);
    EditRecFile = Place(new QLineEdit(this), "EditRecFile", {95, 119, 149, 21});
    SpeedButton3 =
        Place(new QPushButton(QStringLiteral("..."), this), "SpeedButton3", {249, 118, 24, 21});

    LabelEditPattern =
        PlaceLabel(this, QStringLiteral("Sulotion Pattern File:"), "LabelEditPattern", -9, 146);
    EditPattern = Place(new QLineEdit(this), "EditPattern", {95, 142, 149, 20});
    SpeedButton2 =
        Place(new QPushButton(QStringLiteral("..."), this), "SpeedButton2", {250, 142, 24, 20});
    LabelEditSearch =
        PlaceLabel(this, QStringLiteral("Search Pattern File:"), "LabelEditSearch", -7, 186);
    EditSearch = Place(new QLineEdit(this), "EditSearch", {95, 182, 149, 20});
    SpeedButton1 =
        Place(new QPushButton(QStringLiteral("..."), this), "SpeedButton1", {250, 182, 24, 20});
    // Hidden explicitly, because showing the dialog would otherwise show these children with it.
    // TogglePatternRowsDblClick also reads this state to choose its direction.
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{LabelEditPattern, EditPattern, SpeedButton2,
                                         LabelEditSearch, EditSearch, SpeedButton1}) {
        hidden->hide();
    }

    OKBtn = Place(new QPushButton(QStringLiteral("OK"), this), "OKBtn", {151, 164, 75, 25});
    CancelBtn =
        Place(new QPushButton(QStringLiteral("Cancel"), this), "CancelBtn", {247, 164, 75, 25});
    OKBtn->setDefault(true);

    anchors_ = new Anchors(this, DesignedSize);
    anchors_->Pin(bevel_, Anchors::Left | Anchors::Right | Anchors::Top | Anchors::Bottom);
    for (QLineEdit* field : {EditRecFile, EditPattern, EditSearch}) {
        anchors_->Pin(field, Anchors::Left | Anchors::Right | Anchors::Top);
    }
    for (QPushButton* chooser : {SpeedButton3, SpeedButton2, SpeedButton1}) {
        anchors_->Pin(chooser, Anchors::Right | Anchors::Top);
    }
    for (QPushButton* button : {OKBtn, CancelBtn}) {
        anchors_->Pin(button, Anchors::CentreX | Anchors::Bottom);
    }
    anchors_->Pin(LabelEditPattern, Anchors::Left | Anchors::Top);
    anchors_->Pin(LabelEditSearch, Anchors::Left | Anchors::Top);

    connect(OKBtn, &QPushButton::clicked, this, &TOptionForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(SpeedButton3, &QPushButton::clicked, this, &TOptionForm::ChooseLogFileClick);
    connect(SpeedButton2, &QPushButton::clicked, this, &TOptionForm::ChoosePatternFileClick);
    connect(SpeedButton1, &QPushButton::clicked, this, &TOptionForm::ChooseSearchFileClick);

    // The designed tab order: 0, 1, 2, 3, 6, 7 (the buttons follow).
    setTabOrder(CheckOnlyExecIf, CheckBackUpIf);
    setTabOrder(CheckBackUpIf, EditPattern);
    setTabOrder(EditPattern, EditRecFile);
    setTabOrder(EditRecFile, CheckOverWriteRecFile);
    setTabOrder(CheckOverWriteRecFile, EditSearch);
    setTabOrder(EditSearch, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
}

// Tries the path by really opening it, so permissions, a missing folder or a locked file show up
// with the system's own error text. Empty paths and folders are answered first with wording of
// their own.
QString LogWriteProblem(const QString& path) {
    if (path.isEmpty()) {
        return QStringLiteral("no file is named");
    }
    const QFileInfo file(path);
    if (file.isDir()) {
        return QStringLiteral("it is a folder");
    }
    // Has to be asked before the open, which creates a missing file.
    const bool existed = file.exists();
    QFile probe(path);
    // Append matters here: WriteOnly alone would empty an existing log just by testing it.
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return probe.errorString();
    }
    probe.close();
    // Removes only what the probe itself created; a log that was there before stays, with its
    // contents.
    if (!existed) {
        probe.remove();
    }
    return {};
}

// On a problem the dialog stays open with the focus in the log field, so the user can correct the
// path or cancel. Only the log path is tested here; the pattern paths are taken as typed.
void TOptionForm::OKBtnClick() {
    const QString log = EditRecFile->text();
    if (const QString problem = LogWriteProblem(log); !problem.isEmpty()) {
        ShowErrorBox(this, "The log file " + log.toStdString() + " can not be written (" +
                               problem.toStdString() + ")");
        EditRecFile->setFocus();
        return;
    }
    accept();
}

void TOptionForm::ChooseLogFileClick() {
    FileChoice choice;
    choice.Title = QStringLiteral("Please Create a file to save KORVA  Procedure Record ");
    choice.Filter = QStringLiteral("Orvane DateWise Log Files (*.KRV);;All Files (*)");
    choice.DefaultSuffix = QStringLiteral("R");
    choice.FileName = EditRecFile->text();
    choice.ForSaving = true;
    // When no file is chosen, the field keeps its text.
    if (const auto chosen = ChooseFile(this, choice)) {
        EditRecFile->setText(*chosen);
    }
}

void TOptionForm::ChoosePatternFileClick() {
    ChoosePatternFile(EditPattern);
}

void TOptionForm::ChooseSearchFileClick() {
    ChoosePatternFile(EditSearch);
}

// Serves both pattern fields. The chooser starts from the field's present text, and the field
// changes only when a file was chosen.
void TOptionForm::ChoosePatternFile(QLineEdit* field) {
    FileChoice choice;
    choice.Filter = QStringLiteral("Orvane DateWise Pattern File (*.KRV)");
    choice.DefaultSuffix = QStringLiteral("S");
    choice.FileName = field->text();
    if (const auto chosen = ChooseFile(this, choice)) {
        field->setText(*chosen);
    }
}

void TOptionForm::TogglePatternRowsDblClick() {
    // EditPattern stands for all six widgets, which are always shown and hidden together. isHidden
    // tells the widget's own state, whereas isVisible would also be false whenever the dialog
    // itself is not on screen.
    const bool show = EditPattern->isHidden();
    for (QWidget* row :
         std::initializer_list<QWidget*>{EditPattern, SpeedButton2, LabelEditPattern, EditSearch,
                                         SpeedButton1, LabelEditSearch}) {
        row->setVisible(show);
    }
    PlacePatternRows(show);
}

// Hidden, the rows keep their designed places; shown, they get room of their own below the log
// row, each label above its field, and the frame and the buttons move down.
void TOptionForm::PlacePatternRows(bool shown) {
    // With the rows shown, the log field ends at 140, the pattern label stands at 146 with its
    // field from 162 to 182, and the search label at 188 with its field from 204 to 224. The frame
    // then ends at 24 + 137 + 90 = 251, and the buttons start at 254, inside the height of 290.
    const int extra = shown ? PatternRowsHeight : 0;
    const QPoint patternLabel = shown ? QPoint(95, 146) : QPoint(-9, 146);
    const QPoint searchLabel = shown ? QPoint(95, 188) : QPoint(-7, 186);
    const int patternTop = shown ? 162 : 142;
    const int searchTop = shown ? 204 : 182;
    anchors_->Replace(LabelEditPattern, {patternLabel, LabelEditPattern->sizeHint()});
    anchors_->Replace(LabelEditSearch, {searchLabel, LabelEditSearch->sizeHint()});
    anchors_->Replace(EditPattern, {95, patternTop, 149, 20});
    anchors_->Replace(SpeedButton2, {250, patternTop, 24, 20});
    anchors_->Replace(EditSearch, {95, searchTop, 149, 20});
    anchors_->Replace(SpeedButton1, {250, searchTop, 24, 20});
    anchors_->Replace(bevel_, {8, 24, 337, 137 + extra});
    anchors_->Replace(OKBtn, {151, 164 + extra, 75, 25});
    anchors_->Replace(CancelBtn, {247, 164 + extra, 75, 25});
    // The change against what is applied now, not against the first layout: showing gives 90 -
    // (200 - 200) = 90, hiding gives 0 - (290 - 200) = -90, and repeating the same state gives 0.
    // A height the user has chosen is kept this way: 250 becomes 340 and then 250 again. It must
    // be read before SetDesignedSize replaces the value it depends on.
    const int grownBy = extra - (anchors_->DesignedSize().height() - DesignedSize.height());
    const int newHeight = height() + grownBy; // before the new minimum moves the edge
    anchors_->SetDesignedSize({DesignedSize.width(), DesignedSize.height() + extra});
    resize(width(), newHeight);
}

// Returning true ends the double click here; everything else goes on to the base class.
bool TOptionForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label6 && event->type() == QEvent::MouseButtonDblClick) {
        TogglePatternRowsDblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace dw::ui
