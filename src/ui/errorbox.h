#pragma once

// The box for every error that leaves a command: stop icon, OK, the title as caption (cut to 63
// characters) and the message with a full stop. The silent abort shows nothing.

#include <exception>
#include <string>

class QWidget;

namespace dw::ui {

void ShowErrorBox(QWidget* parent, const std::string& message);

// Shows error as the application's default handler would.
void HandleException(QWidget* parent, std::exception_ptr error);

// Runs work and shows whatever leaves it; returns false when something did.
template <class Work> bool Guarded(QWidget* parent, Work&& work) {
    try {
        work();
        return true;
    } catch (...) {
        HandleException(parent, std::current_exception());
        return false;
    }
}

} // namespace dw::ui
