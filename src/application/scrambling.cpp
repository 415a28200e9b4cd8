/*
 * Scrambles an application file line by line with a keyword table. Each byte is shifted by a table
 * entry. The entry starts at a position given by the line number and cycles through the keyword,
 * and UnscrambleLine subtracts the same entries. ScrambleApplicationFile opens the input with
 * LineReader and checks the output path. It then scrambles each line with its zero-based number,
 * joins the lines with CR LF, and writes the result to the ".ravo" path beside the input. Errors
 * and success are reported through Dialogs.
 */
#include "application/scrambling.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "application/line_reader.h"
#include "environment/atomic_file.h"
#include "environment/fault.h"
#include "environment/paths.h"

namespace kv {

namespace {

constexpr const char* kTitle = "TARVEL Configurator ";
constexpr int kFileAlreadyOpen = 55;

int StartPosition(long long line_number, const ScramblingKey& key) {
    long long length = key.last_index + 1;
    long long k = line_number % length;
    if (k < 0)
        k += length;
    return static_cast<int>(k);
}

// Wraps to the first entry after last_index.
int Advance(int k, const ScramblingKey& key) {
    return k == key.last_index ? 0 : k + 1;
}

// The output must be creatable in its folder, and must not be the input itself
// (writing it would destroy what is being read).
void CheckOutput(const std::string& input, const std::string& output) {
#if defined(_WIN32)
    // No inode numbers here: the system says whether two paths are one file.
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path out_path = ToSystemPath(output);
    const fs::file_status out_status = fs::status(out_path, ec);
    if (fs::exists(out_status)) {
        if (fs::equivalent(ToSystemPath(input), out_path, ec))
            throw Fault(kFileAlreadyOpen, "File already open");
        if (!fs::is_regular_file(out_status))
            fault::Raise(fault::kPathFileAccess);
    }
    std::string folder = DirectoryOf(NativePath(output));
    if (folder.empty())
        folder = ".";
    if (!DirectoryExists(folder))
        fault::Raise(fault::kPathNotFound);
#else
    struct stat in_st;
    struct stat out_st;
    const std::string in_native = NativePath(input);
    const std::string out_native = NativePath(output);
    // Only an existing output is compared. If it has the same device and inode as the input, it is
    // the input itself, and an existing folder or other non-regular file is refused.
    if (::stat(out_native.c_str(), &out_st) == 0) {
        if (::stat(in_native.c_str(), &in_st) == 0 && in_st.st_dev == out_st.st_dev &&
            in_st.st_ino == out_st.st_ino) {
            throw Fault(kFileAlreadyOpen, "File already open");
        }
        if (!S_ISREG(out_st.st_mode))
            fault::Raise(fault::kPathFileAccess);
    }
    std::string folder = DirectoryOf(out_native);
    // An output directly under the root has no folder text but a separator at 0, so the root is
    // checked.
    if (folder.empty() && LastSeparator(out_native) == 0)
        folder = "/";
    // A bare file name is created in the current folder.
    if (folder.empty())
        folder = ".";
    struct stat dir_st;
    if (::stat(folder.c_str(), &dir_st) != 0 || !S_ISDIR(dir_st.st_mode)) {
        fault::Raise(fault::kPathNotFound);
    }
    // Creating a file needs write and search permission on the folder.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        fault::Raise(fault::kPermissionDenied);
#endif
}

}  // namespace

bool PrepareScramblingKey(std::string_view keyword, ScramblingKey& key, Dialogs& dialogs) {
    // Reset first, so a rejected keyword never leaves the previous key in place.
    key = ScramblingKey{};
    if (keyword.size() < kMinKeywordLength || keyword.size() > kMaxKeywordLength) {
        dialogs.Message("Keyword lenght error", Icon::Exclamation, kTitle);
        return false;
    }
    key.last_index = static_cast<int>(keyword.size()) - 1;
    // Characters are stored and checked in order. The first above 127 stops with a message and
    // leaves the table filled up to that character.
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        int code = static_cast<unsigned char>(keyword[i]);
        key.table[i] = static_cast<std::int16_t>(code);
        if (code > 127) {
            dialogs.Message("Keyword char error", Icon::Exclamation, kTitle);
            return false;
        }
    }
    return true;
}

