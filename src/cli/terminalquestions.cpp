/*
 * Answers the questions of a run from answers given beforehand, or else by asking on the terminal.
 * Each box looks for a given answer first, then passes its choices and a fallback result to Ask,
 * which repeats the question until a key matches. Without a terminal, or at the end of the input,
 * the fallback is the answer. An interrupt shows up as a request to the run to stop, or as an
 * EAbort that unwinds it.
 */
#include "cli/terminalquestions.h"

#include "cli/interrupts.h"
#include "platform/exceptions.h"
#include "platform/hex.h"
#include "run/evidencetext.h"

#include <cctype>
#include <istream>
#include <ostream>
#include <utility>

namespace dw::cli {

namespace {

struct ButtonCaption {
    ModalResult result;
    char key;
    const char* caption;
};

// Keys are lower case because Ask lowers what was typed, and must differ among buttons shown
// together. A button without an entry here would not be offered as a choice.
constexpr ButtonCaption buttonCaptions[] = {
    {ModalResult::OK, 'o', "OK"},       {ModalResult::Cancel, 'c', "Cancel"},
    {ModalResult::Yes, 'y', "Yes"},     {ModalResult::No, 'n', "No"},
    {ModalResult::Retry, 'r', "Retry"}, {ModalResult::Ignore, 'i', "Ignore"},
};

bool Offers(const std::vector<ModalResult>& buttons, ModalResult button) {
    for (const ModalResult offered : buttons) {
        if (offered == button) {
            return true;
        }
    }
    return false;
}

} // namespace

TerminalQuestions::TerminalQuestions(const Answers& given, bool interactive, std::istream& in,
                                     std::ostream& prompt, std::function<void()> beforePrompt)
    : given_(given), interactive_(interactive), in_(in), prompt_(prompt),
      beforePrompt_(std::move(beforePrompt)) {}

void TerminalQuestions::ProcessMessages() {
    // The silent abort unwinds through every file's restoring, as a cancel does.
    if (Interrupts::EndAsked()) {
        throw EAbort();
    }
    // The milder request, tested after the one that throws. With no run set there is nothing to
    // tell here, but Ask looks at the same flag.
    if (Interrupts::StopAsked() && run_ != nullptr) {
        run_->Stop();
    }
}

ModalResult TerminalQuestions::MessageBox(BoxKind kind, const std::vector<ModalResult>& buttons,
                                          const std::string& text) {
    // A notice with only OK: its text is already in the message area.
    if (buttons.size() == 1 && buttons.front() == ModalResult::OK) {
        return ModalResult::OK;
    }
    std::optional<ModalResult> answer;
    // buttons must not be empty: without a Cancel its first entry is the fallback.
    ModalResult safe = Offers(buttons, ModalResult::Cancel) ? ModalResult::Cancel : buttons.front();
    // Exactly these three in this order mark the question about the log, whatever the kind of box.
    if (buttons ==
        std::vector<ModalResult>{ModalResult::Yes, ModalResult::No, ModalResult::Cancel}) {
        // Whether to delete the old log: keeping it keeps Undo possible.
        answer = given_.OverwriteLog;
        safe = ModalResult::No;
    } else if (kind == BoxKind::Error) {
        answer = given_.UndoError;
    } else if (kind == BoxKind::Warning) {
        answer = given_.CopyError;
    }
    // A given answer that this box does not offer is passed over and the question is asked: a
    // Retry, say, where only OK and Cancel are shown.
    if (answer && Offers(buttons, *answer)) {
        return *answer;
    }
    std::vector<Choice> choices;
    // The outer loop runs over buttons, so the choices appear in the caller's order and not in the
    // table's.
    for (const ModalResult button : buttons) {
        for (const ButtonCaption& caption : buttonCaptions) {
            if (caption.result == button) {
                choices.push_back({caption.key, caption.caption, button});
            }
        }
    }
    return Ask(text, choices, safe);
}

ModalResult TerminalQuestions::AskModifyBox(const std::string& question,
                                            const InstanceReport& details) {
    if (OfferedOnly(details)) {
        // --yes-all never takes a candidate the code does not prove: it is asked, or declined.
        if (given_.Modify == ModalResult::Ignore) {
            return ModalResult::Ignore;
        }
        std::string text = question;
        text += "\n" + HexText(details.FoundBytes, " ") + " -> " +
                HexText(details.Offer.ReplacementBytes, " ");
        for (const std::string& line : EvidenceLines(details)) {
            text += "\n" + line;
        }
        // Has no "Yes all", and falls back to No, which declines this candidate alone. The
        // question for proven fixes below falls back to "No All".
        return Ask(text,
                   {{'y', "Yes", ModalResult::Yes},
                    {'n', "No", ModalResult::No},
                    {'o', "No All", ModalResult::Ignore}},
                   ModalResult::No);
    }
    if (given_.Modify) {
        return *given_.Modify;
    }
    // A proven fix that writes a second place says so before the answer.
    const std::string also = PartnerLine(details);
    return Ask(also.empty() ? question : question + "\n" + also,
               {{'y', "Yes", ModalResult::Yes},
                {'n', "No", ModalResult::No},
                {'a', "Yes all", ModalResult::OK},
                {'o', "No All", ModalResult::Ignore}},
               ModalResult::Ignore);
}

ModalResult TerminalQuestions::AskInUseBox(const std::string& label) {
    if (given_.InUse) {
        return *given_.InUse;
    }
    // No blank is added after label, so it has to bring its own.
    return Ask(label + "is in use and can not be modified now.",
               {{'i', "Indirectly Modify", ModalResult::Yes},
                {'s', "Skip", ModalResult::No},
                {'c', "Cancel", ModalResult::Cancel}},
               ModalResult::Cancel);
}

ModalResult TerminalQuestions::Ask(const std::string& text, const std::vector<Choice>& choices,
                                   ModalResult safe) {
    // Comes before the interrupt check, so without a terminal this returns the fallback and does
    // not throw.
    if (!interactive_) {
        return safe;
    }
    for (;;) {
        // Someone who interrupts while asked, or just before, wants no answer guessed.
        if (Interrupts::StopAsked()) {
            throw EAbort();
        }
        // Runs again before each repetition, since the screen may have changed since the last one.
        if (beforePrompt_) {
            beforePrompt_();
        }
        // One write: the question stays whole beside whatever else reaches the terminal.
        std::string shown = "\n" + text + "\n";
        for (const Choice& choice : choices) {
            shown += std::string("  [") + choice.key + "] " + choice.caption;
        }
        shown += "\n? ";
        prompt_ << shown << std::flush;
        std::string line;
        if (!std::getline(in_, line)) {
            // A failed read can be the end of the input or a read cut short by an interrupt; the
            // flag tells them apart, and only the former yields the fallback.
            if (Interrupts::StopAsked()) {
                throw EAbort();
            }
            return safe;
        }
        const auto first = line.find_first_not_of(" \t");
        // An empty answer chooses nothing, not even the fallback: the question is put again.
        if (first == std::string::npos) {
            continue;
        }
        // Only the first character after blanks counts, so "Yes" is 'y', and so is "yes all"; the
        // latter choice needs 'a'. The cast to unsigned char is there because tolower is undefined
        // for negative values other than EOF.
        const char key = static_cast<char>(std::tolower(static_cast<unsigned char>(line[first])));
        for (const Choice& choice : choices) {
            if (choice.key == key) {
                return choice.result;
            }
        }
    }
}

} // namespace dw::cli
