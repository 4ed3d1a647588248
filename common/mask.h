#pragma once
#include <string>

// The one wildcard matcher of both programs: "*" any run, "?" one character,
// ASCII letters folded when ignoreCase is set. Follows the historical rules
// exactly, quirks included (see the tests).
bool MatchMask(bool ignoreCase, const std::string &mask, const std::string &name);

// The matcher for find patterns ("*.*", "*.txt", a plain name): the
// platform wildcard, where "*.*" matches every name, also one without a dot.
// A pattern without "*" and "?" matches only the identical name, and a
// name containing "*" or "?" is matched as itself when given literally.
// Letter case counts, as it does in the file system.
bool MatchFindSpec(const std::string &spec, const std::string &name);
