#pragma once

// The confirmation box of a Fix run: modify this instance, all, or none.

#include "ui/dialogparts.h"
#include "run/questions.h"

#include <cstdint>
#include <string>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;

namespace dw::ui {

class Anchors;

// What the user decides on: the instance, the pattern that found it and what would change.
struct ModifyDetails {
    std::string PatternName;
    std::string PatternComment; // the pattern's meaning, from its source
    std::string Found;          // bytes now in the file
    std::string Written;        // bytes the fix would write
    std::string Format;         // the file's format
    std::int64_t Offset = -1;   // file offset of the instance; below 0: no details
};

// The details as the box shows them, one fact a line; empty without details.
QString DetailsText(const ModifyDetails& details);

class TInfoBoxForm : public TCenteredDialog {
    Q_OBJECT
public:
    explicit TInfoBoxForm(QWidget* parent = nullptr);

    QLabel* LabelStr;
    QPushButton* BtnYes;
    QPushButton* BtnNo;
    QPushButton* BtnYesAll;
    QPushButton* BtnNoAll;
    QLabel* LabelDetails;     // below the buttons, shown when there are details
    QScrollArea* DetailsArea; // holds LabelDetails; scrolls when the details are longer

    // A question too long for the designed label (a deep file name) takes the frame's free height.
    void SetQuestion(const QString& question);
    // With details the box has one height, whatever they say, so that its buttons stay where
    // they were for the next question.
    void SetDetails(const ModifyDetails& details);

    // Shows the box with question; Yes, No, OK (Yes all), Ignore (No All) or None. Enter answers
    // No unless the user moved the focus to another button: a binary is not changed by a stray
    // key.
    static ModalResult Ask(QWidget* parent, const QString& question,
                           const ModifyDetails& details = {});

private:
    QFrame* bevel_;
    Anchors* anchors_;
};

} // namespace dw::ui
