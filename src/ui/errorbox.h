#pragma once

// The box for every error that leaves a command: stop icon, OK, the title as caption (cut to 63
// characters) and the message with a full stop. The silent abort shows nothing.

#include <exception>
#include <optional>
#include <string>

class QWidget;

namespace dw::ui {

void ShowErrorBox(QWidget* parent, const std::string& message);

// The text the box shows for error, without its full stop; none for the silent abort.
std::optional<std::string> ErrorMessage(std::exception_ptr error);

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
