#pragma once

// The engine's questions on a terminal: an answer from the command line, else the box's buttons as
// choices when someone can type, else the safe answer.

#include "cli/cliargs.h"
#include "run/questions.h"
#include "run/runcontext.h"

#include <functional>
#include <iosfwd>

namespace dw::cli {

class TerminalQuestions final : public Questions {
public:
    // interactive: answers can be read from in; prompts go to prompt. beforePrompt clears what
    // else is shown on that stream (the progress line), so the question starts on a clean line.
    TerminalQuestions(const Answers& given, bool interactive, std::istream& in,
                      std::ostream& prompt, std::function<void()> beforePrompt = {});

    ModalResult MessageBox(BoxKind kind, const std::vector<ModalResult>& buttons,
                           const std::string& text) override;
    ModalResult AskModifyBox(const std::string& question, const InstanceReport& details) override;
    ModalResult AskInUseBox(const std::string& label) override;
    // Where the engine lets pending messages through: a first interrupt stops the run as the Stop
    // button would, a second one ends it (see Interrupts).
    void ProcessMessages() override;
    // The run an interrupt stops; nullptr: none.
    void StopsRun(RunContext* run) { run_ = run; }

private:
    struct Choice {
        char key;
        std::string caption;
        ModalResult result;
    };
    ModalResult Ask(const std::string& text, const std::vector<Choice>& choices, ModalResult safe);

    Answers given_;
    bool interactive_;
    std::istream& in_;
    std::ostream& prompt_;
    std::function<void()> beforePrompt_;
    RunContext* run_ = nullptr;
};

} // namespace dw::cli
