/*
 * Completes one known log-file error with the file's name and a reason found by trying the file
 * again at that moment.
 */
#include "ui/errordetail.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <cerrno>
#include <cstring>

namespace dw::ui {

std::string WriteFailureReason(const std::string& path) {
    QFile file(QString::fromStdString(path));
    // Append mode leaves existing contents alone, though it creates a missing file.
    if (!file.open(QIODevice::Append)) {
        return file.errorString().toStdString();
    }
    file.close();
    const QStorageInfo volume(QFileInfo(file).absolutePath());
    // A file on a full disk can still open, so free space is checked separately.
    if (volume.isValid() && volume.bytesAvailable() == 0) {
        return std::strerror(ENOSPC);
    }
    return {};
}

std::string ExplainedError(const std::string& message, const std::string& logFile) {
    if (message != "Log File  Write Error") {
        return message;
    }
    std::string explained = "Log File " + logFile + " Write Error";
    if (const std::string reason = WriteFailureReason(logFile); !reason.empty()) {
        explained += " (" + reason + ")";
    }
    return explained;
}

} // namespace dw::ui
