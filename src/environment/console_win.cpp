/*
 * On Windows, arguments come from the wide command line. Console text is converted either to the
 * console's output code page or, for files and pipes, to Windows-1252.
 */
#include <windows.h>
// after windows.h
#include <io.h>
#include <shellapi.h>

#include "environment/console.h"
#include "environment/text.h"
#include "environment/win32.h"

namespace kv {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // If the wide command line cannot be parsed, argv is used instead, read as Windows-1252.
    // Element 0, the program name, is skipped in both paths.
    if (wide == nullptr) {
        for (int i = 1; i < argc; ++i)
            arguments.push_back(Cp1252ToUtf8(argv[i]));
        return arguments;
    }
    for (int i = 1; i < count; ++i)
        arguments.push_back(WideToUtf8(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

std::string ConsoleBytes(std::FILE* stream, std::string_view utf8) {
    const int fd = stream ? ::_fileno(stream) : -1;
    const auto handle =
        fd >= 0 ? reinterpret_cast<HANDLE>(::_get_osfhandle(fd)) : INVALID_HANDLE_VALUE;
    DWORD mode = 0;
    // A stream with no descriptor, or one that is not a console, such as a file or pipe, gets
    // Windows-1252.
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode))
        return Utf8ToCp1252(utf8);
    const std::wstring wide = Utf8ToWide(utf8);
    if (wide.empty())
        return {};
    const UINT page = ::GetConsoleOutputCP();
    // A first call measures the result and a second fills it. A failed measure yields an empty
    // string.
    const int n = ::WideCharToMultiByte(page, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(page, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), n,
                              nullptr, nullptr);
    return bytes;
}

}  // namespace kv
