/*
 * Windows version: it asks the system for the two supported folders without creating or checking
 * them and trims trailing separators.
 */
#include <windows.h>
// after windows.h
#include <shlobj.h>

#include "environment/paths.h"
#include "environment/special_folders.h"
#include "environment/win32.h"

namespace kv {

std::string SpecialFolder(int csidl) {
    if (csidl != kCsidlCommonAppData && csidl != kCsidlCommonDocuments)
        return {};
    // The buffer is zeroed so that the result is terminated.
    wchar_t buffer[MAX_PATH + 1] = {};
    // The folder as it is, never created.
    if (FAILED(::SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_DONT_VERIFY, nullptr,
                                  SHGFP_TYPE_CURRENT, buffer)))
        return {};
    std::string path = WideToUtf8(buffer);
    // At least three characters are kept, so a drive root such as "C:\" keeps its separator.
    while (path.size() > 3 && IsSeparator(path.back()))
        path.pop_back();
    return path;
}

}  // namespace kv
