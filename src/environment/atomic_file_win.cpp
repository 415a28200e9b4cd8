/*
 * Writes a file atomically on Windows and reads and makes files and folders.
 * AtomicFileWriter::Open checks the target, clears temporaries left by ended processes and has
 * FileSystemOps::CreateTemporary make a uniquely named sibling file, which it records in a fixed
 * slot table. Commit flushes, closes and renames that file over the target, then releases the
 * slot. RemovePendingTemporaryFiles reads the same table from another thread, so the slots use
 * only atomic state and fixed arrays. ReadWholeFile and MakeDirectories stand apart from the
 * writer.
 */
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "environment/atomic_file.h"
#include "environment/paths.h"
#include "environment/win32.h"

// Windows: the temporary file is always named (".<name>.tmp-<pid>-XXXXXX") and
// opened with delete sharing, so that the console handler can remove it while
// it is open. The commit moves it over the target with MoveFileExW, replacing
// and written through. A target that another program holds open without delete
// sharing (Excel with its workbook) makes the move fail and stays as it was.

namespace kv {

namespace {

// Maps the thread's last Win32 error to errno and returns -1, so a caller can write "return
// SetErrnoFromLastError();" on any failing call.
int SetErrnoFromLastError() {
    errno = ErrnoFromWin32(::GetLastError());
    return -1;
}

}  // namespace

int FileSystemOps::CreateTemporary(std::string& path_template) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Replaces the last six characters of the template with letters drawn from the 62 in kLetters;
    // sizeof counts the terminator, hence the "- 1". CREATE_NEW fails on a name that exists, so a
    // clash simply draws again, up to 100 times, and then reports EEXIST. On success path_template
    // holds the name actually made.
    std::random_device random;
    if (path_template.size() < 6) {
        errno = EINVAL;
        return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = path_template;
        for (std::size_t i = name.size() - 6; i < name.size(); ++i)
            name[i] = kLetters[random() % (sizeof kLetters - 1)];
        HANDLE h = ::CreateFileW(ToSystemPath(name).c_str(), GENERIC_WRITE | DELETE,
                                 FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_FILE_EXISTS)
                continue;
            return SetErrnoFromLastError();
        }
        // The handle is wrapped in a CRT descriptor so the rest of the code can use _write,
        // _commit and _close. If that fails, the file just created is closed and deleted so that
        // nothing is left behind.
        const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            ::CloseHandle(h);
            ::DeleteFileW(ToSystemPath(name).c_str());
            errno = EMFILE;
            return -1;
        }
        path_template = std::move(name);
        return fd;
    }
    errno = EEXIST;
    return -1;
}

int FileSystemOps::Link(int, const std::string&) {
    errno = ENOSYS;  // temporary files are always named here
    return -1;
}

long FileSystemOps::Write(int fd, const char* data, std::size_t size) {
    // _write takes an unsigned count, so one call writes at most 1 GiB (1 << 30). A 3 GiB buffer
    // returns a count of at most 1 GiB, and the caller must call again for the rest.
    const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    return static_cast<long>(::_write(fd, data, chunk));
}

int FileSystemOps::Flush(int fd) {
    // _commit pushes the file's data to the disk before the rename, so the replaced target never
    // points at unwritten content.
    return ::_commit(fd);
}
int FileSystemOps::Close(int fd) {
    return ::_close(fd);
}

