#pragma once

// The result window: a copy of the main window's message area, with printing, and beside it the
// run's instances as a table. It stays open beside the main window. The log view behind the
// hidden Detail button is kept as designed; the log is read on a thread of its own and shown
// as it arrives, since a log can be far larger than the window may take to read at once.

#include "commands/rundriver.h"
#include "ui/dialogparts.h"

#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace dw::ui {

class Anchors;
class LogLoader;
class ResultsView;
class TMainForm;

class TInfoForm : public TCenteredDialog {
    Q_OBJECT
public:
    explicit TInfoForm(TMainForm& mainForm, QWidget* parent = nullptr);
    ~TInfoForm() override;

    QLabel* LabelTitle;
    QTabWidget* Views; // the message area's text and the instances
    QPlainTextEdit* MemoMsg;
    ResultsView* Results;
    QPushButton* BtnPrint;
    QPushButton* BtnOk;
    QPushButton* BtnSumary;
    QPushButton* BtnDetail;
    bool DetailShown = false;

    // The title names the command whose record this is.
    void SetCommand(ScanCommand command);

    void FormCreate();
    void ShowSummaryClick();
    // Opens the log and shows its lines as they are read; throws EInOutError for a log that
    // cannot be opened. An error later in the reading shows in the error box.
    void BtnDetailClick();
    void BtnPrintClick();

    // Whether the log view is still being filled.
    bool LogLoading() const;

signals:
    void LogShown(); // the log view holds the whole log, or what was read before an error

private:
    void ShowLogLines(const QString& lines);

    std::unique_ptr<LogLoader> logLoad_;
    bool logEmpty_ = true;
    TMainForm& mainForm_;
    Anchors* anchors_;
};

// The title line for command: "Orvane DateWise Search Record" and its siblings.
QString RecordTitle(ScanCommand command);

// The result window while it is shown, else nullptr.
extern TInfoForm* InfoForm;

} // namespace dw::ui
