/*
 * Puts a row's action into words: ActionName gives the fixed short name, and ActionText joins it
 * with the row's reason unless the reason already begins with that name.
 */
#include "ui/resultrow.h"

#include <cctype>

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

namespace {

bool StartsWithIgnoringCase(const std::string& text, const std::string& start) {
    if (text.size() < start.size()) {
        return false;
    }
    for (std::size_t i = 0; i < start.size(); ++i) {
        // tolower is undefined for negative values other than EOF, and bytes above 127 are
        // negative where char is signed, hence the casts.
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(start[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string ActionText(const ResultRow& row) {
    const std::string name = ActionName(row.Action);
    // Without a reason the name stands alone, with no colon after it.
    if (row.Reason.empty()) {
        return name;
    }
    // "answered No All", not "answered no: answered No All".
    if (StartsWithIgnoringCase(row.Reason, name)) {
        return row.Reason;
    }
    return name + ": " + row.Reason;
}

} // namespace dw::ui