int FileSystemOps::Rename(const std::string& from, const std::string& to) {
    const SystemPath source = ToSystemPath(from);
    const SystemPath target = ToSystemPath(to);
    // The earlier file's attributes (hidden, archive...) carry over. ReplaceFileW
    // would keep its security too, but where it fails it may leave a scratch
    // copy of the target beside it; a move fails cleanly on a file that another
    // program holds open.
    const DWORD earlier = ::GetFileAttributesW(target.c_str());
    // Attributes are copied only from an existing plain file. READONLY is never copied, and Open
    // already refuses read-only targets.
    if (earlier != INVALID_FILE_ATTRIBUTES && (earlier & FILE_ATTRIBUTE_DIRECTORY) == 0)
        ::SetFileAttributesW(
            source.c_str(),
            earlier & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
    if (::MoveFileExW(source.c_str(), target.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    // When another process holds the target open without delete sharing, MoveFileExW fails here
    // and the target keeps its earlier content.
    return SetErrnoFromLastError();
}

int FileSystemOps::Remove(const std::string& path) {
    return ::DeleteFileW(ToSystemPath(path).c_str()) ? 0 : SetErrnoFromLastError();
}

int FileSystemOps::FlushFolder(const std::string&) {
    return 0;  // the move was written through; folders cannot be flushed here
}

namespace {

// With a null error pointer nothing is recorded. Otherwise the message reads "<what> <path>:
// <strerror text>".
void SetError(std::string* error, const std::string& what, const std::string& path, int err) {
    if (error)
        *error = what + " " + path + ": " + std::strerror(err);
}

// The temporary files of the writes under way, for the console handler, which
// runs on a thread of its own: fixed storage and atomic flags only.
constexpr int kPendingSlots = 16;
// The limit is counted in wide characters. A path of that length or longer is not recorded, which
// leaves room for the terminator.
constexpr std::size_t kMaxPendingPath = 32768;
// A slot goes from kFree to kFilling while its path is copied and to kReady once the copy is
// complete. The handler deletes only kReady paths, so it never reads a half-written one.
enum SlotState : int { kFree, kFilling, kReady };
struct PendingSlot {
    std::atomic<int> state{kFree};
    wchar_t path[kMaxPendingPath];
};
PendingSlot g_pending[kPendingSlots];

// Returns the slot index, or -1 when the path is too long or all 16 slots are taken. A write
// without a slot still works, but the console handler cannot remove its file.
int RegisterPending(const std::string& path) {
    const std::wstring wide = ToSystemPath(path).wstring();
    if (wide.size() >= kMaxPendingPath)
        return -1;
    for (int i = 0; i < kPendingSlots; ++i) {
        int expected = kFree;
        // compare_exchange lets exactly one caller claim a free slot even when several writers
        // register at once.
        if (g_pending[i].state.compare_exchange_strong(expected, kFilling)) {
            std::memcpy(g_pending[i].path, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
            g_pending[i].state.store(kReady);
            return i;
        }
    }
    return -1;
}

// A slot of -1, meaning unregistered, is ignored.
void ReleasePending(int slot) {
    if (slot >= 0)
        g_pending[slot].state.store(kFree);
}

// Removes "<prefix><pid>-XXXXXX" files in `folder` whose process is gone.
void RemoveStaleTemporaries(const std::string& folder, const std::string& prefix,
                            FileSystemOps& ops) {
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW(ToSystemPath(folder + prefix + "*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    const unsigned long self = ::GetCurrentProcessId();
    do {
        const std::string name = WideToUtf8(found.cFileName);
        if (name.size() <= prefix.size())
            continue;
        const std::string_view rest = std::string_view(name).substr(prefix.size());
        const std::size_t dash = rest.find('-');
        // The rest must be "<1 to 10 digits>-" followed by exactly six characters. For
        // ".plant.src.tmp-1234-abcdef" the rest is "1234-abcdef": the dash is at 4 and 11 - 4 = 7,
        // so the name is accepted.
        if (dash == 0 || dash == std::string_view::npos || dash > 10 || rest.size() - dash != 7)
            continue;
        unsigned long pid = 0;
        bool digits = true;
        for (char c : rest.substr(0, dash)) {
            digits = digits && c >= '0' && c <= '9';
            pid = pid * 10 + static_cast<unsigned long>(c - '0');
        }
        // Names with non-digits, pid 0 or this process's own pid are kept, because this process
        // may still be writing them.
        if (!digits || pid == 0 || pid == self)
            continue;
        // A process that can be opened and whose handle is not yet signalled is still running. If
        // OpenProcess fails with ERROR_INVALID_PARAMETER, there is no such process and the file is
        // removed.
        HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
        if (process != nullptr) {
            const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
            ::CloseHandle(process);
            if (running)
                continue;
        } else if (::GetLastError() != ERROR_INVALID_PARAMETER) {
            continue;  // a process we may not see: it counts as running
        }
        ops.Remove(folder + name);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
}

}  // namespace

// Deletes the file of every kReady slot but leaves the slot kReady. The writer's own Abort or
// Commit still releases it afterwards.
void RemovePendingTemporaryFiles() {
    for (PendingSlot& slot : g_pending) {
        if (slot.state.load() == kReady)
            ::DeleteFileW(slot.path);
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    Abort();
}

// Abort first drops any temporary from an earlier Open on the same writer. An empty target, or one
// ending in a backslash, names no file and is refused as a folder.
bool AtomicFileWriter::Open(const std::string& path, std::string* error, FileSystemOps& ops) {
    Abort();
    ops_ = &ops;
    error_ = error;
    const std::string target = NativePath(path);
    target_ = target;
    if (target.empty() || target.back() == '\\') {
        SetError(error, "cannot write", target, EISDIR);
        return false;
    }
    const SystemPath system_target = ToSystemPath(target);
    const DWORD attributes = ::GetFileAttributesW(system_target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            SetError(error, "cannot write", target, EISDIR);
            return false;
        }
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            SetError(error, "cannot write", target, EACCES);
            return false;
        }
        // FILE_READ_ATTRIBUTES with full sharing lets the link count be read even while another
        // process holds the file open. If the open fails, the hard-link check is skipped.
        HANDLE h = ::CreateFileW(system_target.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            BY_HANDLE_FILE_INFORMATION info{};
            const bool known = ::GetFileInformationByHandle(h, &info) != FALSE;
            ::CloseHandle(h);
            // nNumberOfLinks counts this name too. With 3 links, the message reports 2 other
            // names.
            if (known && info.nNumberOfLinks > 1)
                return Refuse("it has " + std::to_string(info.nNumberOfLinks - 1) +
                              " other name(s) (hard links) that a replacement would leave on "
                              "the earlier content; remove them or write elsewhere");
        }
    }

    const std::size_t slash = LastSeparator(target);
    const std::string folder =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // For "C:\d\plant.src" the template becomes "C:\d\.plant.src.tmp-<pid>-XXXXXX". The same
    // prefix is what RemoveStaleTemporaries matches, so leftovers from ended runs are cleared
    // before the new one is made.
    const std::string prefix = "." + name + ".tmp-";
    RemoveStaleTemporaries(folder, prefix, ops);
    std::string temp = folder + prefix + std::to_string(::GetCurrentProcessId()) + "-XXXXXX";
    temp_template_ = temp;

    const int fd = ops.CreateTemporary(temp);
    if (fd < 0) {
        SetError(error, "cannot create a temporary file for", target, errno);
        return false;
    }
    // Registration comes after the file exists, so the handler is never handed a name that was not
    // created.
    if (!temp.empty())
        pending_slot_ = RegisterPending(temp);
    temp_ = std::move(temp);
    fd_ = fd;
    pending_ = true;
    return true;
}

// Windows temporaries are named when they are created, so Commit, which calls this only when temp_
// is empty, does not reach it after a successful Open.
bool AtomicFileWriter::NameTemporary() {
    errno = ENOSYS;
    return false;
}

bool AtomicFileWriter::Commit() {
    if (fd_ < 0)
        return false;
    // The order flush, close, rename matters: the data is on disk and the descriptor closed before
    // the name switches.
    if (ops_->Flush(fd_) != 0)
        return Fail("cannot flush");
    if (temp_.empty() && !NameTemporary())
        return Fail("cannot name the temporary file for");
    const int close_result = ops_->Close(fd_);
    // fd_ is cleared before the result is checked, so a failed close is never attempted a second
    // time.
    fd_ = -1;
    if (close_result != 0)
        return Fail("cannot close");
    if (ops_->Rename(temp_, target_) != 0)
        return Fail("cannot replace");
    // The slot is released once the temporary name no longer exists, so the console handler cannot
    // delete a later file that reuses that name.
    ForgetTemporary();
    pending_ = false;
    const std::size_t slash = LastSeparator(target_);
    const std::string folder = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
    // By this point the target is already replaced. A false return here reports only the folder
    // flush, and temp_ is already forgotten.
    if (ops_->FlushFolder(folder) != 0) {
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

// The size is checked against max_bytes up front. Each 64 KiB read is checked again, so a file
// that grows while it is read also fails, leaving bytes empty. For example, "cells" with max_bytes
// 4 fails at the size check. A zero-byte read marks the end.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::size_t max_bytes) {
    bytes.clear();
    // Another program may hold the file open for writing (a workbook in Excel).
    HANDLE h = ::CreateFileW(ToSystemPath(path).c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(h, &size) || size.QuadPart < 0 ||
        static_cast<unsigned long long>(size.QuadPart) > max_bytes) {
        ::CloseHandle(h);
        return false;
    }
    char buffer[65536];
    while (true) {
        DWORD n = 0;
        if (!::ReadFile(h, buffer, sizeof buffer, &n, nullptr) || n > max_bytes - bytes.size()) {
            ::CloseHandle(h);
            bytes.clear();
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    ::CloseHandle(h);
    return true;
}

// For "C:\a\b" the prefixes are "C:", which is skipped, then "C:\a" and "C:\a\b", each created if
// absent. CreateDirectoryW results are ignored, and only the final DirectoryExists decides the
// answer, so a folder made concurrently by someone else also counts as success.
bool MakeDirectories(const std::string& path) {
    const std::string native = NativePath(path);
    if (native.empty())
        return false;
    if (DirectoryExists(native))
        return true;
    // Drive roots and shares exist or not; only the folders below are made.
    std::size_t pos = 0;
    while (true) {
        pos = native.find('\\', pos + 1);
        const std::string part = native.substr(0, pos);
        if (!part.empty() && part.back() != ':' && !DirectoryExists(part))
            ::CreateDirectoryW(ToSystemPath(part).c_str(), nullptr);
        if (pos == std::string::npos)
            break;
    }
    return DirectoryExists(native);
}

}  // namespace kv
