#pragma once

// The engine's questions answered with real dialogs, and pending window messages let through.

#include "run/questions.h"

#include <functional>

class QWidget;

namespace dw::ui {

class WindowQuestions : public Questions {
public:
    // refresh runs before any box is shown (forced) and when messages are let through, so the
    // screen is current when the user is asked.
    WindowQuestions(QWidget* owner, std::function<void(bool force)> refresh);

    ModalResult MessageBox(BoxKind kind, const std::vector<ModalResult>& buttons,
                           const std::string& text) override;
    ModalResult AskModifyBox(const std::string& question, const InstanceReport& details) override;
    ModalResult AskInUseBox(const std::string& label) override;
    // Commands run on a worker thread, whose questions let nothing through; this serves the
    // little work the window does on its own thread, where the engine's clock paces the calls.
    void ProcessMessages() override;

    // Told when a box opens (true) and when it has been answered (false).
    void OnQuestion(std::function<void(bool shown)> shown) { shown_ = std::move(shown); }

private:
    // Runs ask between the two calls of shown_.
    ModalResult Asked(const std::function<ModalResult()>& ask);

    QWidget* owner_;
    std::function<void(bool)> refresh_;
    std::function<void(bool)> shown_;
};

} // namespace dw::ui
