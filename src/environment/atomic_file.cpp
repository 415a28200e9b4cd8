#include "environment/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "environment/paths.h"

namespace kv {

int FileSystemOps::CreateTemporary(std::string& path_template) {
    return ::mkstemp(path_template.data());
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

FileSystemOps& DefaultFileSystemOps() {
    static FileSystemOps ops;  // stateless
    return ops;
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

}  // namespace

AtomicFileWriter::~AtomicFileWriter() {
    Abort();
}

bool AtomicFileWriter::Open(const std::string& path, std::string* error, FileSystemOps& ops) {
    Abort();
    ops_ = &ops;
    error_ = error;
    std::string target = NativePath(path);
    // Write through a symbolic link rather than replacing the link with a file.
    struct stat link {};
    if (!target.empty() && ::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* resolved = ::realpath(target.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    if (target.empty() || target.back() == '/') {
        SetError(error, "cannot write", target, EISDIR);
        return false;
    }
    struct stat st {};
    mode_t mode = 0666 & ~CurrentUmask();
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            SetError(error, "cannot write", target, EISDIR);
            return false;
        }
        mode = st.st_mode & 07777;
    }

    const std::size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = folder + "." + name + ".tmp-XXXXXX";

    const int fd = ops.CreateTemporary(temp);
    if (fd < 0) {
        SetError(error, "cannot create a temporary file for", target, errno);
        return false;
    }
    target_ = std::move(target);
    temp_ = std::move(temp);
    mode_ = mode;
    fd_ = fd;
    pending_ = true;
    return true;
}

bool AtomicFileWriter::Fail(const char* what) {
    const int err = errno;
    Abort();
    SetError(error_, what, target_, err);
    return false;
}

bool AtomicFileWriter::Write(std::string_view bytes) {
    if (fd_ < 0)  // not open, or already failed
        return false;
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const long n = ops_->Write(fd_, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return Fail("cannot write");
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool AtomicFileWriter::Commit() {
    if (fd_ < 0)  // not open, or already failed
        return false;
    if (::fchmod(fd_, static_cast<mode_t>(mode_)) != 0) {
        // Not fatal: the content is what matters.
    }
    if (ops_->Flush(fd_) != 0)
        return Fail("cannot flush");
    const int close_result = ops_->Close(fd_);
    fd_ = -1;
    if (close_result != 0)
        return Fail("cannot close");
    if (ops_->Rename(temp_, target_) != 0)
        return Fail("cannot replace");
    pending_ = false;
    return true;
}

void AtomicFileWriter::Abort() {
    if (!pending_)
        return;
    if (fd_ >= 0)
        ops_->Close(fd_);
    fd_ = -1;
    ops_->Remove(temp_);
    pending_ = false;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error,
                         FileSystemOps& ops) {
    AtomicFileWriter writer;
    return writer.Open(path, error, ops) && writer.Write(bytes) && writer.Commit();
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
