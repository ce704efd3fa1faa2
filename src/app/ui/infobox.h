#pragma once

// The confirmation box of a Fix run: modify this instance, all, or none.

#include "run/questions.h"
#include "app/ui/dialogparts.h"

class QFrame;
class QLabel;
class QPushButton;

namespace dw::ui {

class TInfoBoxForm : public TCenteredDialog {
    Q_OBJECT
public:
    explicit TInfoBoxForm(QWidget* parent = nullptr);

    QLabel* LabelStr;
    QPushButton* BtnYes;
    QPushButton* BtnNo;
    QPushButton* BtnYesAll;
    QPushButton* BtnNoAll;

    // A question too long for the designed label (a deep file name) takes the frame's free height.
    void SetQuestion(const QString& question);

    // Shows the box with question; Yes, No, OK (Yes all), Ignore (No All) or None.
    static ModalResult Ask(QWidget* parent, const QString& question);

private:
    QFrame* bevel_;
};

} // namespace dw::ui
