/*
 * Runs one scan command on a worker thread and carries its traffic to the window thread as queued
 * calls on this object. The run talks to the two nested adapters: what it shows is posted and
 * forgotten, while a question blocks the worker until an answer, an error or the destructor
 * releases it. The run's last act is to post Finish, which therefore arrives behind everything the
 * run has shown. Status text and answers cross the threads under a mutex each; the running state
 * belongs to the window thread alone.
 */
#include "ui/commandworker.h"

#include "scan/krvseek.h"

#include <utility>

namespace dw::ui {

CommandWorker::CommandWorker(Display& shown, Questions& asked) : shown_(shown), asked_(asked) {}

CommandWorker::~CommandWorker() {
    if (!thread_.joinable()) {
        return;
    }
    // The stop is requested before the worker is let out of a question, so it is already in place
    // when Ask returns None.
    Stop();
    {
        const std::lock_guard lock(answerMutex_);
        abandoned_ = true; // no event loop will show the box any more
    }
    // If the worker is not waiting just now, nothing is lost: the flag stays set and its next
    // question returns at once.
    answerGiven_.notify_one();
    thread_.join();
    // What the worker queued after this is dropped with this object.
}

void CommandWorker::Start(ScanCommand command, TKRVSeek& seek, RunOptions options,
                          std::string scanPath, Finished finished) {
    // Set before the thread exists, so Running is true and Stop has a target from the first moment
    // until Finish.
    seek_ = &seek;
    finished_ = std::move(finished);
    thread_ = std::thread([this, command, &seek, options = std::move(options),
                           scanPath = std::move(scanPath)] {
        bool showResult = false;
        std::exception_ptr error;
        try {
            // The result window copies the message area: it opens once all of it is shown.
            RunCommand(command, seek, options, scanPath, [&showResult] { showResult = true; });
        } catch (...) {
            error = std::current_exception();
        }
        // An exception must not leave the thread function, as that would end the program, so it
        // travels to the window thread as a pointer.
        QMetaObject::invokeMethod(
            this, [this, showResult, error] { Finish(showResult, error); }, Qt::QueuedConnection);
    });
}

void CommandWorker::Stop() {
    if (seek_ != nullptr) {
        seek_->StopCommand();
    }
}

void CommandWorker::Finish(bool showResult, std::exception_ptr error) {
    // The worker has nothing left to do after posting this call, so the join is short. It must
    // come before another Start, because assigning to a joinable thread terminates the program.
    thread_.join();
    seek_ = nullptr;
    // The callback is taken out and the state cleared before it is called, so it finds Running
    // false and may start the next command itself.
    const Finished finished = std::move(finished_);
    finished_ = nullptr;
    finished(showResult, error);
}

void CommandWorker::Show(std::function<void(Display&)> call) {
    QMetaObject::invokeMethod(
        this, [this, call = std::move(call)] { call(shown_); }, Qt::QueuedConnection);
}

void CommandWorker::ShowLatestStatus(const std::string& text) {
    const std::lock_guard lock(statusMutex_);
    latestStatus_ = text;
    // With "a", "b" and "c" stored before the window thread gets its turn, one call is queued and
    // it shows "c".
    if (statusQueued_) {
        return; // the queued call shows this text instead
    }
    statusQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            std::string latest;
            {
                const std::lock_guard shownLock(statusMutex_);
                latest = std::move(latestStatus_);
                // Cleared under the same lock that takes the text, so a text stored later queues a
                // call of its own.
                statusQueued_ = false;
            }
            shown_.ShowStatus(latest);
        },
        Qt::QueuedConnection);
}

ModalResult CommandWorker::Ask(std::function<ModalResult(Questions&)> ask) {
    std::unique_lock lock(answerMutex_);
    if (abandoned_) {
        return ModalResult::None;
    }
    // An answer left from the previous question would end the wait below at once.
    answer_.reset();
    answerError_ = nullptr;
    QMetaObject::invokeMethod(
        this,
        [this, ask = std::move(ask)] {
            ModalResult result = ModalResult::None;
            std::exception_ptr error;
            try {
                result = ask(asked_);
            } catch (...) {
                error = std::current_exception(); // raised on the worker, where the run is
            }
            {
                const std::lock_guard answered(answerMutex_);
                answer_ = result;
                answerError_ = error;
            }
            answerGiven_.notify_one();
        },
        Qt::QueuedConnection);
    // Waiting releases the mutex, which the window thread needs to store the answer. The condition
    // also covers false wake-ups and the destructor's release.
    answerGiven_.wait(lock, [this] { return answer_.has_value() || abandoned_; });
    if (answerError_) {
        std::rethrow_exception(answerError_);
    }
    return answer_.value_or(ModalResult::None);
}

void CommandWorker::QueuedDisplay::ShowStatus(const std::string& text) {
    worker_.ShowLatestStatus(text);
}

void CommandWorker::QueuedDisplay::AppendMessage(const std::string& line) {
    // The line is copied into the call, since the caller's string may be gone when the window
    // thread runs it.
    worker_.Show([line](Display& shown) { shown.AppendMessage(line); });
}

void CommandWorker::QueuedDisplay::ClearMessageArea() {
    worker_.Show([](Display& shown) { shown.ClearMessageArea(); });
}

void CommandWorker::QueuedDisplay::ShowGauge(int percent) {
    worker_.Show([percent](Display& shown) { shown.ShowGauge(percent); });
}

void CommandWorker::QueuedDisplay::ReportInstance(const InstanceReport& report) {
    worker_.Show([report](Display& shown) { shown.ReportInstance(report); });
}

void CommandWorker::QueuedDisplay::ReportRestore(const RestoreReport& report) {
    worker_.Show([report](Display& shown) { shown.ReportRestore(report); });
}

ModalResult CommandWorker::WaitingQuestions::MessageBox(BoxKind kind,
                                                        const std::vector<ModalResult>& buttons,
                                                        const std::string& text) {
    return worker_.Ask(
        [kind, buttons, text](Questions& asked) { return asked.MessageBox(kind, buttons, text); });
}

ModalResult CommandWorker::WaitingQuestions::AskModifyBox(const std::string& question,
                                                          const InstanceReport& details) {
    return worker_.Ask(
        [question, details](Questions& asked) { return asked.AskModifyBox(question, details); });
}

ModalResult CommandWorker::WaitingQuestions::AskInUseBox(const std::string& label) {
    return worker_.Ask([label](Questions& asked) { return asked.AskInUseBox(label); });
}

} // namespace dw::ui
