#pragma once

// Run in DOSBox: the dialog that asks for a program, a date and the driver's window, and the
// DOSBox window started from it.

#include "commands/dosrun.h"
#include "ui/dialogparts.h"

#include <cstdint>
#include <string>

class QCheckBox;
class QDateTimeEdit;
class QLineEdit;
class QSpinBox;

namespace dw::ui {

class TRunDosForm : public TCenteredDialog {
    Q_OBJECT
public:
    TRunDosForm(QWidget* parent, std::int16_t windowYear);

    QLineEdit* EditProgram;
    QPushButton* BtnBrowse;
    QCheckBox* CheckDate;
    QDateTimeEdit* EditDate;
    QSpinBox* EditWindow;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // What the fields say, for a run in a window.
    DosRunRequest Request() const;

private:
    void BtnBrowseClick();
};

// Starts DOSBox in a window for request; the session's folder goes when DOSBox ends. Throws
// EDosRunError or EInOutError when the run cannot be made.
void StartDosboxWindow(QObject* owner, const DosRunRequest& request, const std::string& homeDir);

} // namespace dw::ui
