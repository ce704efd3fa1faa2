#pragma once

// The error a user must see, raised by any floor: a broken pattern file, a missing log, a cancel
// with its reason. The error box shows the message followed by a full stop.

#include "platform/exceptions.h"
#include "platform/format.h"

#include <string>
#include <string_view>

namespace dw {

// Carries only its message (at most 255 characters).
class TUserException : public Exception {
public:
    explicit TUserException(const std::string& message) : Exception(CutShort(message)) {}
};

template <class... Args>
[[noreturn]] void RaiseUserError(std::string_view format, const Args&... args) {
    throw TUserException(FormatShort(format, {FmtArg(args)...}));
}

} // namespace dw
