#pragma once

// Questions answered from a script, for engine tests. Each box takes the next answer of its own
// queue (None when the queue is empty) and records the text it was asked with.

#include "run/questions.h"

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace dw::testing {

class ScriptedQuestions : public Questions {
public:
    struct Asked {
        BoxKind kind;
        std::vector<ModalResult> buttons;
        std::string text;
    };

    std::deque<ModalResult> MessageBoxAnswers;
    std::deque<ModalResult> ModifyAnswers;
    std::deque<ModalResult> InUseAnswers;

    std::vector<Asked> MessageBoxes;
    std::vector<std::string> ModifyQuestions;
    std::vector<InstanceReport> ModifyDetails;
    std::vector<std::string> InUseLabels;
    int ProcessCalls = 0;

    // Runs at every ProcessMessages call (the place where Stop gets through); gets the call's
    // number.
    std::function<void(int)> OnProcessMessages;
    // Runs at every modification question, before it is answered; gets the question's number.
    std::function<void(int)> OnAskModify;

    ModalResult MessageBox(BoxKind kind, const std::vector<ModalResult>& buttons,
                           const std::string& text) override {
        MessageBoxes.push_back({kind, buttons, text});
        return Next(MessageBoxAnswers);
    }
    ModalResult AskModifyBox(const std::string& question, const InstanceReport& details) override {
        ModifyQuestions.push_back(question);
        ModifyDetails.push_back(details);
        if (OnAskModify) {
            OnAskModify(static_cast<int>(ModifyQuestions.size()));
        }
        return Next(ModifyAnswers);
    }
    ModalResult AskInUseBox(const std::string& label) override {
        InUseLabels.push_back(label);
        return Next(InUseAnswers);
    }
    void ProcessMessages() override {
        ++ProcessCalls;
        if (OnProcessMessages) {
            OnProcessMessages(ProcessCalls);
        }
    }

private:
    static ModalResult Next(std::deque<ModalResult>& answers) {
        if (answers.empty()) {
            return ModalResult::None;
        }
        const ModalResult answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

} // namespace dw::testing
