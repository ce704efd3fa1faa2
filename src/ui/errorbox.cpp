/*
 * Turns an exception caught elsewhere into a modal box or plain text by rethrowing it and sorting
 * it by type. Both sorting functions need a non-null pointer, because rethrowing a null one is
 * undefined.
 */
#include "ui/errorbox.h"

#include "ui/application.h"
#include "ui/dialogparts.h"
#include "platform/exceptions.h"

#include <QMessageBox>

namespace dw::ui {

void ShowErrorBox(QWidget* parent, const std::string& message) {
    const std::string caption(ApplicationTitle.substr(0, 63));
    TCenteredMessageBox box(QMessageBox::Critical, QString::fromStdString(caption),
                            QString::fromStdString(message + "."), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}

std::optional<std::string> ErrorMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (...) {
        return std::string("Unknown error");
    }
}

void HandleException(QWidget* parent, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        // the silent abort
    } catch (const std::exception& e) {
        // Once the program has been asked to end, errors are dropped without a box, so none holds
        // up the shutdown.
        if (!ApplicationTerminated()) {
            ShowErrorBox(parent, e.what());
        }
    } catch (...) {
        if (!ApplicationTerminated()) {
            ShowErrorBox(parent, "Unknown error");
        }
    }
}

} // namespace dw::ui
