/*
 * Windows launcher for GShell. It first validates the request through CheckShellRequest, which
 * fills a ShellTarget with the target and directory to use. It then converts the strings to UTF-16
 * and calls ShellExecuteW with the desktop window as owner. The result is reduced to a single
 * success value or the failure code itself.
 */
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include "environment/paths.h"
#include "environment/shell.h"
#include "environment/text.h"
#include "environment/win32.h"

namespace kv {

int ShellExecuteLauncher::Execute(const ShellRequest& request) {
    ShellTarget checked;
    // Any nonzero result from the check is returned as the launcher result without launching
    // anything.
    if (const int result = CheckShellRequest(request, checked); result != 0)
        return result;
    // The verb and parameters only pass through TextToPath, while the target and directory are
    // taken from the checked result.
    const std::wstring verb = Utf8ToWide(TextToPath(request.verb));
    const std::wstring target = Utf8ToWide(checked.target);
    const std::wstring parameters = Utf8ToWide(TextToPath(request.parameters));
    const std::wstring directory = Utf8ToWide(checked.directory);
    // Empty strings are passed as null so that ShellExecuteW applies its defaults, for example the
    // default verb.
    const HINSTANCE result =
        ::ShellExecuteW(::GetDesktopWindow(), verb.empty() ? nullptr : verb.c_str(), target.c_str(),
                        parameters.empty() ? nullptr : parameters.c_str(),
                        directory.empty() ? nullptr : directory.c_str(), request.show_mode);
    const auto code = reinterpret_cast<INT_PTR>(result);
    // ShellExecuteW reports success with a value above 32; every success, such as 33, is collapsed
    // to 42, while failures of 32 or below pass through unchanged.
    return code > 32 ? 42 : static_cast<int>(code);
}

ShellLauncher& DefaultShellLauncher() {
    static ShellExecuteLauncher launcher;  // stateless
    return launcher;
}

}  // namespace kv
