#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace kv {

// The file-system calls that an atomic write makes, so that tests can make any
// of them fail or stop. Each returns 0 (or a descriptor, or the count written)
// on success and -1 with errno set on failure, like the POSIX calls.
class FileSystemOps {
  public:
    virtual ~FileSystemOps() = default;
    // Creates the temporary file for a mkstemp template. Where the system can,
    // the file has no name until Link gives it one, so that a killed process
    // leaves nothing behind: `path_template` is then emptied. Otherwise it is a
    // new unique file named from the template.
    virtual int CreateTemporary(std::string& path_template);
    // Gives the unnamed file `fd` the name `path`, which must not exist yet.
    virtual int Link(int fd, const std::string& path);
    virtual long Write(int fd, const char* data, std::size_t size);
    virtual int Flush(int fd);  // fsync
    virtual int Close(int fd);
    virtual int Rename(const std::string& from, const std::string& to);
    virtual int Remove(const std::string& path);
    // Makes a rename inside `folder` durable (fsync of the folder).
    virtual int FlushFolder(const std::string& folder);
};

// The real calls.
FileSystemOps& DefaultFileSystemOps();

// A file written in pieces and put in place only when complete: the bytes go
// to a temporary file in the target's folder, which Commit flushes and renames
// over the target, then flushes the folder so that the rename survives a power
// cut. Until then the earlier file is left as it was; a writer destroyed or
// aborted before Commit, or one whose step failed, removes its temporary file,
// and so does a terminating signal (see process_signals.h).
//
// The temporary file is unnamed where the system allows it and is otherwise
// named ".<name>.tmp-<process id>-XXXXXX"; Open removes such files left by
// writers that are no longer running. A target the user may not write, or one
// with other hard links (a rename would leave them on the earlier content), is
// refused. An existing file's permissions and owner are kept; a new file gets
// the usual permissions (0666 less the umask). Symbolic links are written
// through, dangling ones included.
class AtomicFileWriter {
  public:
    AtomicFileWriter() = default;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    // Creates the temporary file for `path` (native, "\" accepted). Any failure
    // of this or a later step puts its description in *error (when given; it
    // must outlive the writer) and makes later steps fail.
    bool Open(const std::string& path, std::string* error = nullptr,
              FileSystemOps& ops = DefaultFileSystemOps());
    bool Write(std::string_view bytes);
    bool Commit();
    void Abort();

    // A temporary file is held: opened, not yet committed, aborted or failed.
    bool is_open() const { return pending_; }

  private:
    bool Fail(const char* what);
    bool Refuse(const std::string& why);
    bool NameTemporary();
    void ForgetTemporary();

    FileSystemOps* ops_ = nullptr;
    std::string* error_ = nullptr;
    std::string target_;
    std::string temp_;  // empty while the temporary file has no name
    std::string temp_template_;
    int pending_slot_ = -1;  // where a signal handler finds temp_
    unsigned mode_ = 0;
    long long owner_ = -1, group_ = -1;  // of the earlier file
    int fd_ = -1;
    bool pending_ = false;
};

// The whole of `bytes` through an AtomicFileWriter; false (the earlier file
// intact, *error set) on failure.
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         std::string* error = nullptr, FileSystemOps& ops = DefaultFileSystemOps());

// Removes the named temporary files of the writes under way in this process.
// Only for a signal handler that is about to end the process: async-signal-safe,
// and it leaves the writers unusable.
void RemovePendingTemporaryFiles();

// Whole file into `bytes`; false when it cannot be read (missing, a folder, no
// permission) or holds more than `max_bytes`. `path` is native ("\" accepted).
bool ReadWholeFile(const std::string& path, std::string& bytes,
                   std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

// Creates a folder and its missing parents; true when it exists afterwards.
bool MakeDirectories(const std::string& path);

}  // namespace kv
