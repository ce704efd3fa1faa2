#pragma once

// Reads a text file on a thread of its own and gives its lines to the window thread in pieces,
// one piece per turn of the window's event loop, so that a log of a hundred megabytes neither
// freezes the window nor floods its event queue. The reader runs at most a few pieces ahead.

#include "platform/textfile.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace dw::ui {

class LogLoader : public QObject {
public:
    // lines: the next lines, joined by '\n', in the file's order. done: once, after the last
    // piece, with the error that ended the reading early (or none). Both run on the window
    // thread; done may destroy the loader only through deleteLater.
    using Lines = std::function<void(const QString& lines)>;
    using Done = std::function<void(std::exception_ptr error)>;

    // reader must be open; the reading starts at once.
    LogLoader(std::unique_ptr<TextReader> reader, Lines lines, Done done);
    // Stops the reading and waits for the thread; what was not given yet is dropped.
    ~LogLoader() override;
    LogLoader(const LogLoader&) = delete;
    LogLoader& operator=(const LogLoader&) = delete;

    bool Loading() const { return !doneCalled_; }

private:
    void Read(TextReader& reader);
    bool Hand(QString piece); // false once the loader is being destroyed
    void GiveNext();

    Lines lines_;
    Done done_;
    QTimer pump_; // gives one piece per expiry; runs only while pieces wait

    std::mutex mutex_;
    std::condition_variable roomFreed_;
    std::deque<QString> ready_;
    bool readEnded_ = false;
    std::exception_ptr error_;
    bool stopping_ = false;
    bool doneCalled_ = false;

    std::thread thread_;
};

} // namespace dw::ui
