#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "environment/atomic_file.h"
#include "environment/dialogs.h"

namespace kv {

// Application files are stored scrambled line by line with a key table built from
// one keyword. Line n of a file starts at key position n modulo the key length;
// each character uses the current position and advances it, wrapping to 0.

inline constexpr std::string_view kScramblingKeyword = "Mgl_MizwmpsmfqIkvztsh-2";
inline constexpr std::size_t kMinKeywordLength = 3;
inline constexpr std::size_t kMaxKeywordLength = 24;

struct ScramblingKey {
    std::array<std::int16_t, 25> table{};  // character codes of the keyword
    int last_index = -1;                   // keyword length - 1; -1 while unbuilt

    bool Built() const { return last_index >= 0; }
};

// Builds `key` from `keyword`. A keyword of a length outside 3..24 shows "Keyword
// lenght error" and leaves the key unbuilt; a character above code 127 shows
// "Keyword char error" and stops there (the table holds the characters up to it).
// Both messages: warning icon, title "TARVEL Configurator ". True when built whole.
bool PrepareScramblingKey(std::string_view keyword, ScramblingKey& key, Dialogs& dialogs);
// Start-up check of the program's own keyword.
bool PrepareScramblingKey(Dialogs& dialogs);
// The key of the program's keyword.
const ScramblingKey& ProgramScramblingKey();

// One line, with its position in the file (counted from 0, every line counted).
// Scrambling turns a character of code 128 or more into key + 127 (its code is
// lost); unscrambling drops a character that would fall below code 0. With an
// unbuilt key both return the line unchanged.
std::string ScrambleLine(std::string_view line, long long line_number,
                         const ScramblingKey& key = ProgramScramblingKey());
std::string UnscrambleLine(std::string_view line, long long line_number,
                           const ScramblingKey& key = ProgramScramblingKey());

// Where the scrambled form of `input_path` goes: the extension of the file name
// replaced by ".ravo", or ".ravo" appended when the file name has none.
std::string ScrambledFilePath(const std::string& input_path);

// Writes the scrambled form of a plain application file (native path) beside it,
// lines ended by CR LF, and reports the result: "Cryptage successful !" CR path
// (information), the fault description when the files cannot be opened, or
// "Cryptage error !" (warning) when converting or writing fails. An earlier
// output file is only replaced by a complete one. Title "TARVEL Configurator ".
// `ops`: the file-system calls of the write (tests make them fail).
bool ScrambleApplicationFile(const std::string& path, Dialogs& dialogs,
                             FileSystemOps& ops = DefaultFileSystemOps());
bool ScrambleApplicationFile(const std::string& path, const ScramblingKey& key, Dialogs& dialogs,
                             FileSystemOps& ops = DefaultFileSystemOps());

}  // namespace kv
