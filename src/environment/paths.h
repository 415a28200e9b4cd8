#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kv {

// Removes trailing blanks from `path` itself, then returns it with a separator
// appended unless it already ends in "\" or "/". The separator is the native one.
std::string AddBackslash(std::string& path);
// The text up to, not including, its first NUL character.
std::string TrimAtNul(std::string_view text);

#if defined(_WIN32)
inline constexpr char kNativeSeparator = '\\';
#else
inline constexpr char kNativeSeparator = '/';
#endif
inline bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// A path as the file system takes it, still UTF-8: on Linux "\" becomes "/"
// (paths from Windows-made files then work there), on Windows "/" becomes "\".
std::string NativePath(std::string_view path);
// Absolute on this platform: on Linux it starts with "/"; on Windows it holds
// ":\" (a drive) or "\\" (a UNC share), either separator counting.
bool IsFullPath(std::string_view path);

// A path as the system's file calls take it: UTF-16 on Windows, the UTF-8
// bytes elsewhere. Made from a program path (UTF-8, "\" or "/") at the edge.
using SystemPath = std::filesystem::path;
SystemPath ToSystemPath(std::string_view path);
std::string FromSystemPath(const SystemPath& path);
// Position of the last "\" or "/", or npos.
std::size_t LastSeparator(std::string_view path);
// Folder part (without the separator) and file name part of a path.
std::string DirectoryOf(std::string_view path);
std::string FileNameOf(std::string_view path);

// Whether case tells files apart: on Linux /p/Proj and /p/proj are two
// folders, on Windows one.
#if defined(_WIN32)
inline constexpr bool kPathsCaseSensitive = false;
#else
inline constexpr bool kPathsCaseSensitive = true;
#endif
// When `path` begins with `prefix` (both UTF-8; "\" and "/" alike), the length
// of that beginning in `path`; npos otherwise. Without case sensitivity the
// letters of Windows-1252 match their other case.
std::size_t PathPrefixLength(std::string_view path, std::string_view prefix,
                             bool case_sensitive = kPathsCaseSensitive);

// A native path (UTF-8) turned into text (Windows-1252), and back.
std::string PathToText(std::string_view path);
std::string TextToPath(std::string_view text);

// The current directory, the directory of the running program.
std::string CurrentDirectory();
std::string ProgramDirectory();
// File name of the running program ("kvconfigc").
std::string ProgramFileName();

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// The file exists and this process may write it (its own permission, not the
// folder's).
bool FileWritable(const std::string& path);

}  // namespace kv
