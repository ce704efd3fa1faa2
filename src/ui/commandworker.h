#pragma once

// Runs a scan command on a thread of its own, so the window thread stays free to paint and to
// take Stop. What the run shows reaches the window's display through queued calls, in the order
// it was shown; a question holds the worker until the real box on the window thread is answered.

#include "commands/rundriver.h"
#include "run/output.h"
#include "run/questions.h"

#include <QObject>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace dw {
class TKRVSeek;
}

namespace dw::ui {

class CommandWorker : public QObject {
public:
    // shown and asked belong to the window thread and outlive the worker.
    CommandWorker(Display& shown, Questions& asked);
    // A command still running is stopped, its questions answered None, and waited for: it
    // closes its files and restores what it changed before the window goes.
    ~CommandWorker() override;
    CommandWorker(const CommandWorker&) = delete;
    CommandWorker& operator=(const CommandWorker&) = delete;

    // What a run started here shows and asks through (called on the worker thread).
    Display& RunDisplay() { return display_; }
    Questions& RunQuestions() { return questions_; }

    // Called on the window thread once the worker thread has ended: whether the command asked
    // for its result window, and the error it ended with (or none).
    using Finished = std::function<void(bool showResult, std::exception_ptr error)>;

    // seek must use RunDisplay and RunQuestions, and live until finished has been called.
    void Start(ScanCommand command, TKRVSeek& seek, RunOptions options, std::string scanPath,
               Finished finished);
    bool Running() const { return seek_ != nullptr; }

    // Ends the running command, also when the tree is still being counted.
    void Stop();

private:
    class QueuedDisplay : public Display {
    public:
        explicit QueuedDisplay(CommandWorker& worker) : worker_(worker) {}
        void ShowStatus(const std::string& text) override;
        void AppendMessage(const std::string& line) override;
        void ClearMessageArea() override;
        void ShowGauge(int percent) override;
        void ReportInstance(const InstanceReport& report) override;
        void ReportRestore(const RestoreReport& report) override;

    private:
        CommandWorker& worker_;
    };

    class WaitingQuestions : public Questions {
    public:
        explicit WaitingQuestions(CommandWorker& worker) : worker_(worker) {}
        ModalResult MessageBox(BoxKind kind, const std::vector<ModalResult>& buttons,
                               const std::string& text) override;
        ModalResult AskModifyBox(const std::string& question,
                                 const InstanceReport& details) override;
        ModalResult AskInUseBox(const std::string& label) override;
        void ProcessMessages() override {} // the window's own event loop runs anyway

    private:
        CommandWorker& worker_;
    };

    void Show(std::function<void(Display&)> call);
    void ShowLatestStatus(const std::string& text);
    ModalResult Ask(std::function<ModalResult(Questions&)> ask);
    void Finish(bool showResult, std::exception_ptr error);

    Display& shown_;
    Questions& asked_;
    QueuedDisplay display_{*this};
    WaitingQuestions questions_{*this};

    // The status line is kept, not queued: only its latest text is shown.
    std::mutex statusMutex_;
    std::string latestStatus_;
    bool statusQueued_ = false;

    std::mutex answerMutex_;
    std::condition_variable answerGiven_;
    std::optional<ModalResult> answer_;
    std::exception_ptr answerError_;
    bool abandoned_ = false;

    TKRVSeek* seek_ = nullptr; // the running command's run, on the window thread
    Finished finished_;
    std::thread thread_;
};

} // namespace dw::ui
