#include "run/questions.h"

namespace dw {

namespace {

// Answers nothing: every box counts as closed without a button.
class NoQuestions final : public Questions {
public:
    ModalResult MessageBox(BoxKind, const std::vector<ModalResult>&, const std::string&) override {
        return ModalResult::None;
    }
    ModalResult AskModifyBox(const std::string&) override { return ModalResult::None; }
    ModalResult AskInUseBox(const std::string&) override { return ModalResult::None; }
    void ProcessMessages() override {}
};

NoQuestions noQuestions;
Questions* questions = nullptr;

} // namespace

void SetQuestions(Questions* newQuestions) { questions = newQuestions; }

Questions& CurrentQuestions() { return questions != nullptr ? *questions : noQuestions; }

} // namespace dw
