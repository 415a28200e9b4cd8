/*
 * Checks shell requests and turns shell results into error records. CheckShellRequest is the check
 * every launcher runs first, and it fills a ShellTarget with either an address kept as given or a
 * native, absolute-where-possible path known to exist. OpenDocument and GShell pass requests to a
 * ShellLauncher and treat a result above 32 as success. On failure, GShell also maps the result
 * through ShellErrorFor to a number, a description and a source.
 */
#include "environment/shell.h"

#include "environment/paths.h"
#include "environment/text.h"

namespace kv {
namespace {

// Classic shell results that the checks return in place of a launch.
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kNoAssociation = 31;

// "scheme:" with at least two characters, so that "C:\x" stays a path.
bool IsAddress(std::string_view target) {
    std::size_t colon = target.find(':');
    // A colon at index 0 or 1 is rejected, so "C:\x" (colon at 1) stays a path while "http:"
    // (colon at 4) passes.
    if (colon == std::string_view::npos || colon < 2)
        return false;
    for (std::size_t i = 0; i < colon; ++i) {
        char c = target[i];
        // The first character must be a letter; later ones may also be digits, '+', '-' or '.', so
        // "1a:x" is not an address.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace

int CheckShellRequest(const ShellRequest& request, ShellTarget& checked) {
    // Reset first, so a failed check leaves no parts from an earlier request.
    checked = ShellTarget{};
    const std::string verb = ToLower(request.verb);
    // The verb is compared in lower case, so "OPEN" passes, and an empty verb is accepted.
    if (!verb.empty() && verb != "open" && verb != "edit" && verb != "explore") {
        return kNoAssociation;
    }
    if (request.file.empty())
        return kFileNotFound;

    if (!request.directory.empty()) {
        // The working folder is checked before the file, so a missing folder gives 3 even if the
        // file itself exists.
        checked.directory = NativePath(TextToPath(request.directory));
        if (!DirectoryExists(checked.directory))
            return kPathNotFound;
    }

    checked.target = TextToPath(request.file);
    // Tested before NativePath, so an address keeps its slashes and is never checked for
    // existence.
    checked.address = IsAddress(checked.target);
    if (checked.address)
        return 0;
    std::string& path = checked.target;
    path = NativePath(path);
    const std::string& directory = checked.directory;
    // A relative path is joined to the folder with one separator, added only when the folder does
    // not already end in one.
    if (!IsFullPath(path) && !directory.empty())
        path = directory + (IsSeparator(directory.back()) ? "" : std::string(1, kNativeSeparator)) +
               path;
    if (!FileExists(path) && !DirectoryExists(path)) {
        const std::string folder = DirectoryOf(path);
        // The file is missing: 2 when its folder exists or the path names no folder, 3 otherwise.
        return (folder.empty() || DirectoryExists(folder)) ? kFileNotFound : kPathNotFound;
    }
    return 0;
}

ShellError ShellErrorFor(int shell_result) {
    ShellError e;
    auto user = [&](const char* text) {
        // User errors sit at the platform base plus 1048 plus the shell result, so 31 gives
        // kUserErrorBase + 1079.
        e.number = kUserErrorBase + 1048 + shell_result;
        e.description = text;
    };
    switch (shell_result) {
        case 0:
        case 8:
            e.number = 7, e.description = "Out of memory";
            break;
        case 2:
            e.number = 53, e.description = "File not found";
            break;
        case 3:
            e.number = 76, e.description = "Path not found";
            break;
        case 5:
            e.number = 75, e.description = "Path/file access error";
            break;
        case 11:
            user("The executable file is invalid or corrupt");
            break;
        case 26:
            e.number = 75, e.description = "A sharing violation occurred.";
            break;
        case 27:
            user("This file type does not have a valid file association.");
            break;
        case 28:
            e.number = 286;
            e.description =
                "The file could not be opened due to time out. Please try again in a moment.";
            break;
        case 29:
            e.number = 285;
            e.description =
                "The file could not be opened because the DDE transaction failed. Please try "
                "again in a moment.";
            break;
        case 30:
            e.number = 285;
            e.description =
                "The file could not be opened because the target application is busy. Please "
                "try again in a moment.";
            break;
        case 31:
            user("No application is associated with this file type.");
            break;
        case 32:
            e.number = 48;
            e.description = "The specified dynamic-link library was not found.";
            break;
        default:
            user("An error occurred occurred whilst trying to open or print the selected file.");
            break;
    }
    // The name is cut at its last dot only past the first character, so ".name" stays whole before
    // ".GShell" is appended.
    std::string program = ProgramFileName();
    std::size_t dot = program.rfind('.');
    if (dot != std::string::npos && dot > 0)
        program.resize(dot);
    e.source = program + ".GShell";
    return e;
}

bool OpenDocument(const std::string& verb, const std::string& file, const std::string& parameters,
                  const std::string& directory, int show_mode, ShellLauncher& launcher) {
    // The request goes through unchanged; only the above-32 test decides the result.
    return launcher.Execute({verb, file, parameters, directory, show_mode}) > 32;
}

bool GShell(const std::string& file, int show_mode, const std::string& parameters,
            const std::string& directory, const std::string& verb, ShellError* error,
            ShellLauncher& launcher) {
    ShellRequest request{verb, file, parameters, directory, show_mode};
    // The caller's show mode is replaced by 1 only when parameters and directory are both empty.
    if (parameters.empty() && directory.empty())
        request.show_mode = 1;
    int result = launcher.Execute(request);
    if (result > 32) {
        // On success a given record is reset, clearing any earlier failure.
        if (error)
            *error = ShellError{};
        return true;
    }
    if (error)
        *error = ShellErrorFor(result);
    return false;
}

}  // namespace kv
