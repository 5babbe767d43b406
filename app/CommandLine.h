#pragma once
// The program's own command line: --help and --version. They are answered before the toolkit
// starts, so they need no display and touch no file and no instance lock. Every other argument
// is left to the toolkit or ignored.

#include <optional>
#include <ostream>

// Writes the help or the version to out when argv asks for one (the first of the two wins) and
// returns the exit status (1 when out could not take the text); nullopt means: start the program.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv, std::ostream& out);
