#pragma once

// The about box: the product, its purpose and an OK button.

#include <QDialog>

namespace dw::ui {

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace dw::ui
