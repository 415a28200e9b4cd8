#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "environment/shell.h"

extern char** environ;

namespace kv {
namespace {

constexpr int kSuccess = 42;  // any result above 32 means success
constexpr int kFileNotFound = 2;
constexpr int kAccessDenied = 5;
constexpr int kOutOfMemory = 8;
constexpr int kBadFormat = 11;
constexpr int kNoAssociation = 31;

// How long the opener is given to report a missing file or handler before it is
// taken to have started the document (it may keep running with the viewer).
constexpr auto kOpenerWait = std::chrono::seconds(3);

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

}  // namespace kv
