#pragma once

// The result window: a copy of the main window's message area, with printing, and beside it the
// run's instances as a table. It stays open beside the main window. The log view behind the
// hidden Detail button is kept as designed.

#include "app/rundriver.h"
#include "app/ui/dialogparts.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace dw::ui {

class Anchors;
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
    void BtnSumaryClick();
    void BtnDetailClick(); // throws EInOutError for a log that cannot be read
    void BtnPrintClick();

private:
    TMainForm& mainForm_;
    Anchors* anchors_;
};

// The title line for command: "Orvane DateWise Search Record" and its siblings.
QString RecordTitle(ScanCommand command);

// The result window while it is shown, else nullptr.
extern TInfoForm* InfoForm;

} // namespace dw::ui
