#pragma once

#include <stdexcept>
#include <string>

namespace dw {

// Base of every error that leaves a command and is shown to the user: the error box shows
// what() followed by a full stop.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// The platform's own failures, with its own texts.
class EConvertError : public Exception {  // "'%s' is not a valid integer value"
public:
    using Exception::Exception;
};
class ERangeError : public Exception {
public:
    using Exception::Exception;
};
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

// The silent abort: unwinds a command like an error but is never shown.
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

} // namespace dw
