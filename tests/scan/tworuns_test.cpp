// Two runs in one process at the same time: each has its own display, questions, counters, output
// files and stop request, and neither sees anything of the other.

#include "commands/rundriver.h"
#include "scan/krvseek.h"
#include "support/recordingdisplay.h"
#include "support/scriptedquestions.h"
#include "support/tempdir.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace dw {
namespace {

using testing::ReadBytes;
using testing::RecordingDisplay;
using testing::ScriptedQuestions;
using testing::TempDir;
using testing::WriteBytes;

const std::string SubBytes = "\x2D\x6C\x07";

// A home with its pattern file and a tree of files, each with one instance at offset 100.
struct RunSetup {
    explicit RunSetup(int files) {
        WriteBytes(home / "Pattern.KRV",
                   "@ 0\r\n2D 6C 07\r\n# SUB1900\r\n2D 6C 07\r\nCD 81 90\r\n");
        for (int i = 0; i < files; ++i) {
            std::string bytes(3000, 'A');
            bytes.replace(100, SubBytes.size(), SubBytes);
            WriteBytes(tree / ("F" + std::to_string(100 + i) + ".EXE"), bytes);
        }
        options.HomeDir = home.Path();
        options.PatternFile = home / "Pattern.KRV";
        options.SearchPatternFile = options.PatternFile;
        options.LogFile = home / "KRVFind.Log";
        seek.ProgressInterval = {};
    }

    void Run() { RunCommand(ScanCommand::Search, seek, options, tree.Path(), {}); }

    bool MentionsTree(const TempDir& other) const {
        for (const std::string& line : display.Messages) {
            if (line.find(other.Path()) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    TempDir home;
    TempDir tree;
    RunOptions options;
    RecordingDisplay display;
    ScriptedQuestions questions;
    TKRVSeek seek{&display, &questions};
};

TEST(TwoRuns, NeitherSeesTheOthersMessagesCountersOrStop) {
    RunSetup whole(6);
    RunSetup stopped(6);
    std::atomic<bool> stopDone{false};
    // The whole run waits in its first file until the other has stopped, so both run at once
    // and a shared stop request would end it too.
    whole.questions.OnProcessMessages = [&stopDone](int call) {
        for (int wait = 0; call == 1 && !stopDone && wait < 5000; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    stopped.questions.OnProcessMessages = [&stopped, &stopDone](int) {
        if (stopped.seek.Tally.InstancesFound == 2) {
            stopped.seek.Stop(); // from the run's own thread, at its second file
            stopDone = true;
        }
    };

    std::thread first([&whole] { whole.Run(); });
    std::thread second([&stopped] { stopped.Run(); });
    first.join();
    second.join();

    EXPECT_TRUE(stopDone);
    EXPECT_FALSE(whole.seek.StopRequested());
    EXPECT_TRUE(stopped.seek.StopRequested());
    EXPECT_EQ(whole.seek.Tally.FilesSearched, 6);
    EXPECT_EQ(whole.seek.Tally.InstancesFound, 6);
    EXPECT_EQ(stopped.seek.Tally.FilesSearched, 2);
    EXPECT_EQ(stopped.seek.Tally.InstancesFound, 2);
    EXPECT_EQ(whole.display.Instances.size(), 6u);
    EXPECT_EQ(stopped.display.Instances.size(), 2u);
    EXPECT_EQ(whole.display.Messages.at(whole.display.Messages.size() - 2),
              "6 File(s) Searched 6 instance(s) found in 6 File(s)");
    EXPECT_EQ(stopped.display.Messages.at(stopped.display.Messages.size() - 2),
              "2 File(s) Searched 2 instance(s) found in 2 File(s)");
    EXPECT_FALSE(whole.MentionsTree(stopped.tree));
    EXPECT_FALSE(stopped.MentionsTree(whole.tree));
    // Each log holds its own run's records only.
    const std::string wholeLog = ReadBytes(whole.options.LogFile);
    const std::string stoppedLog = ReadBytes(stopped.options.LogFile);
    EXPECT_EQ(wholeLog.find(stopped.tree.Path()), std::string::npos);
    EXPECT_EQ(stoppedLog.find(whole.tree.Path()), std::string::npos);
    EXPECT_NE(wholeLog.find(whole.tree / "F105.EXE"), std::string::npos);
    EXPECT_EQ(stoppedLog.find(stopped.tree / "F102.EXE"), std::string::npos);
}

} // namespace
} // namespace dw
