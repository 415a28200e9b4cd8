// The parts of the atomic writer that every platform shares; creating, naming
// and committing the temporary file are in atomic_file_posix.cpp and
// atomic_file_win.cpp.
#include "environment/atomic_file.h"

#include <cerrno>
#include <cstring>

namespace kv {

FileSystemOps& DefaultFileSystemOps() {
    static FileSystemOps ops;  // stateless
    return ops;
}

bool AtomicFileWriter::Fail(const char* what) {
    // errno is saved before Abort, whose close and remove calls may change it, so the message
    // names the step that failed.
    const int err = errno;
    Abort();
    // The message is recorded only when Open was given an error string.
    if (error_)
        *error_ = std::string(what) + " " + target_ + ": " + std::strerror(err);
    return false;
}

bool AtomicFileWriter::Refuse(const std::string& why) {
    if (error_)
        *error_ = "cannot replace " + target_ + ": " + why;
    return false;
}

bool AtomicFileWriter::Write(std::string_view bytes) {
    // Once Fail or Abort has run, fd_ is -1, so later writes fail without touching the file.
    if (fd_ < 0)  // not open, or already failed
        return false;
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const long n = ops_->Write(fd_, data, left);
        // A write interrupted by a signal is retried, and a short write continues with the
        // remainder.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero bytes makes no progress, so it is reported as EIO instead of looping
            // forever.
            if (n == 0)
                errno = EIO;
            return Fail("cannot write");
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

void AtomicFileWriter::Abort() {
    if (!pending_)
        return;
    if (fd_ >= 0)
        ops_->Close(fd_);
    fd_ = -1;
    // An unnamed temporary file has no path to remove; closing it is all that is done.
    if (!temp_.empty())
        ops_->Remove(temp_);
    ForgetTemporary();
    pending_ = false;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error,
                         FileSystemOps& ops) {
    AtomicFileWriter writer;
    // The chain stops at the first failing step, which has already aborted and removed the
    // temporary file, so Commit runs only after a complete write.
    return writer.Open(path, error, ops) && writer.Write(bytes) && writer.Commit();
}

}  // namespace kv
