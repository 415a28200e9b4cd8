/*
 * Gives the Linux side of the path functions: separators become "/", a leading separator of either
 * kind makes a path full, and file checks call stat on the native form. The program's location
 * comes from /proc/self/exe, with the current directory or a fixed name when that link cannot be
 * read.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <vector>

#include "environment/paths.h"

namespace kv {

std::string NativePath(std::string_view path) {
    std::string out(path);
    for (char& c : out) {
        if (c == '\\')
            c = '/';
    }
    return out;
}

bool IsFullPath(std::string_view path) {
    return !path.empty() && IsSeparator(path.front());
}

std::string CurrentDirectory() {
    std::vector<char> buf(PATH_MAX + 1);
    // When getcwd fails, for instance on a path longer than the buffer, "." is returned instead.
    if (getcwd(buf.data(), buf.size()) == nullptr)
        return ".";
    return std::string(buf.data());
}

std::string ProgramDirectory() {
    std::vector<char> buf(PATH_MAX + 1);
    // readlink writes no terminating NUL, so the length n bounds the view; one byte of the buffer
    // is left spare.
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return CurrentDirectory();
    return DirectoryOf(std::string_view(buf.data(), static_cast<std::size_t>(n)));
}

std::string ProgramFileName() {
    std::vector<char> buf(PATH_MAX + 1);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return "kvconfig";
    return FileNameOf(std::string_view(buf.data(), static_cast<std::size_t>(n)));
}

bool FileExists(const std::string& path) {
    struct stat st;
    // stat follows symbolic links; only a regular file counts, so a folder gives false.
    return stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileWritable(const std::string& path) {
    // AT_EACCESS makes the check use the effective user and group IDs.
    return FileExists(path) && faccessat(AT_FDCWD, NativePath(path).c_str(), W_OK, AT_EACCESS) == 0;
}

bool DirectoryExists(const std::string& path) {
    struct stat st;
    return stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace kv
