#include "cli/interrupts.h"

#include <csignal>

namespace dw::cli {

namespace {

volatile std::sig_atomic_t firstSignal = 0;
volatile std::sig_atomic_t signalsSeen = 0;

// Ctrl+C, and the end of a terminal session or a polite kill, which must not cut a run off between
// clearing a file's read-only attribute and restoring it.
constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnStopSignal(int signalNumber) {
    if (firstSignal == 0) {
        firstSignal = signalNumber;
    }
    signalsSeen = signalsSeen + 1;
    if (signalsSeen >= 2) {
        std::signal(signalNumber, SIG_DFL); // a run that does not end now is ended by the next
    }
}

} // namespace

void Interrupts::Catch() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a waiting read returns
    for (const int signalNumber : StopSignals) {
        sigaction(signalNumber, &action, nullptr);
    }
}

void Interrupts::Forget() {
    firstSignal = 0;
    signalsSeen = 0;
}

int Interrupts::Signal() {
    return firstSignal;
}

bool Interrupts::StopAsked() {
    return signalsSeen >= 1;
}

bool Interrupts::EndAsked() {
    return signalsSeen >= 2;
}

void Interrupts::OutputLost() {
    if (firstSignal == 0) {
        firstSignal = SIGPIPE;
    }
    if (signalsSeen < 2) {
        signalsSeen = 2;
    }
}

} // namespace dw::cli
