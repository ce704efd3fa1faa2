#pragma once

// The engine's questions answered with real dialogs, and pending window messages let through.

#include "app/questions.h"

#include <functional>

class QWidget;

namespace dw::ui {

class WindowQuestions : public Questions {
public:
    // beforeBox runs before any box is shown and at every ProcessMessages, so the screen is
    // current when the user is asked.
    WindowQuestions(QWidget* owner, std::function<void(bool force)> refresh);

    ModalResult MessageBox(BoxKind kind, const std::vector<ModalResult>& buttons,
                           const std::string& text) override;
    ModalResult AskModifyBox(const std::string& question) override;
    ModalResult AskInUseBox(const std::string& label) override;
    void ProcessMessages() override;

private:
    QWidget* owner_;
    std::function<void(bool)> refresh_;
};

} // namespace dw::ui