// Only validates the program keyword, showing the same messages. The key built here is discarded.
bool PrepareScramblingKey(Dialogs& dialogs) {
    ScramblingKey key;
    return PrepareScramblingKey(kScramblingKeyword, key, dialogs);
}

const ScramblingKey& ProgramScramblingKey() {
    // Built once on first use from the program keyword, without the length and character checks.
    static const ScramblingKey key = [] {
        ScramblingKey k;
        k.last_index = static_cast<int>(kScramblingKeyword.size()) - 1;
        for (std::size_t i = 0; i < kScramblingKeyword.size(); ++i) {
            k.table[i] =
                static_cast<std::int16_t>(static_cast<unsigned char>(kScramblingKeyword[i]));
        }
        return k;
    }();
    return key;
}

std::string ScrambleLine(std::string_view line, long long line_number, const ScramblingKey& key) {
    if (!key.Built())
        return std::string(line);
    std::string out;
    out.reserve(line.size());
    int k = StartPosition(line_number, key);
    for (char ch : line) {
        int c = static_cast<unsigned char>(ch);
        // A byte below 128 is shifted by the table entry, e.g. 'A' (65) with entry 10 gives 75. A
        // byte of 128 or more is replaced by the entry plus 127, and the sum keeps its low 8 bits.
        int code = c < 128 ? c + key.table[k] : key.table[k] + 127;
        out.push_back(static_cast<char>(static_cast<unsigned char>(code & 0xFF)));
        k = Advance(k, key);
    }
    return out;
}

std::string UnscrambleLine(std::string_view line, long long line_number, const ScramblingKey& key) {
    if (!key.Built())
        return std::string(line);
    std::string out;
    out.reserve(line.size());
    int k = StartPosition(line_number, key);
    for (char ch : line) {
        // A byte smaller than its table entry yields no output byte, but the position still
        // advances.
        int code = static_cast<unsigned char>(ch) - key.table[k];
        if (code >= 0)
            out.push_back(static_cast<char>(static_cast<unsigned char>(code)));
        k = Advance(k, key);
    }
    return out;
}

// Examples: "plant.txt" gives "plant.ravo", and "dir.v1/plant" gives "dir.v1/plant.ravo".
std::string ScrambledFilePath(const std::string& input_path) {
    // Only a "." in the file name counts: one in a folder name is no extension.
    std::size_t dot = input_path.find_last_of('.');
    std::size_t sep = LastSeparator(input_path);
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) {
        return input_path + ".ravo";
    }
    return input_path.substr(0, dot) + ".ravo";
}

bool ScrambleApplicationFile(const std::string& path, Dialogs& dialogs, FileSystemOps& ops) {
    return ScrambleApplicationFile(path, ProgramScramblingKey(), dialogs, ops);
}

// Faults from opening the input or checking the output show their own description and return
// before anything is written. Any later fault shows one fixed message instead.
bool ScrambleApplicationFile(const std::string& path, const ScramblingKey& key, Dialogs& dialogs,
                             FileSystemOps& ops) {
    const std::string output = ScrambledFilePath(path);
    LineReader reader;
    try {
        int number = 0;
        // An open failure is raised with its number, so it reaches the same handler as a fault
        // from CheckOutput.
        if (!reader.Open(path, &number))
            fault::Raise(number);
        CheckOutput(path, output);
    } catch (const Fault& f) {
        dialogs.Message(f.description(), Icon::Exclamation, kTitle);
        return false;
    }
    try {
        std::string bytes;
        std::string line;
        long long line_number = 0;
        // Every line, the last included, ends with CR LF in the output, whatever break it had in
        // the input.
        while (reader.Next(line)) {
            bytes += ScrambleLine(line, line_number, key);
            bytes += "\r\n";
            ++line_number;
        }
        reader.Close();
        // The whole output is built in memory and passed to WriteFileAtomically in one call, after
        // the input has been closed.
        if (!WriteFileAtomically(output, bytes, nullptr, ops))
            fault::Raise(fault::kPathFileAccess);
    } catch (const Fault&) {
        reader.Close();
        dialogs.Message("Cryptage error !", Icon::Exclamation, kTitle);
        return false;
    }
    // The success message names the output path.
    dialogs.Message("Cryptage successful !\r" + PathToText(output), Icon::Information, kTitle);
    return true;
}

}  // namespace kv
