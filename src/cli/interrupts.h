#pragma once

// Signals and a lost standard output, as the companion's run sees them. The first SIGINT,
// SIGTERM or SIGHUP asks for a stop: the file in work is finished and the summary written. A
// second one, a signal that comes while a question waits, or a standard output that can no
// longer be written, ends the run at the engine's next look (the file in work is restored and
// closed on the way out). A third signal ends the program at once.

namespace dw::cli {

class Interrupts {
public:
    // Installs the handlers. Reads are not restarted after them, so a question waiting for a
    // line sees the signal at once.
    static void Catch();
    // Back to nothing seen; the handlers stay.
    static void Forget();

    // The first signal seen (SIGPIPE for a lost standard output); 0: none.
    static int Signal();
    static bool StopAsked(); // a stop, or more
    static bool EndAsked();  // the run must end now

    // Standard output cannot be written any more: as a second signal, SIGPIPE.
    static void OutputLost();
};

} // namespace dw::cli
