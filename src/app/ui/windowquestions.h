#pragma once

// The engine's questions answered with real dialogs, and pending window messages let through.

#include "app/ui/throttle.h"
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
    // Pending messages are let through at most once per EventPeriodMs: a pass through the event
    // loop for every file of an Undo would cost more than the work itself. The search loop keeps
    // its own clock, so this one is shorter than the search's and never halves its rate.
    void ProcessMessages() override;
    static constexpr int EventPeriodMs = 2;

private:
    Throttle events_{EventPeriodMs};
    QWidget* owner_;
    std::function<void(bool)> refresh_;
};

} // namespace dw::ui
