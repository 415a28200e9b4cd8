#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The program's arguments after its name, as UTF-8. On Windows they are taken
// from the wide command line, so that any path arrives whole.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// UTF-8 text made into the bytes `stream` should get. On Linux the text as it
// is; on Windows a console gets its output code page, and a file or pipe (PG5
// reading the log) Windows-1252, a character it lacks becoming "?".
std::string ConsoleBytes(std::FILE* stream, std::string_view utf8);

}  // namespace kv
