#pragma once
// The save inspector: `tavrin prefs list` and `tavrin prefs get KEY` read the settings store of
// the data folder in eng::Paths and show each entry with its type and value, and for each
// protected key whether its integrity tag checks.
#include <ostream>
#include <string>
#include <vector>

namespace tav {

// `args` are the words after "prefs" (a leading "prefs" is skipped): {"list"} or {"get", KEY}.
// Answers 0 when done, 1 when the store or the key is not there, 2 for a bad command; the
// message says which.
int RunPrefsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tav
