/*
 * Reads a file as lines through POSIX calls and a buffer of kChunk bytes. Open resets the reader
 * through Close, refuses anything that is not a regular file, and maps errno to a fault number.
 * Next draws chunks through Fill and appends bytes until a CR or LF. It then consumes the break,
 * and a CR LF pair counts as one break. pos_ and end_ bound the unread part of the buffer, eof_
 * stops further reads, and read_ counts the file's bytes against kMaxTextFileBytes.
 */
#include "application/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "environment/fault.h"
#include "environment/paths.h"

namespace kv {

namespace {
constexpr std::size_t kChunk = 64 * 1024;
}

// Other errno values fall to "Path/File access error".
int FaultNumberForErrno(int error) {
    switch (error) {
        case ENOENT:
            return fault::kFileNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
            return fault::kPermissionDenied;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return fault::kPathNotFound;
        default:
            return fault::kPathFileAccess;
    }
}

LineReader::~LineReader() {
    Close();
}

// Resets every field, read_ included, so the byte limit counts from zero for each file opened.
void LineReader::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    pos_ = end_ = 0;
    eof_ = false;
    read_ = 0;
}

bool LineReader::Open(const std::string& path, int* fault_number) {
    // A failed Open therefore leaves the reader closed, and Next then returns false.
    Close();
    auto fail = [&](int number) {
        if (fault_number != nullptr)
            *fault_number = number;
        return false;
    };
    if (path.empty())
        return fail(fault::kFileNotFound);
        // Non-blocking so that a pipe in the file's place cannot hang the open.
#if defined(_WIN32)
    int fd = ::_wopen(ToSystemPath(path).c_str(), _O_RDONLY | _O_BINARY);
#else
    int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
#endif
    if (fd < 0) {
        int number = FaultNumberForErrno(errno);
#if defined(_WIN32)
        // A folder cannot be opened as a file there at all.
        if (DirectoryExists(path))
            number = fault::kPathFileAccess;
#endif
        // A missing folder is "Path not found", a missing file in a folder "File not found".
        if (errno == ENOENT) {
            // When the path's folder itself is missing, the fault becomes "Path not found". For
            // example, "no/such/file" fails this way, while a missing file in an existing folder
            // stays "File not found".
            std::string folder = DirectoryOf(NativePath(path));
            if (!folder.empty() && !DirectoryExists(folder))
                number = fault::kPathNotFound;
        }
        return fail(number);
    }
    struct stat st;
    // On POSIX a folder opens read-only, and a pipe opens without blocking. Both are refused here
    // after the open, and the descriptor is closed first.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(fault::kPathFileAccess);
    }
    fd_ = fd;
    buffer_.resize(kChunk);
    return true;
}

// Each call replaces the buffer contents with the next chunk. The limit applies to the running
// total, so the chunk that crosses kMaxTextFileBytes raises. A read interrupted by a signal is
// retried, and any other read error raises.
bool LineReader::Fill() {
    if (eof_ || fd_ < 0)
        return false;
    for (;;) {
        ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n > 0) {
            read_ += static_cast<std::uint64_t>(n);
            if (read_ > kMaxTextFileBytes)
                fault::Raise(fault::kOutOfMemory);
            pos_ = 0;
            end_ = static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0) {
            eof_ = true;
            return false;
        }
        if (errno == EINTR)
            continue;
        fault::Raise(fault::kPathFileAccess);
    }
}

bool LineReader::Next(std::string& line) {
    line.clear();
    if (fd_ < 0)
        return false;
    // Set once a chunk yields bytes. A last line without a break is then returned as true, while
    // an empty file or finished data returns false.
    bool any = false;
    for (;;) {
        if (pos_ >= end_ && !Fill())
            return any;
        any = true;
        const char* begin = buffer_.data() + pos_;
        const char* stop = begin;
        const char* last = buffer_.data() + end_;
        while (stop < last && *stop != '\r' && *stop != '\n')
            ++stop;
        // Checked before appending, so a line of exactly kMaxLineBytes is accepted and one more
        // byte raises.
        if (line.size() + static_cast<std::size_t>(stop - begin) > kMaxLineBytes)
            fault::Raise(fault::kOutOfMemory);
        line.append(begin, stop);
        pos_ += static_cast<std::size_t>(stop - begin);
        // The chunk ended inside the line, so the next chunk continues it.
        if (stop == last)
            continue;
        char brk = *stop;
        ++pos_;
        if (brk == '\r') {
            // A CR LF pair may straddle two chunks.
            if (pos_ >= end_)
                Fill();
            if (pos_ < end_ && buffer_[pos_] == '\n')
                ++pos_;
        }
        return true;
    }
}

}  // namespace kv
