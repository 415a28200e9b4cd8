/*
 * Windows side of the path helpers: it maps Win32 error codes to errno values, turns '/' into '\',
 * and answers file-system questions through GetFileAttributesW on paths converted by ToSystemPath.
 * The program's own location comes from GetModuleFileNameW, and the current directory stands in
 * when that call fails.
 */
#include <windows.h>

#include <cerrno>
#include <string>

#include "environment/paths.h"
#include "environment/win32.h"

namespace kv {

// Several Win32 codes fold into one errno value, and any code not listed here becomes EIO.
int ErrnoFromWin32(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
            return ENOENT;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
        case ERROR_UNABLE_TO_REMOVE_REPLACED:
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        default:
            return EIO;
    }
}

std::string NativePath(std::string_view path) {
    std::string out(path);
    for (char& c : out) {
        if (c == '/')
            c = '\\';
    }
    return out;
}

// True when the native form holds a drive colon followed by a backslash, or a doubled backslash,
// anywhere in the text. After conversion "C:/x" counts, while "\x" and "x\y" do not.
bool IsFullPath(std::string_view path) {
    const std::string native = NativePath(path);
    return native.find(":\\") != std::string::npos || native.find("\\\\") != std::string::npos;
}

namespace {

// An empty path gives INVALID_FILE_ATTRIBUTES without asking the system, so the three existence
// checks below all answer false for it.
DWORD Attributes(const std::string& path) {
    if (path.empty())
        return INVALID_FILE_ATTRIBUTES;
    return ::GetFileAttributesW(ToSystemPath(path).c_str());
}

}  // namespace

std::string CurrentDirectory() {
    // With a zero-size buffer the call returns the length including the NUL, and the second call
    // returns it without the NUL. A result of n or more means the directory grew in between, so
    // "." is given instead.
    const DWORD n = ::GetCurrentDirectoryW(0, nullptr);
    if (n == 0)
        return ".";
    std::wstring buf(n, L'\0');
    const DWORD got = ::GetCurrentDirectoryW(n, buf.data());
    if (got == 0 || got >= n)
        return ".";
    buf.resize(got);
    return WideToUtf8(buf);
}

namespace {

// The running program's full path; long paths are allowed for.
std::string ModulePath() {
    // A result equal to the buffer size means the name was cut. The buffer doubles from MAX_PATH
    // (260, 520, ..., 33280), and the search gives up with empty text once a cut happens at 32768
    // or more.
    std::wstring buf(MAX_PATH, L'\0');
    while (true) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0)
            return {};
        if (n < buf.size()) {
            buf.resize(n);
            return WideToUtf8(buf);
        }
        if (buf.size() >= 32768)
            return {};
        buf.resize(buf.size() * 2);
    }
}

}  // namespace

std::string ProgramDirectory() {
    const std::string path = ModulePath();
    return path.empty() ? CurrentDirectory() : DirectoryOf(path);
}

std::string ProgramFileName() {
    const std::string name = FileNameOf(ModulePath());
    return name.empty() ? std::string("kvconfig.exe") : name;
}

bool FileExists(const std::string& path) {
    const DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Only the read-only attribute is checked; access rights are not.
bool FileWritable(const std::string& path) {
    const DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (a & FILE_ATTRIBUTE_READONLY) == 0;
}

bool DirectoryExists(const std::string& path) {
    const DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace kv
