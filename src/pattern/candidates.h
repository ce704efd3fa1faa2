#pragma once

// The same-length fixes of the idioms that Wide Search only reports: what a fix would write in
// place of the found bytes. A candidate is never safe by its bytes alone (the same bytes stand in
// right code); it is shown with the evidence of the code around it and written only where that
// evidence proves it, or where a person chose it.

#include <string>
#include <string_view>

namespace dw {

// The candidate for an instance's found bytes, as long as they are and keeping every byte it does
// not name; empty where the idiom has no fix that fits in place.
std::string CandidateFor(std::string_view found);

} // namespace dw
