// Several threads whose first decodes come at once decode as one thread does. The decoder's first
// detailed decode in a process sets up a table that every later one reads, so each try is a
// fresh process: a child that nothing decoded in before. This file holds no other test.

#include "exe/disassembler.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace dw::exe {
namespace {

// Instructions with registers the encoding implies (AX of ADD AX,imm; AL and DX of IN AL,DX),
// as the date code's own are.
std::string Code() {
    static const char* const pieces[] = {"\x05\x6c\x07", "\x2d\x6c\x07", "\x3d\x63\x00",
                                         "\xe4\x10",     "\xd4\x0a",     "\xcd\x21"};
    std::string code;
    for (int i = 0; i < 40; ++i) {
        for (const char* piece : pieces) {
            code.append(piece,
                        piece[0] == '\xe4' || piece[0] == '\xd4' || piece[0] == '\xcd' ? 2 : 3);
        }
        code += "\xec\x98\x99\xaa\x50\x1e";
    }
    return code;
}

std::string Shown(const std::vector<DetailedInstruction>& code) {
    std::string text;
    for (const DetailedInstruction& i : code) {
        text += i.Mnemonic;
        for (const Operand& op : i.Operands) {
            text += ' ';
            text += op.Reg;
            text += op.Base;
        }
        text += ';';
    }
    return text;
}

// In the child: 0 where every thread decoded what one thread decodes afterwards.
int DecodeAtOnce() {
    const std::string code = Code();
    constexpr int Threads = 16;
    std::atomic<bool> go{false};
    std::vector<std::string> shown(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) {
            }
            const Disassembler decoder;
            shown[static_cast<std::size_t>(t)] = Shown(decoder.DecodeDetailed(code));
        });
    }
    go = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    const std::string alone = Shown(Disassembler().DecodeDetailed(code));
    for (const std::string& s : shown) {
        if (s != alone) {
            return 1;
        }
    }
    return 0;
}

TEST(FirstDecode, ThreadsThatStartAtOnceDecodeAsOneThreadDoes) {
    int differed = 0;
    for (int run = 0; run < 40; ++run) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::_exit(DecodeAtOnce());
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        differed += WEXITSTATUS(status);
    }
    EXPECT_EQ(differed, 0) << "runs in which a thread decoded other operands";
}

} // namespace
} // namespace dw::exe
