#pragma once

// Small pieces the fixed-layout forms share.

#include "ui/application.h"
#include "run/questions.h"

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

namespace dw::ui {

// A dialog that opens in the middle of the screen, also when its owner is not shown yet.
template <class Dialog> class TCentered : public Dialog {
public:
    using Dialog::Dialog;

protected:
    void showEvent(QShowEvent* event) override {
        Dialog::showEvent(event); // a message box takes its final size here
        CenterOnFirstShow(*this);
    }
};

using TCenteredDialog = TCentered<QDialog>;
using TCenteredMessageBox = TCentered<QMessageBox>;

// A push button at a designed place that closes its dialog with result.
inline QPushButton* ResultButton(QDialog* dialog, const QString& caption, ModalResult result,
                                 const QRect& place, const char* name) {
    auto* button = new QPushButton(caption, dialog);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, dialog,
                     [dialog, result] { dialog->done(static_cast<int>(result)); });
    return button;
}

// The result a dialog closed with; a dialog closed without a button gives None.
inline ModalResult ResultOf(int code) {
    const auto result = static_cast<ModalResult>(code);
    switch (result) {
    case ModalResult::OK:
    case ModalResult::Cancel:
    case ModalResult::Yes:
    case ModalResult::No:
    case ModalResult::Retry:
    case ModalResult::Ignore:
        return result;
    case ModalResult::None:
        break;
    }
    return ModalResult::None;
}

} // namespace dw::ui
