#include "run/questions.h"

#include "run/runcontext.h"

namespace dw {

namespace {

// Answers nothing: every box counts as closed without a button.
class NoQuestions final : public Questions {
public:
    ModalResult MessageBox(BoxKind, const std::vector<ModalResult>&, const std::string&) override {
        return ModalResult::None;
    }
    ModalResult AskModifyBox(const std::string&, const InstanceReport&) override {
        return ModalResult::None;
    }
    ModalResult AskInUseBox(const std::string&) override { return ModalResult::None; }
    void ProcessMessages() override {}
};

} // namespace

Questions& NoAnswers() {
    static NoQuestions none; // holds no state, so every run may share it
    return none;
}

Questions& RunContext::CurrentQuestions() const {
    return questions_ != nullptr ? *questions_ : NoAnswers();
}

} // namespace dw
