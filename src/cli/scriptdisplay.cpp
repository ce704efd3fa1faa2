/*
 * Writes reports as one-line records for scripts, and thins out the message-area lines for people
 * who want results alone. ScriptDisplay ignores messages and works from the reports: the format
 * decides whether a path or a full record goes through Write, which clears the progress line
 * first. ResultLines works from the messages instead, dropping lines by their place after a
 * clearing or by their shape and forwarding the rest.
 */
#include "cli/scriptdisplay.h"

#include <string_view>
#include <unistd.h>

namespace dw::cli {

namespace {

// A line break inside a field would end the record early.
std::string OneLine(std::string text) {
    // Each break becomes one blank, so the length stays the same; colons are left as they are.
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

// Whether line has shape whole: '#' stands for a run of digits, '~' for a run of other than
// blanks, '_' for a run of blanks, every other character for itself.
bool HasShape(std::string_view line, std::string_view shape) {
    // Walks the line once and never goes back, each run taking all it can. In "Count 12
    // file(s),3.5 MB are scanning" the '#' takes "12" and the '~' takes "3.5", stopping at the
    // blank that the shape names next.
    std::size_t at = 0;
    for (const char want : shape) {
        const auto run = [&](auto&& belongs) {
            const std::size_t start = at;
            while (at < line.size() && belongs(line[at])) {
                ++at;
            }
            // An empty run is no match: each of the three signs needs at least one character.
            return at > start;
        };
        bool ok = false;
        switch (want) {
        case '#':
            ok = run([](char c) { return c >= '0' && c <= '9'; });
            break;
        case '~':
            ok = run([](char c) { return c != ' '; });
            break;
        case '_':
            ok = run([](char c) { return c == ' '; });
            break;
        default:
            ok = at < line.size() && line[at++] == want;
            break;
        }
        if (!ok) {
            return false;
        }
    }
    return at == line.size();
}

// The count and summary lines of a scan and of Undo, as the engine writes them.
bool IsSummaryLine(std::string_view line) {
    // These have to follow the engine's wording exactly; a line worded otherwise passes as a
    // result.
    static constexpr std::string_view Shapes[] = {
        "Count # file(s),~ MB are scanning",
        "There is # Modified Record(s)",
        "# File(s) Searched # instance(s) found in # File(s)",
        "_# instance(s) modified in # File(s)",
        "# File(s) searched # instance(s) undo in # File(s)",
        "No one file need to be undo fix",
    };
    for (const std::string_view shape : Shapes) {
        if (HasShape(line, shape)) {
            return true;
        }
    }
    return false;
}

} // namespace

void ScriptDisplay::Write(const std::string& line) {
    progress_.EraseProgress();
    out_.WriteLine(line);
}

void ScriptDisplay::FileOnce(const std::string& path) {
    // anyFile_ tells "no file yet" from a first path that happens to be empty.
    if (anyFile_ && path == lastFile_) {
        return;
    }
    anyFile_ = true;
    lastFile_ = path;
    Write(path);
}

void ScriptDisplay::ReportInstance(const InstanceReport& report) {
    if (format_ == OutputFormat::FilesWithMatches) {
        FileOnce(report.Path);
        return;
    }
    Write(report.Path + ":" + std::to_string(report.MatchOffset) + ":" + OneLine(report.MatchName) +
          ":" + OneLine(report.MatchComment));
}

void ScriptDisplay::ReportRestore(const RestoreReport& report) {
    if (format_ == OutputFormat::FilesWithMatches) {
        // A record that was not restored does not put its file on the list.
        if (report.Restored) {
            FileOnce(report.Path);
        }
        return;
    }
    Write(report.Path + ":" + std::to_string(report.Position) + ":" +
          (report.Restored ? "restored" : "not-restored") + ":" + OneLine(report.Reason));
}

void ScriptDisplay::ReportSkip(const std::string& line) {
    progress_.EraseProgress();
    WriteFully(STDERR_FILENO, "datewise-cli: " + line + "\n");
}

void ResultLines::ClearMessageArea() {
    lineOfBlock_ = 0;
    shown_.ClearMessageArea();
}

void ResultLines::AppendMessage(const std::string& line) {
    ++lineOfBlock_;
    // The first line after each clearing goes whatever it says; later ones go only when their
    // shape is known.
    if (lineOfBlock_ == 1 || IsSummaryLine(line)) {
        return;
    }
    shown_.AppendMessage(line);
}

} // namespace dw::cli
