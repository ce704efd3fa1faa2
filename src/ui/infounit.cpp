/*
 * Shows the record of one run in its own window: the main window's messages in a read-only memo,
 * and the run's rows copied into a table. The constructor builds the controls, pins them for
 * resizing and then fills them through FormCreate. The memo switches between two sources, the
 * message text and the log file. Log text arrives in pieces from a LogLoader whose callbacks run
 * on the window thread, so either switch drops the current loader before touching the memo.
 * InfoForm is cleared by a window only while it still points to that window.
 */
#include "ui/infounit.h"

#include "ui/anchors.h"
#include "ui/application.h"
#include "ui/errorbox.h"
#include "ui/logloader.h"
#include "ui/mainform.h"
#include "ui/resultsmodel.h"
#include "ui/resultsview.h"
#include "platform/exceptions.h"
#include "platform/textfile.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextCursor>
#include <QTextDocument>
#include <memory>
#include <utility>

namespace dw::ui {

TInfoForm* InfoForm = nullptr;

namespace {

// The parent owns the button through Qt's object tree, so no caller deletes it.
QPushButton* Button(QWidget* parent, const QString& caption, const char* name, const QRect& place,
                    const QFont& font) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    button->setFont(font);
    return button;
}

} // namespace

// Search leaves the switch by its break and shares the final return with a value outside the
// enumeration.
QString RecordTitle(ScanCommand command) {
    switch (command) {
    case ScanCommand::Fix:
        return QStringLiteral("Orvane DateWise Fix Record");
    case ScanCommand::Search:
        break;
    case ScanCommand::WideSearch:
        return QStringLiteral("Orvane DateWise Wide Search Record");
    case ScanCommand::Undo:
        return QStringLiteral("Orvane DateWise Undo Record");
    }
    return QStringLiteral("Orvane DateWise Search Record");
}

TInfoForm::TInfoForm(TMainForm& mainForm, QWidget* parent)
    : TCenteredDialog(parent), mainForm_(mainForm) {
    setObjectName(QStringLiteral("InfoForm"));
    setWindowTitle(QStringLiteral("Information"));
    resize(458, 322);

    QFont titleFont = font();
    titleFont.setPixelSize(13);
    titleFont.setBold(true);
    LabelTitle = new QLabel(RecordTitle(ScanCommand::Search), this);
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    LabelTitle->setGeometry(107, 10, 249, 16);
    LabelTitle->setFont(titleFont);
    LabelTitle->setAlignment(Qt::AlignCenter);

    QFont memoFont = font();
    memoFont.setPixelSize(11);
    Views = new QTabWidget(this);
    Views->setObjectName(QStringLiteral("Views"));
    Views->setGeometry(2, 33, 454, 253);
    Views->setDocumentMode(true); // no frame around the memo's own
    // Made without a parent, since addTab hands it to the tab widget; the same goes for Results
    // below.
    MemoMsg = new QPlainTextEdit;
    MemoMsg->setObjectName(QStringLiteral("MemoMsg"));
    MemoMsg->setFont(memoFont);
    MemoMsg->setReadOnly(true);
    MemoMsg->setLineWrapMode(QPlainTextEdit::WidgetWidth); // a deep path stays readable
    MemoMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoMsg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoMsg->setUndoRedoEnabled(false); // read-only: a log's pieces need no second copy

    Views->addTab(MemoMsg, QStringLiteral("&Report"));
    Results = new ResultsView;
    Results->Table->setFont(memoFont);
    Views->addTab(Results, QStringLiteral("&Instances"));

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
    // Their designed place, 315 to 340 down, lies below the 322 high window.
    BtnSumary->hide();
    BtnDetail->hide();

    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnPrint, &QPushButton::clicked, this,
            [this] { Guarded(this, [this] { BtnPrintClick(); }); });
    connect(BtnSumary, &QPushButton::clicked, this, &TInfoForm::ShowSummaryClick);
    // BtnDetailClick can throw, and an exception must not pass through Qt's event loop, so the
    // call goes through Guarded.
    connect(BtnDetail, &QPushButton::clicked, this,
            [this] { Guarded(this, [this] { BtnDetailClick(); }); });
    // A newer result window may have taken over InfoForm while this one stayed open, so closing an
    // older window must leave the pointer alone.
    connect(this, &QDialog::finished, this, [this] {
        if (InfoForm == this) {
            InfoForm = nullptr;
        }
    });

    anchors_ = new Anchors(this, QSize(458, 322));
    anchors_->Pin(LabelTitle, Anchors::CentreX | Anchors::Top);
    anchors_->Pin(Views, Anchors::Left | Anchors::Right | Anchors::Top | Anchors::Bottom);
    for (QPushButton* button : {BtnPrint, BtnOk, BtnSumary, BtnDetail}) {
        anchors_->Pin(button, Anchors::CentreX | Anchors::Bottom);
    }
    // Comes after all controls exist, because it fills the memo and the table and sets the state
    // of both hidden buttons.
    FormCreate();
    BtnOk->setFocus();
}

