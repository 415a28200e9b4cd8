#include "environment/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

#include "environment/paths.h"

namespace kv {

int FileSystemOps::CreateTemporary(std::string& path_template) {
#ifdef O_TMPFILE
    // An unnamed file can be named later only through /proc.
    if (::access("/proc/self/fd", X_OK) == 0) {
        const std::size_t slash = path_template.rfind('/');
        const std::string folder =
            slash == std::string::npos ? "." : path_template.substr(0, slash + 1);
        const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            path_template.clear();
            return fd;
        }
        // EISDIR, EOPNOTSUPP: a file system without unnamed files; anything
        // else will fail the named way too and say why.
    }
#endif
    return ::mkostemp(path_template.data(), O_CLOEXEC);
}

int FileSystemOps::Link(int fd, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
}

long FileSystemOps::Write(int fd, const char* data, std::size_t size) {
    return static_cast<long>(::write(fd, data, size));
}

int FileSystemOps::Flush(int fd) {
    return ::fsync(fd);
}
int FileSystemOps::Close(int fd) {
    return ::close(fd);
}

int FileSystemOps::Rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str());
}

int FileSystemOps::Remove(const std::string& path) {
    return ::unlink(path.c_str());
}

int FileSystemOps::FlushFolder(const std::string& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const int result = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    errno = err;
    return result;
}

namespace {

void SetError(std::string* error, const std::string& what, const std::string& path, int err) {
    if (error)
        *error = what + " " + path + ": " + std::strerror(err);
}

mode_t CurrentUmask() {
    // umask can only be read by setting it; put it straight back.
    mode_t mask = ::umask(0022);
    ::umask(mask);
    return mask;
}

// The named temporary files of the writes under way, where a signal handler
// can reach them: fixed storage and lock-free flags only.
constexpr int kPendingSlots = 16;
enum SlotState : int { kFree, kFilling, kReady };
struct PendingSlot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};
PendingSlot g_pending[kPendingSlots];
static_assert(std::atomic<int>::is_always_lock_free);

int RegisterPending(const std::string& path) {
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kPendingSlots; ++i) {
        int expected = kFree;
        if (g_pending[i].state.compare_exchange_strong(expected, kFilling)) {
            std::memcpy(g_pending[i].path, path.c_str(), path.size() + 1);
            g_pending[i].state.store(kReady);
            return i;
        }
    }
    return -1;  // unprotected, as before: only a signal would leave it behind
}

void ReleasePending(int slot) {
    if (slot >= 0)
        g_pending[slot].state.store(kFree);
}

// Blocks the terminating signals while a temporary file gets its name and the
// handler learns it, so that neither happens without the other.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
            sigaddset(&held, s);
        pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t previous_;
};

// The file a chain of symbolic links ends at, whether it exists or not.
std::string FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size())
            return path;
        link.resize(static_cast<std::size_t>(n));
        if (link.front() == '/') {
            path = link;
        } else {
            const std::size_t slash = path.rfind('/');
            path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
        }
    }
    return path;  // a loop: the write fails on it
}

// Removes "<prefix><pid>-XXXXXX" files in `folder` whose process is gone. A
// process of another user still counts as running (kill says EPERM).
void RemoveStaleTemporaries(const std::string& folder, const std::string& prefix,
                            FileSystemOps& ops) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return;
    const long self = static_cast<long>(::getpid());
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix)
            continue;
        const std::string_view rest = name.substr(prefix.size());
        const std::size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string_view::npos || dash > 9 || rest.size() - dash != 7)
            continue;
        long pid = 0;
        bool digits = true;
        for (char c : rest.substr(0, dash)) {
            digits = digits && c >= '0' && c <= '9';
            pid = pid * 10 + (c - '0');
        }
        if (!digits || pid <= 0 || pid == self)
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            ops.Remove(folder + std::string(name));
    }
    ::closedir(dir);
}

}  // namespace

