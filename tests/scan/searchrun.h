#pragma once

// A scan run over a real temporary directory: patterns loaded from a small pattern file, the log
// and COPYFILE.BAT open, scripted questions and a recording display installed.

#include "log/outputslots.h"
#include "support/writefault.h"
#include "scan/krvseek.h"
#include "support/recordingdisplay.h"
#include "support/scriptedquestions.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace dw::testing {

// Bytes that no test pattern contains: a run of capital letters.
inline std::string Filler(std::size_t size) {
    std::string bytes(size, 'A');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>('A' + i % 26);
    }
    return bytes;
}

// data with bytes written over it at offset.
inline std::string With(std::string data, std::size_t offset, const std::string& bytes) {
    data.replace(offset, bytes.size(), bytes);
    return data;
}

class SearchRun : public ::testing::Test {
protected:
    void SetUp() override {
        seek.SetDisplay(&display);
        seek.SetQuestions(&questions);
        // Progress for every piece, so a script can stop the search at a chosen piece.
        seek.ProgressInterval = {};
        seek.Outputs.OpenOutput(LogSlot, LogPath());
        seek.Outputs.OpenOutput(CopyBatchSlot, dir / "COPYFILE.BAT");
    }
    void TearDown() override {
        seek.Outputs.CloseOutput(LogSlot);
        seek.Outputs.CloseOutput(CopyBatchSlot);
        testhooks::ClearWriteLimits();
        testhooks::ClearReadFaults();
    }

    // Lines of a pattern file, written with CR LF and loaded into the scan run.
    void LoadPatterns(const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& line : lines) {
            text += line + "\r\n";
        }
        WriteBytes(dir / "Pattern.KRV", text);
        seek.LoadPatterns(dir / "Pattern.KRV");
    }

    void SetFix(bool fix, bool askEach = false) {
        seek.Options.ModifyAll = fix;
        seek.Options.AskEach = askEach;
    }

    int Search(const std::string& path) { return seek.SearchFile(path, *ReadFileInfo(path)); }

    std::string LogPath() const { return dir / "KRVFind.Log"; }

    // The positions shown in the message area for the instances, in order.
    std::vector<std::int64_t> ShownPositions() const {
        std::vector<std::int64_t> positions;
        for (const auto& line : display.Messages) {
            // "%3d %s,%d" and "%3d %s,%4d Modified"
            const auto comma = line.rfind(',');
            const bool instanceLine =
                line.size() > 4 && line[3] == ' ' && line[2] >= '0' && line[2] <= '9';
            if (instanceLine && comma != std::string::npos) {
                std::istringstream in(line.substr(comma + 1));
                std::int64_t position = -1;
                if (in >> position) {
                    positions.push_back(position);
                }
            }
        }
        return positions;
    }

    TempDir dir;
    TKRVSeek seek;
    ScriptedQuestions questions;
    RecordingDisplay display;
};

// The three-byte SUB AX,1900 with its fix.
inline const std::vector<std::string> SubPatterns = {"@ 0", "2D 6C 07", "# SUB1900", "2D 6C 07",
                                                     "CD 81 90"};
inline const std::string SubBytes = "\x2D\x6C\x07";
inline const std::string SubFixed = "\xCD\x81\x90";

} // namespace dw::testing
