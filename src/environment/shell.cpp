#include "environment/shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "environment/paths.h"
#include "environment/text.h"

extern char** environ;

namespace kv {
namespace {

constexpr int kSuccess = 42;  // any result above 32 means success
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kAccessDenied = 5;
constexpr int kOutOfMemory = 8;
constexpr int kBadFormat = 11;
constexpr int kNoAssociation = 31;

// How long the opener is given to report a missing file or handler before it is
// taken to have started the document (it may keep running with the viewer).
constexpr auto kOpenerWait = std::chrono::seconds(3);

// "scheme:" with at least two characters, so that "C:\x" stays a path.
bool IsAddress(std::string_view target) {
    std::size_t colon = target.find(':');
    if (colon == std::string_view::npos || colon < 2)
        return false;
    for (std::size_t i = 0; i < colon; ++i) {
        char c = target[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok)
            return false;
    }
    return true;
}

int SpawnErrorResult(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            return kFileNotFound;
        case EACCES:
        case EPERM:
            return kAccessDenied;
        case ENOMEM:
        case EAGAIN:
            return kOutOfMemory;
        case ENOEXEC:
            return kBadFormat;
        default:
            return kNoAssociation;
    }
}

// xdg-open's exit codes: 0 done, 1 bad arguments, 2 file missing, 3 a needed tool
// missing, 4 the action failed.
int ExitResult(int status) {
    if (!WIFEXITED(status))
        return kNoAssociation;
    switch (WEXITSTATUS(status)) {
        case 0:
            return kSuccess;
        case 2:
            return kFileNotFound;
        default:
            return kNoAssociation;
    }
}

}  // namespace

int CheckShellRequest(const ShellRequest& request, ShellTarget& checked) {
    checked = ShellTarget{};
    const std::string verb = ToLower(request.verb);
    if (!verb.empty() && verb != "open" && verb != "edit" && verb != "explore") {
        return kNoAssociation;
    }
    if (request.file.empty())
        return kFileNotFound;

    if (!request.directory.empty()) {
        checked.directory = NativePath(TextToPath(request.directory));
        if (!DirectoryExists(checked.directory))
            return kPathNotFound;
    }

    checked.target = TextToPath(request.file);
    checked.address = IsAddress(checked.target);
    if (checked.address)
        return 0;
    std::string& path = checked.target;
    path = NativePath(path);
    const std::string& directory = checked.directory;
    if (!IsFullPath(path) && !directory.empty())
        path = directory + (IsSeparator(directory.back()) ? "" : "/") + path;
    if (!FileExists(path) && !DirectoryExists(path)) {
        const std::string folder = DirectoryOf(path);
        return (folder.empty() || DirectoryExists(folder)) ? kFileNotFound : kPathNotFound;
    }
    return 0;
}

int XdgOpenLauncher::Execute(const ShellRequest& request) {
    ShellTarget checked;
    if (const int result = CheckShellRequest(request, checked); result != 0)
        return result;
    const std::string& directory = checked.directory;
    std::string& target = checked.target;
    // Never let a file name pass for an option of the opener.
    if (!checked.address && target.front() == '-')
        target = "./" + target;

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return kOutOfMemory;
    // The opener's chatter must not mix with the compile log on standard output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (!directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

    std::vector<char*> argv = {program_.data(), target.data(), nullptr};
    pid_t pid = 0;
    int err = posix_spawnp(&pid, program_.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0)
        return SpawnErrorResult(err);

    const auto deadline = std::chrono::steady_clock::now() + kOpenerWait;
    while (true) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return ExitResult(status);
        if (done < 0 && errno != EINTR)
            return kSuccess;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Still running: it has the document. Reap it whenever it ends.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return kSuccess;
}

ShellLauncher& DefaultShellLauncher() {
    static XdgOpenLauncher launcher;  // stateless
    return launcher;
}

ShellError ShellErrorFor(int shell_result) {
    ShellError e;
    auto user = [&](const char* text) {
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
    std::string program = ProgramFileName();
    std::size_t dot = program.rfind('.');
    if (dot != std::string::npos && dot > 0)
        program.resize(dot);
    e.source = program + ".GShell";
    return e;
}

bool OpenDocument(const std::string& verb, const std::string& file, const std::string& parameters,
                  const std::string& directory, int show_mode, ShellLauncher& launcher) {
    return launcher.Execute({verb, file, parameters, directory, show_mode}) > 32;
}

bool GShell(const std::string& file, int show_mode, const std::string& parameters,
            const std::string& directory, const std::string& verb, ShellError* error,
            ShellLauncher& launcher) {
    ShellRequest request{verb, file, parameters, directory, show_mode};
    if (parameters.empty() && directory.empty())
        request.show_mode = 1;
    int result = launcher.Execute(request);
    if (result > 32) {
        if (error)
            *error = ShellError{};
        return true;
    }
    if (error)
        *error = ShellErrorFor(result);
    return false;
}

}  // namespace kv
