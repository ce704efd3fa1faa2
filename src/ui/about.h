#pragma once

// The about box: the product, its purpose and an OK button.

#include "ui/dialogparts.h"

namespace dw::ui {

class TAboutBox : public TCenteredDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
};

} // namespace dw::ui
