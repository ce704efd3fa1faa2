#pragma once

// The box for a file in use: patch a temporary copy now and copy it over later, skip, or cancel.

#include "ui/dialogparts.h"
#include "run/questions.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace dw::ui {

class TModAskBox : public TCenteredDialog {
    Q_OBJECT
public:
    explicit TModAskBox(QWidget* parent = nullptr);

    QLabel* LabelAsk;
    QPlainTextEdit* Memo1;
    QPushButton* BtnIndirect;
    QPushButton* BtnSkip;
    QPushButton* BtnCancel;

    // A file name too long for the one line of LabelAsk loses its middle there; the whole label is
    // the line's tool tip.
    void SetLabel(const QString& label);

    // Shows the box with the formatted label; Yes (Indirectly Modify), No (Skip), Cancel or None.
    static ModalResult Ask(QWidget* parent, const QString& label);

    void reject() override; // Escape is Cancel
};

} // namespace dw::ui
