#include "environment/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <vector>

#include "environment/text.h"

namespace kv {

std::string AddBackslash(std::string& path) {
    path = TrimRight(path);
    if (!path.empty() && IsSeparator(path.back()))
        return path;
    return path + kNativeSeparator;
}

std::string TrimAtNul(std::string_view text) {
    std::size_t p = text.find('\0');
    return std::string(p == std::string_view::npos ? text : text.substr(0, p));
}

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

std::size_t LastSeparator(std::string_view path) {
    return path.find_last_of("/\\");
}

std::string DirectoryOf(std::string_view path) {
    std::size_t p = LastSeparator(path);
    return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p));
}

std::string FileNameOf(std::string_view path) {
    std::size_t p = LastSeparator(path);
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

namespace {

// One character of a path for comparison: a valid UTF-8 sequence as its code
// point, any other byte as itself (above the Unicode range, so never equal to a
// code point); separators all as "/"; folded to upper case on request.
char32_t PathCharAt(std::string_view s, std::size_t& i, bool case_sensitive) {
    char32_t cp = 0;
    const std::size_t len = Utf8SequenceAt(s, i, cp);
    if (len == 0) {
        cp = 0x110000 + static_cast<unsigned char>(s[i]);
        ++i;
        return cp;
    }
    i += len;
    if (cp == '\\')
        return '/';
    if (case_sensitive)
        return cp;
    const char c = CodePointToCp1252(cp);
    if (c == '?' && cp != '?')
        return cp;
    return Cp1252ToCodePoint(static_cast<unsigned char>(ToUpperChar(c)));
}

}  // namespace

std::size_t PathPrefixLength(std::string_view path, std::string_view prefix, bool case_sensitive) {
    std::size_t i = 0, k = 0;
    while (k < prefix.size()) {
        if (i >= path.size() ||
            PathCharAt(path, i, case_sensitive) != PathCharAt(prefix, k, case_sensitive)) {
            return std::string_view::npos;
        }
    }
    return i;
}

std::string PathToText(std::string_view path) {
    return Utf8ToCp1252(path);
}
std::string TextToPath(std::string_view text) {
    return Cp1252ToUtf8(text);
}

std::string CurrentDirectory() {
    std::vector<char> buf(PATH_MAX + 1);
    if (getcwd(buf.data(), buf.size()) == nullptr)
        return ".";
    return std::string(buf.data());
}

std::string ProgramDirectory() {
    std::vector<char> buf(PATH_MAX + 1);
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
    return stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileWritable(const std::string& path) {
    return FileExists(path) && faccessat(AT_FDCWD, NativePath(path).c_str(), W_OK, AT_EACCESS) == 0;
}

bool DirectoryExists(const std::string& path) {
    struct stat st;
    return stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace kv
