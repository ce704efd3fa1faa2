#pragma once

// How a scan treats what it finds: report only, ask for each instance, or rewrite all, and which
// files it reads. The answers "Yes All" and "No All" change them while the run goes on.

namespace dw {

struct ScanOptions {
    bool ModifyAll = false;
    bool AskEach = false;
    bool DeclinedAll = false; // "No All" was answered: nothing more is asked or changed
    bool BackupFiles = false;
    bool OfferUnproven = false; // a Fix also asks about candidates the code does not prove
    bool AllFiles = false;      // search every file, not only those with a program extension
};

} // namespace dw
