#pragma once

// The figures beside the status line while a command runs: files done of files counted, bytes
// done of the total in KB, MB or GB, the rate and the time left. Worked out from what the engine
// shows anyway: its latest status text, the gauge's total and done amounts (kilobytes), the count
// of the counting walk and the number of files whose search began. The status texts of a run on
// another thread arrive thinned out, so nothing here counts them.

#include <QString>
#include <cstdint>
#include <string>

namespace dw::ui {

// 1 KB up to a megabyte, MB with one decimal up to a gigabyte, GB with two decimals beyond.
QString SizeText(std::int64_t bytes);
// "45 s", "2 min 10 s", "3 h 5 min".
QString DurationText(std::int64_t seconds);

class ProgressMeter {
public:
    struct Gauge {
        std::int64_t TotalKb = 0; // negative while the files are counted
        std::int64_t DoneKb = 0;  // kilobytes of the files finished
        std::int32_t CountedFiles = 0;
        std::int32_t FilesStarted = 0; // files whose search (or Undo) began
    };

    // A command starts.
    void Reset();
    // A status text came; cheap. Only the phase of the run is followed here.
    void NoteStatus(const Gauge& gauge, std::int64_t elapsedMs);
    // The figures for the latest status; empty before there is anything to say. Without working
    // (a question waits, a stop winds down) there is no rate and no time left.
    QString Figures(const std::string& latestStatus, const Gauge& gauge, std::int64_t elapsedMs,
                    bool working = true) const;

private:
    enum class Phase { Unknown, Counting, Searching };
    void Follow(const Gauge& gauge, std::int64_t elapsedMs);

    Phase phase_ = Phase::Unknown;
    std::int64_t searchStartMs_ = 0;
};

} // namespace dw::ui
