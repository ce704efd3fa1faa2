#pragma once

// The questions the engine asks while a command runs. The desktop program answers them with real
// dialogs, the command-line companion with options or typed answers, tests with scripted ones.

#include "run/report.h"

#include <string>
#include <vector>

namespace dw {

// Which button closed a box. None: closed in another way.
enum class ModalResult { None, OK, Cancel, Yes, No, Retry, Ignore };

enum class BoxKind { Warning, Error, Information, Confirmation };

class Questions {
public:
    virtual ~Questions() = default;

    // A message box of the given kind with exactly these buttons.
    virtual ModalResult MessageBox(BoxKind kind, const std::vector<ModalResult>& buttons,
                                   const std::string& text) = 0;

    // The confirmation box: "&Yes" -> Yes, "&No" -> No, "Yes &all" -> OK, "N&o All" -> Ignore.
    // details: the instance asked about (its outcome not yet decided).
    virtual ModalResult AskModifyBox(const std::string& question,
                                     const InstanceReport& details) = 0;

    // The in-use box; label is the formatted "file "%s" ".
    // "&Indirectly Modify" -> Yes, "&Skip" -> No, "&Cancel" -> Cancel.
    virtual ModalResult AskInUseBox(const std::string& label) = 0;

    // Let pending window messages through (repaints, Stop).
    virtual void ProcessMessages() = 0;
};

// Questions where nobody answers: every box answers None and nothing is processed.
Questions& NoAnswers();

} // namespace dw
