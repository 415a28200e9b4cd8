#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "environment/dialogs.h"
#include "environment/program_values.h"

namespace kv {

inline constexpr int kFirstValidPg5 = 13;
inline constexpr int kLastValidPg5 = 29;

// What the interpretation needs from the platform (native paths).
struct CommandLineInput {
    // The program's folder as the platform reports it, without a trailing separator.
    std::string program_directory;
    std::string current_directory;
    // The program's arguments joined with single blanks.
    std::string process_command_line;
    // A settings file given alone, without "PG5=" and " -cmp", opens with PG5
    // version 0 instead of being refused: how a desktop opens a .kvcf file.
    bool settings_without_pg5 = false;
};

struct CommandLineResult {
    CommandKind kind = CommandKind::None;
    // The line asked for a batch compile (" -cmp" at its end), whether or not it
    // could run: with kind 0 the request was refused (bad or missing PG5
    // version, bad argument, unreadable KVConfig.ini).
    bool batch_requested = false;
    // " -cpt": the file to scramble (native); the process ends after scrambling.
    bool scramble = false;
    std::string scramble_path;
};

// The options a program answers by itself, before its arguments are joined into
// the command line. Only a whole argument is an option: "--help" or "-h",
// "--version"; any other argument beginning with "--" is an unknown option (a
// file whose name begins so is named with a folder, ./--name.kvcf). Single-dash
// arguments (" -cmp", " -cpt") belong to the command line.
enum class ProgramOption { None, Help, Version, Unknown };
struct ProgramOptionRequest {
    ProgramOption option = ProgramOption::None;
    std::string argument;  // the argument that asked for it
};
// The first option among the arguments (without the program itself).
ProgramOptionRequest FindProgramOption(const std::vector<std::string>& arguments);

// The program's arguments (without the program itself) joined with single blanks;
// an argument holding blanks stays whole.
std::string JoinArguments(const std::vector<std::string>& arguments);
std::string JoinArguments(int argc, const char* const* argv);

// Interprets the command line, replaced by the Command key of KVConfig.ini beside
// the program when that holds one. Sets kvconfig_ini_path, command_line (the
// interpreted argument, native), batch, pg5_version, pg5_version_text and, by
// kind, workbook_extension or project_directory and project_name. Messages go
// through `dialogs`.
CommandLineResult InterpretCommandLine(ProgramValues& values, const CommandLineInput& input,
                                       Dialogs& dialogs);

}  // namespace kv
