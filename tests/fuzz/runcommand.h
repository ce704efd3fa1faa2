#pragma once

// Runs one command of the engine as the companion does, with fixed answers, and keeps what it
// raises to itself: the engine's own errors and the silent abort end a command, nothing else may.

#include "commands/rundriver.h"
#include "platform/exceptions.h"
#include "run/questions.h"
#include "scan/krvseek.h"

#include <string>

namespace dw::fuzz {

// Yes to every change, Ignore to every error box.
class AgreeingQuestions : public Questions {
public:
    ModalResult MessageBox(BoxKind, const std::vector<ModalResult>&, const std::string&) override {
        return ModalResult::Ignore;
    }
    ModalResult AskModifyBox(const std::string&, const InstanceReport&) override {
        return ModalResult::OK;
    }
    ModalResult AskInUseBox(const std::string&) override { return ModalResult::No; }
    void ProcessMessages() override {}
};

// False when the command ended by an error or an abort.
inline bool RunEngineCommand(ScanCommand command, const RunOptions& options,
                             const std::string& target) {
    AgreeingQuestions questions;
    TKRVSeek seek(nullptr, &questions);
    try {
        RunCommand(command, seek, options, target, [] {});
    } catch (const EAbort&) {
        return false;
    } catch (const Exception&) {
        return false;
    }
    return true;
}

} // namespace dw::fuzz
