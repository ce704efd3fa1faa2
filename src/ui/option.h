#pragma once

// The options dialog: file types, backups, the log and (hidden until "Log File" is
// double-clicked) the two pattern files.

#include "ui/dialogparts.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace dw::ui {

class Anchors;

// Why path cannot be written as a log, or empty when it can. A file that does not exist yet is
// tried and removed again.
QString LogWriteProblem(const QString& path);

class TOptionForm : public TCenteredDialog {
    Q_OBJECT
public:
    explicit TOptionForm(QWidget* parent = nullptr);

    QLabel* Label1;
    QCheckBox* CheckOnlyExecIf;
    QCheckBox* CheckBackUpIf;
    QCheckBox* CheckOverWriteRecFile;
    QLabel* Label6;
    QLineEdit* EditRecFile;
    QPushButton* SpeedButton3;
    QLabel* LabelEditPattern;
    QLineEdit* EditPattern;
    QPushButton* SpeedButton2;
    QLabel* LabelEditSearch;
    QLineEdit* EditSearch;
    QPushButton* SpeedButton1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    void ChooseLogFileClick();
    void ChoosePatternFileClick();
    void ChooseSearchFileClick();
    void TogglePatternRowsDblClick();
    // Closes with OK only when the log file can be written; else the error box says why.
    void OKBtnClick();

protected:
    void ChoosePatternFile(QLineEdit* field);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlacePatternRows(bool shown);
    QFrame* bevel_;
    Anchors* anchors_;
};

} // namespace dw::ui
