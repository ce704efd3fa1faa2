#pragma once

// The questions the engine asks while a command runs. The desktop program answers them with real
// dialogs, the command-line companion with options or typed answers, tests with scripted ones.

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
    virtual ModalResult AskModifyBox(const std::string& question) = 0;

    // The in-use box; label is the formatted "file "%s" ".
    // "&Indirectly Modify" -> Yes, "&Skip" -> No, "&Cancel" -> Cancel.
    virtual ModalResult AskInUseBox(const std::string& label) = 0;

    // Let pending window messages through (repaints, Stop).
    virtual void ProcessMessages() = 0;
};

// The program-wide questions; without one every box answers None and nothing is processed.
void SetQuestions(Questions* questions);
Questions& CurrentQuestions();

} // namespace dw