void RemovePendingTemporaryFiles() {
    for (PendingSlot& slot : g_pending) {
        if (slot.state.load() == kReady)
            ::unlink(slot.path);
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    Abort();
}

bool AtomicFileWriter::Open(const std::string& path, std::string* error, FileSystemOps& ops) {
    Abort();
    ops_ = &ops;
    error_ = error;
    // Write through a symbolic link rather than replacing the link with a file.
    std::string target = FollowLinks(NativePath(path));
    target_ = target;
    if (target.empty() || target.back() == '/') {
        SetError(error, "cannot write", target, EISDIR);
        return false;
    }
    struct stat st {};
    mode_t mode = 0666 & ~CurrentUmask();
    owner_ = group_ = -1;
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            SetError(error, "cannot write", target, EISDIR);
            return false;
        }
        // The folder may allow a rename over a file that its owner keeps from
        // us; the file's own permission decides.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            SetError(error, "cannot write", target, errno);
            return false;
        }
        if (S_ISREG(st.st_mode) && st.st_nlink > 1)
            return Refuse("it has " + std::to_string(st.st_nlink - 1) +
                          " other name(s) (hard links) that a replacement would leave on the "
                          "earlier content; remove them or write elsewhere");
        mode = st.st_mode & 07777;
        owner_ = st.st_uid;
        group_ = st.st_gid;
    }

    const std::size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string prefix = "." + name + ".tmp-";
    RemoveStaleTemporaries(folder, prefix, ops);
    std::string temp = folder + prefix + std::to_string(::getpid()) + "-XXXXXX";
    temp_template_ = temp;

    int fd = -1;
    {
        SignalsHeld held;
        fd = ops.CreateTemporary(temp);
        if (fd >= 0 && !temp.empty())
            pending_slot_ = RegisterPending(temp);
    }
    if (fd < 0) {
        SetError(error, "cannot create a temporary file for", target, errno);
        return false;
    }
    temp_ = std::move(temp);
    mode_ = mode;
    fd_ = fd;
    pending_ = true;
    return true;
}

// Names an unnamed temporary file from the template, with the signal handler
// told of the name before it exists.
bool AtomicFileWriter::NameTemporary() {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temp_template_;
        for (std::size_t i = name.size() - 6; i < name.size(); ++i)
            name[i] = kLetters[random() % (sizeof kLetters - 1)];
        SignalsHeld held;
        const int slot = RegisterPending(name);
        if (ops_->Link(fd_, name) == 0) {
            temp_ = std::move(name);
            pending_slot_ = slot;
            return true;
        }
        const int err = errno;
        ReleasePending(slot);
        errno = err;
        if (err != EEXIST)
            return false;
    }
    return false;
}

bool AtomicFileWriter::Commit() {
    if (fd_ < 0)  // not open, or already failed
        return false;
    // Not fatal: the content is what matters. The owner can be kept only by
    // root (or for a group the user is in).
    (void)::fchmod(fd_, static_cast<mode_t>(mode_));
    if (owner_ >= 0)
        (void)::fchown(fd_, static_cast<uid_t>(owner_), static_cast<gid_t>(group_));
    if (ops_->Flush(fd_) != 0)
        return Fail("cannot flush");
    if (temp_.empty() && !NameTemporary())
        return Fail("cannot name the temporary file for");
    const int close_result = ops_->Close(fd_);
    fd_ = -1;
    if (close_result != 0)
        return Fail("cannot close");
    if (ops_->Rename(temp_, target_) != 0)
        return Fail("cannot replace");
    ForgetTemporary();
    pending_ = false;
    const std::size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
    if (ops_->FlushFolder(folder) != 0 && errno != EINVAL && errno != ENOTSUP) {
        // The new content is in place, but a power cut could still undo it.
        SetError(error_, "cannot flush the folder of", target_, errno);
        return false;
    }
    return true;
}

void AtomicFileWriter::ForgetTemporary() {
    ReleasePending(pending_slot_);
    pending_slot_ = -1;
    temp_.clear();
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::size_t max_bytes) {
    bytes.clear();
    const std::string native = NativePath(path);
    int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // The size is checked before reading and again while reading: the file may
    // grow, and a pipe has none.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) ||
        static_cast<unsigned long long>(st.st_size) > max_bytes) {
        ::close(fd);
        return false;
    }
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || static_cast<std::size_t>(n) > max_bytes - bytes.size()) {
            ::close(fd);
            bytes.clear();
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

bool MakeDirectories(const std::string& path) {
    const std::string native = NativePath(path);
    if (native.empty())
        return false;
    if (DirectoryExists(native))
        return true;
    std::size_t pos = 0;
    while (true) {
        pos = native.find('/', pos + 1);
        std::string part = native.substr(0, pos);
        if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        if (pos == std::string::npos)
            break;
    }
    return DirectoryExists(native);
}

}  // namespace kv
