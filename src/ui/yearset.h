#pragma once

// The year range dialog: two coupled fields, From and To, 99 years apart.

#include "ui/dialogparts.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace dw::ui {

class TYearSetForm : public TCenteredDialog {
    Q_OBJECT
public:
    explicit TYearSetForm(QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* EditStartYear;
    QLabel* Label3;
    QLineEdit* EditEndYear;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    void EditStartYearChange();
    void EditEndYearChange();
    void OKBtnClick(); // closes with OK only for a start year the driver serves well
};

// The platform's integer conversion: EConvertError "'%s' is not a valid integer value".
int StrToInt(const QString& text);

} // namespace dw::ui
