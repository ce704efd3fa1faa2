#include "ui/resultrow.h"

namespace dw::ui {

std::string ActionName(ResultAction action) {
    switch (action) {
    case ResultAction::Reported:
        return "reported";
    case ResultAction::Changed:
        return "changed";
    case ResultAction::AnsweredNo:
        return "answered no";
    case ResultAction::NotChanged:
        return "not changed";
    case ResultAction::Restored:
        return "restored";
    case ResultAction::NotRestored:
        return "not restored";
    }
    return {};
}

std::string ActionText(const ResultRow& row) {
    std::string text = ActionName(row.Action);
    if (!row.Reason.empty()) {
        text += ": " + row.Reason;
    }
    return text;
}

} // namespace dw::ui
