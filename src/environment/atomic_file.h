#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace kv {

// The file-system calls that an atomic write makes, so that tests can make any
// of them fail. Each returns 0 (or a descriptor, or the count written) on
// success and -1 with errno set on failure, like the POSIX calls.
class FileSystemOps {
  public:
    virtual ~FileSystemOps() = default;
    // Creates and opens a new unique file from a mkstemp template.
    virtual int CreateTemporary(std::string& path_template);
    virtual long Write(int fd, const char* data, std::size_t size);
    virtual int Flush(int fd);  // fsync
    virtual int Close(int fd);
    virtual int Rename(const std::string& from, const std::string& to);
    virtual int Remove(const std::string& path);
};

// The real calls.
FileSystemOps& DefaultFileSystemOps();

// Writes `bytes` to a temporary file in the target's folder and renames it over
// `path` only when it is complete and flushed. On failure the earlier file is left
// as it was, the temporary file is removed and *error (when given) describes the
// failure; the result is false. An existing file's permissions are kept; a new
// file gets the usual ones (0666 less the umask). `path` is native ("\" accepted).
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         std::string* error = nullptr, FileSystemOps& ops = DefaultFileSystemOps());

// Whole file into `bytes`; false when it cannot be read (missing, a folder, no
// permission) or holds more than `max_bytes`. `path` is native ("\" accepted).
bool ReadWholeFile(const std::string& path, std::string& bytes,
                   std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

// Creates a folder and its missing parents; true when it exists afterwards.
bool MakeDirectories(const std::string& path);

}  // namespace kv
