#include "cli/interrupts.h"
#include "cli/terminalquestions.h"
#include "platform/exceptions.h"
#include "scan/krvseek.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sstream>

namespace dw::cli {
namespace {

const std::vector<ModalResult> YesNoCancel{ModalResult::Yes, ModalResult::No, ModalResult::Cancel};
const std::vector<ModalResult> CancelRetryIgnore{ModalResult::Cancel, ModalResult::Retry,
                                                 ModalResult::Ignore};

// Which answer each box gets when nobody can type and nothing was given: no change, or cancel.
TEST(TerminalQuestions, SafeAnswersWhenNotOnATerminal) {
    std::istringstream in("y\ny\ny\n");
    std::ostringstream prompt;
    TerminalQuestions questions({}, false, in, prompt);
    EXPECT_EQ(questions.AskModifyBox("Found in file x", {}), ModalResult::Ignore);
    EXPECT_EQ(questions.AskInUseBox("file \"x\" "), ModalResult::Cancel);
    EXPECT_EQ(questions.MessageBox(BoxKind::Warning, CancelRetryIgnore, "Can not copy"),
              ModalResult::Cancel);
    EXPECT_EQ(questions.MessageBox(BoxKind::Error, CancelRetryIgnore, "Undo file"),
              ModalResult::Cancel);
    EXPECT_EQ(questions.MessageBox(BoxKind::Warning, YesNoCancel, "If you overwrite log file"),
              ModalResult::No);
    EXPECT_EQ(questions.MessageBox(BoxKind::Confirmation, {ModalResult::OK}, "notice"),
              ModalResult::OK);
    EXPECT_EQ(prompt.str(), "");
}

TEST(TerminalQuestions, GivenAnswersWinOverTheTerminal) {
    Answers given;
    given.Modify = ModalResult::OK;
    given.InUse = ModalResult::Yes;
    given.CopyError = ModalResult::Ignore;
    given.UndoError = ModalResult::Ignore;
    given.OverwriteLog = ModalResult::Yes;
    std::istringstream in;
    std::ostringstream prompt;
    TerminalQuestions questions(given, true, in, prompt);
    EXPECT_EQ(questions.AskModifyBox("q", {}), ModalResult::OK);
    EXPECT_EQ(questions.AskInUseBox("file \"x\" "), ModalResult::Yes);
    EXPECT_EQ(questions.MessageBox(BoxKind::Warning, CancelRetryIgnore, "c"), ModalResult::Ignore);
    EXPECT_EQ(questions.MessageBox(BoxKind::Error, CancelRetryIgnore, "u"), ModalResult::Ignore);
    EXPECT_EQ(questions.MessageBox(BoxKind::Warning, YesNoCancel, "o"), ModalResult::Yes);
    EXPECT_EQ(prompt.str(), "");
}

TEST(TerminalQuestions, OnATerminalTheButtonsAreTheChoices) {
    struct Case {
        std::string typed;
        ModalResult expected;
    };
    const std::vector<Case> cases =
        {
            {"y\n", ModalResult::Yes},      {"N\n", ModalResult::No},
            {"  a\n", ModalResult::OK},     {"o\n", ModalResult::Ignore},
            {"x\n\ny\n", ModalResult::Yes}, // asked again after a key that is no choice
            {"", ModalResult::Ignore},      // end of input: the safe answer
        };
    for (const Case& c : cases) {
        std::istringstream in(c.typed);
        std::ostringstream prompt;
        TerminalQuestions questions({}, true, in, prompt);
        EXPECT_EQ(
            questions.AskModifyBox("Found in file X at position 4,Do you want to modify now?", {}),
            c.expected)
            << c.typed;
        EXPECT_NE(prompt.str().find("Found in file X at position 4,Do you want to modify now?\n"
                                    "  [y] Yes  [n] No  [a] Yes all  [o] No All\n? "),
                  std::string::npos);
    }
}

TEST(TerminalQuestions, MessageBoxOffersExactlyItsButtons) {
    std::istringstream in("y\nr\n");
    std::ostringstream prompt;
    TerminalQuestions questions({}, true, in, prompt);
    // "y" is no button of this box, "r" is Retry.
    EXPECT_EQ(questions.MessageBox(BoxKind::Error, CancelRetryIgnore, "Undo file \"x\""),
              ModalResult::Retry);
    EXPECT_NE(prompt.str().find("  [c] Cancel  [r] Retry  [i] Ignore\n"), std::string::npos);
}

// Ctrl+C does what the Stop button does, where the engine lets pending messages through; a second
// one ends the run there with the silent abort, which restores the file in work on its way out.
TEST(TerminalQuestions, FirstInterruptStopsTheSecondEndsTheRun) {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        std::istringstream in;
        std::ostringstream prompt;
        TerminalQuestions questions({}, false, in, prompt);
        RunContext run;
        questions.StopsRun(&run);
        Interrupts::Forget();
        Interrupts::Catch();
        std::raise(signalNumber);
        EXPECT_FALSE(run.StopRequested()) << signalNumber;
        questions.ProcessMessages();
        EXPECT_TRUE(run.StopRequested()) << signalNumber;
        EXPECT_EQ(Interrupts::Signal(), signalNumber);
        std::raise(signalNumber);
        EXPECT_THROW(questions.ProcessMessages(), EAbort) << signalNumber;
    }
    Interrupts::Forget();
    Interrupts::Catch();
}

// An interrupt at a question is no answer: the run ends instead of taking the safe one.
TEST(TerminalQuestions, InterruptAtAQuestionEndsTheRun) {
    std::istringstream in("y\n");
    std::ostringstream prompt;
    TerminalQuestions questions({}, true, in, prompt);
    Interrupts::Forget();
    Interrupts::Catch();
    std::raise(SIGINT);
    EXPECT_THROW(
        questions.AskModifyBox("Found in file X at position 0,Do you want to modify now?", {}),
        EAbort);
    Interrupts::Forget();
    EXPECT_EQ(questions.AskModifyBox("Found again?", {}), ModalResult::Yes);
}

} // namespace
} // namespace dw::cli
