#pragma once

// The result window: a read-only copy of the main window's message area, with printing. The log
// view behind the hidden Detail button is kept as designed.

#include "app/ui/dialogparts.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace dw::ui {

class TMainForm;

class TInfoForm : public TCenteredDialog {
    Q_OBJECT
public:
    explicit TInfoForm(TMainForm& mainForm, QWidget* parent = nullptr);

    QLabel* LabelTitle;
    QPlainTextEdit* MemoMsg;
    QPushButton* BtnPrint;
    QPushButton* BtnOk;
    QPushButton* BtnSumary;
    QPushButton* BtnDetail;
    bool DetailShown = false;

    void FormCreate();
    void BtnSumaryClick();
    void BtnDetailClick(); // throws EInOutError for a log that cannot be read
    void BtnPrintClick();

private:
    TMainForm& mainForm_;
};

// The result window while it is shown, else nullptr.
extern TInfoForm* InfoForm;

} // namespace dw::ui
