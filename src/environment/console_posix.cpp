/*
 * On POSIX, arguments are taken from argv as they are, and console text passes through unchanged
 * as UTF-8.
 */
#include "environment/console.h"

namespace kv {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

std::string ConsoleBytes(std::FILE*, std::string_view utf8) {
    return std::string(utf8);
}

}  // namespace kv
