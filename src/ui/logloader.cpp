#include "ui/logloader.h"

#include <cstddef>
#include <string>
#include <utility>

namespace dw::ui {

namespace {

// A piece small enough that showing it is one short step of the window thread.
constexpr std::size_t LinesPerPiece = 2048;
constexpr std::size_t BytesPerPiece = 256 * 1024;
// How far the reader may run ahead of what the window has shown: memory stays bounded.
constexpr std::size_t PiecesAhead = 4;

} // namespace

LogLoader::LogLoader(std::unique_ptr<TextReader> reader, Lines lines, Done done)
    : lines_(std::move(lines)), done_(std::move(done)) {
    pump_.setInterval(0);
    connect(&pump_, &QTimer::timeout, this, &LogLoader::GiveNext);
    thread_ = std::thread([this, reader = std::move(reader)] { Read(*reader); });
}

LogLoader::~LogLoader() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    roomFreed_.notify_one();
    thread_.join();
    // A wake-up the reader queued after this is dropped with this object.
}

void LogLoader::Read(TextReader& reader) {
    std::exception_ptr error;
    try {
        std::string piece;
        std::size_t count = 0;
        while (!reader.AtEnd()) {
            if (count > 0) {
                piece += '\n';
            }
            piece += reader.ReadLine();
            if (++count == LinesPerPiece || piece.size() >= BytesPerPiece) {
                if (!Hand(QString::fromStdString(piece))) {
                    return;
                }
                piece.clear();
                count = 0;
            }
        }
        if (count > 0 && !Hand(QString::fromStdString(piece))) {
            return;
        }
    } catch (...) {
        error = std::current_exception();
    }
    const std::lock_guard lock(mutex_);
    readEnded_ = true;
    error_ = error;
    QMetaObject::invokeMethod(&pump_, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

bool LogLoader::Hand(QString piece) {
    std::unique_lock lock(mutex_);
    roomFreed_.wait(lock, [this] { return stopping_ || ready_.size() < PiecesAhead; });
    if (stopping_) {
        return false;
    }
    const bool wasEmpty = ready_.empty();
    ready_.push_back(std::move(piece));
    if (wasEmpty) {
        // The pump stops when nothing waits; this starts it again.
        QMetaObject::invokeMethod(&pump_, qOverload<>(&QTimer::start), Qt::QueuedConnection);
    }
    return true;
}

void LogLoader::GiveNext() {
    QString piece;
    bool ended = false;
    std::exception_ptr error;
    {
        const std::lock_guard lock(mutex_);
        if (!ready_.empty()) {
            piece = std::move(ready_.front());
            ready_.pop_front();
        } else if (readEnded_) {
            ended = true;
            error = error_;
        } else {
            pump_.stop(); // the reader wakes it with its next piece
            return;
        }
    }
    if (ended) {
        pump_.stop();
        if (!doneCalled_) {
            doneCalled_ = true;
            done_(error);
        }
        return;
    }
    roomFreed_.notify_one();
    lines_(piece);
}

} // namespace dw::ui
