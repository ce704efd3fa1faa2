/*
 * Turns the engine's gauge and latest status text into a line of progress figures. NoteStatus
 * moves the phase along and marks when the search began; Figures only reads that state, so it
 * depends on NoteStatus having been called as the run went on. Reset comes before each command.
 */
#include "ui/progressmeter.h"

#include <QRegularExpression>
#include <algorithm>

namespace dw::ui {

namespace {

constexpr std::int64_t KB = 1024;
constexpr std::int64_t MB = KB * 1024;
constexpr std::int64_t GB = MB * 1024;

// The walk names each file it hands to the search with this status text.
bool NamesNextFile(const std::string& status) {
    return status.starts_with("File \"");
}

// The search loop's "File %s %d / %d, %d%% finished": the read position within the file.
std::int64_t PositionInFile(const std::string& status) {
    // Only the tail of the text is matched, so spaces in the file name do no harm: "File A B.EXE
    // 4096 / 8192, 50% finished" gives 4096. Any other text gives 0.
    static const QRegularExpression position(QStringLiteral(" (\\d+) / \\d+, \\d+% finished$"));
    const QRegularExpressionMatch match = position.match(QString::fromStdString(status));
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

} // namespace

QString SizeText(std::int64_t bytes) {
    if (bytes < MB) {
        // Rounds up, so a single byte shows as 1 KB and only 0 shows as 0 KB.
        return QStringLiteral("%1 KB").arg((bytes + KB - 1) / KB);
    }
    if (bytes < GB) {
        return QStringLiteral("%1 MB").arg(static_cast<double>(bytes) / MB, 0, 'f', 1);
    }
    return QStringLiteral("%1 GB").arg(static_cast<double>(bytes) / GB, 0, 'f', 2);
}

QString DurationText(std::int64_t seconds) {
    if (seconds < 60) {
        return QStringLiteral("%1 s").arg(seconds);
    }
    if (seconds < 3600) {
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    }
    // Leftover seconds are dropped: 7199 gives 1 h 59 min.
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

// Without this, an Undo after a search would stay in the Searching phase, since a total of 0
// changes nothing in Follow.
void ProgressMeter::Reset() {
    phase_ = Phase::Unknown;
    searchStartMs_ = 0;
}

// The start time is taken only on entering Searching, so the time spent counting does not lower
// the rate.
void ProgressMeter::Follow(const Gauge& gauge, std::int64_t elapsedMs) {
    if (gauge.TotalKb < 0) {
        phase_ = Phase::Counting;
    } else if (gauge.TotalKb > 0 && phase_ != Phase::Searching) {
        phase_ = Phase::Searching; // the search walk has its total now
        searchStartMs_ = elapsedMs;
    }
}

void ProgressMeter::NoteStatus(const Gauge& gauge, std::int64_t elapsedMs) {
    Follow(gauge, elapsedMs);
}

QString ProgressMeter::Figures(const std::string& latestStatus, const Gauge& gauge,
                               std::int64_t elapsedMs, bool working) const {
    switch (phase_) {
    case Phase::Unknown: // a walk without a count (Undo): how far it got
        return gauge.FilesStarted > 0 ? QStringLiteral("%1 file(s)").arg(gauge.FilesStarted)
                                      : QString();
    case Phase::Counting:
        return QStringLiteral("%1 file(s) counted").arg(gauge.CountedFiles);
    case Phase::Searching:
        break;
    }
    const std::int64_t total = std::max<std::int64_t>(gauge.TotalKb, 0) * KB;
    std::int64_t done = gauge.DoneKb * KB;
    // A text that names the next file holds no read position, and its file name must not be taken
    // for one.
    if (!NamesNextFile(latestStatus)) {
        done += PositionInFile(latestStatus);
    }
    // Keeps the amount done from passing the total, and the time left from going negative.
    done = std::min(done, total);
    QStringList parts{
        QStringLiteral("%1 of %2 files").arg(gauge.FilesStarted).arg(gauge.CountedFiles),
        SizeText(done) + QStringLiteral(" of ") + SizeText(total)};
    const std::int64_t ms = elapsedMs - searchStartMs_;
    // Very short times give wild rates, and done > 0 keeps the division below from dividing by
    // zero. With 2 MB of 10 MB done after 4000 ms, the rate is 512 KB/s and 16 s are left.
    if (working && ms >= 500 && done > 0) {
        const double perSecond = static_cast<double>(done) * 1000.0 / static_cast<double>(ms);
        parts.append(SizeText(static_cast<std::int64_t>(perSecond)) + QStringLiteral("/s"));
        const auto left = static_cast<std::int64_t>(static_cast<double>(total - done) / perSecond);
        parts.append(DurationText(left) + QStringLiteral(" left"));
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace dw::ui
