#pragma once

// Run in DOSBox: the dialog that asks for a program, a date and the driver's window, and the
// DOSBox window started from it.

#include "commands/dosrun.h"
#include "commands/plancopy.h"
#include "ui/dialogparts.h"

#include <cstdint>
#include <memory>
#include <string>

class QCheckBox;
class QDateTimeEdit;
class QLineEdit;
class QSpinBox;

namespace dw::ui {

class TRunDosForm : public TCenteredDialog {
    Q_OBJECT
public:
    // marked: instances marked in a search's result window, which the run may try on a copy.
    TRunDosForm(QWidget* parent, std::int16_t windowYear, int marked = 0);

    QLineEdit* EditProgram;
    QPushButton* BtnBrowse;
    QCheckBox* CheckDate;
    QDateTimeEdit* EditDate;
    QSpinBox* EditWindow;
    QCheckBox* CheckMarked; // apply the marked instances to a copy and run that; hidden without
    bool ApplyMarked() const;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // What the fields say, for a run in a window.
    DosRunRequest Request() const;

private:
    void BtnBrowseClick();
};

// Starts DOSBox in a window for request; the session's folder (and copy, the planned copy the
// request runs, if any) go when DOSBox ends. Throws EDosRunError or EInOutError when the run
// cannot be made.
void StartDosboxWindow(QObject* owner, const DosRunRequest& request, const std::string& homeDir,
                       std::shared_ptr<PlannedCopy> copy = {});

} // namespace dw::ui