// Covers a window destroyed without having finished as a dialog, which would leave InfoForm
// dangling.
TInfoForm::~TInfoForm() {
    if (InfoForm == this) {
        InfoForm = nullptr;
    }
}

void TInfoForm::SetCommand(ScanCommand command) {
    LabelTitle->setText(RecordTitle(command));
}

// Meant for one call per window: it adds rows without clearing the model first.
void TInfoForm::FormCreate() {
    ShowSummaryClick();
    // A copy: the window outlives the run, and the next run starts a list of its own.
    Results->Messages = mainForm_.MessageLines();
    for (const ResultRow& row : mainForm_.Results->Rows()) {
        Results->Model->AddRow(row);
    }
    Results->FitColumns();
}

void TInfoForm::ShowSummaryClick() {
    // Destroying the loader joins its thread and drops pieces not yet given, so no log line can
    // land behind the summary text.
    logLoad_.reset();
    MemoMsg->clear();
    MemoMsg->setPlainText(mainForm_.MessageText());
    DetailShown = false;
    BtnSumary->setEnabled(false);
    BtnDetail->setEnabled(true);
}

void TInfoForm::BtnDetailClick() {
    // The new log is opened and checked before anything changes, so a failed open leaves the
    // current view, and a load still running, as they were.
    auto reader = std::make_unique<TextReader>(mainForm_.LogFile);
    if (!reader->IsOpen()) {
        throw EInOutError("File not found: " + mainForm_.LogFile);
    }
    logLoad_.reset();
    MemoMsg->clear();
    logEmpty_ = true;
    DetailShown = true;
    BtnSumary->setEnabled(true);
    BtnDetail->setEnabled(false);
    // The done callback runs inside the loader's own GiveNext, so a slot connected directly to
    // LogShown must not call ShowSummaryClick or BtnDetailClick, which destroy the loader.
    // LogLoading is already false by then.
    logLoad_ = std::make_unique<LogLoader>(
        std::move(reader), [this](const QString& lines) { ShowLogLines(lines); },
        [this](std::exception_ptr error) {
            if (error) {
                HandleException(this, error);
            }
            emit LogShown();
        });
}

bool TInfoForm::LogLoading() const {
    return logLoad_ != nullptr && logLoad_->Loading();
}

void TInfoForm::ShowLogLines(const QString& lines) {
    // At the end of the document, whatever the user has selected or scrolled to meanwhile.
    QTextCursor end(MemoMsg->document());
    end.movePosition(QTextCursor::End);
    // Pieces carry no newline at their ends, so one is put between them: "a\nb" followed by "c"
    // gives three lines, and the first piece gets no blank line before it.
    end.insertText(logEmpty_ ? lines : QLatin1Char('\n') + lines);
    logEmpty_ = false;
}

void TInfoForm::BtnPrintClick() {
    mainForm_.PrintResultClick();
}

} // namespace dw::ui
