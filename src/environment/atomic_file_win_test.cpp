/*
 * Tests the Windows writer end to end in scratch folders. They cover new and replaced files, a
 * target held open by another handle, refused targets, clearing of stale temporaries, removal by
 * the console handler, and reading a file that is held open. After each write, the folder listing
 * is checked so that no ".tmp-" file stays behind. HeldOpen imitates a foreign process by holding
 * a read-write handle with a chosen share mode for its lifetime.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "environment/atomic_file.h"
#include "environment/paths.h"
#include "environment/test_support.h"

namespace kv {
namespace {

using testing::ReadFile;
using testing::TempDir;

// A handle as another program holds a file: Excel keeps its workbook open for
// reading and writing and lets others read, never delete or rename.
class HeldOpen {
  public:
    // The share mode decides what others may do. FILE_SHARE_READ alone blocks the rename over the
    // file, while adding FILE_SHARE_WRITE still allows a reading open with full sharing.
    HeldOpen(const std::string& path, DWORD share)
        : handle_(::CreateFileW(ToSystemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, share,
                                nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~HeldOpen() {
        if (handle_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle_);
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE handle_;
};

TEST(AtomicFileWin, WritesNewFilesAndReplacesOldOnesLeavingNoTemporary) {
    TempDir dir;
    const std::string target = dir / "plant.src";
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(target, "first\r\n", &error)) << error;
    EXPECT_EQ(ReadFile(target), "first\r\n");
    // 3 MiB (3 << 20) is larger than the 64 KiB read buffer, so the content goes through multiple
    // chunks.
    ASSERT_TRUE(WriteFileAtomically(target, std::string(3 << 20, 'x'), &error)) << error;
    EXPECT_EQ(ReadFile(target), std::string(3 << 20, 'x'));
    // Forward slashes reach the same file.
    ASSERT_TRUE(WriteFileAtomically(dir.path() + "/plant.src", "third", &error)) << error;
    EXPECT_EQ(ReadFile(target), "third");
    EXPECT_EQ(dir.List(), std::vector<std::string>{"plant.src"});
}

TEST(AtomicFileWin, ATargetHeldOpenByAnotherProgramFailsAndStaysWhole) {
    TempDir dir;
    const std::string target = dir.Write("plant.xls", "earlier");
    HeldOpen excel(target, FILE_SHARE_READ);
    ASSERT_TRUE(excel.ok());
    std::string error;
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(target, &error)) << error;
    ASSERT_TRUE(writer.Write("new content"));
    // The target lacks delete sharing, so the move fails. The test then expects the writer closed,
    // the target unchanged and the temporary gone.
    EXPECT_FALSE(writer.Commit());
    EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
    EXPECT_FALSE(writer.is_open());
    EXPECT_EQ(ReadFile(target), "earlier");
    EXPECT_EQ(dir.List(), std::vector<std::string>{"plant.xls"});
}

TEST(AtomicFileWin, RefusesReadOnlyFilesFoldersAndHardLinkedFiles) {
    TempDir dir;
    const std::string read_only = dir.Write("ro.src", "kept");
    ASSERT_TRUE(::SetFileAttributesW(ToSystemPath(read_only).c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string linked = dir.Write("linked.src", "kept");
    // Creating a hard link can fail on some file systems, so the link case runs only when the link
    // was made.
    const bool have_link = ::CreateHardLinkW(ToSystemPath(dir / "other.src").c_str(),
                                             ToSystemPath(linked).c_str(), nullptr) != FALSE;
    dir.MakeDir("folder");

    std::string error;
    EXPECT_FALSE(WriteFileAtomically(read_only, "new", &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(read_only), "kept");
    EXPECT_FALSE(WriteFileAtomically(dir / "folder", "new", &error));
    // The parent folder is missing, so creating the temporary fails and the write is refused.
    EXPECT_FALSE(WriteFileAtomically(dir / "missing\\x.src", "new", &error));
    if (have_link) {
        EXPECT_FALSE(WriteFileAtomically(linked, "new", &error));
        EXPECT_NE(error.find("hard links"), std::string::npos) << error;
        EXPECT_EQ(ReadFile(linked), "kept");
    }
    ::SetFileAttributesW(ToSystemPath(read_only).c_str(), FILE_ATTRIBUTE_NORMAL);
    for (const std::string& name : dir.List())
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
}

TEST(AtomicFileWin, TemporaryFilesOfEndedProcessesAreRemovedAndOthersKept) {
    TempDir dir;
    // Process ids are multiples of 4 on Windows: 4294967291 is never one.
    dir.Write(".plant.src.tmp-4294967291-abcdef", "stale");
    const std::string own = ".plant.src.tmp-" + std::to_string(::GetCurrentProcessId()) + "-abcdef";
    dir.Write(own, "ours");
    ASSERT_TRUE(WriteFileAtomically(dir / "plant.src", "new"));
    // Only the stale file of the nonexistent process goes. The file bearing this process's pid is
    // kept.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{own, "plant.src"}));
}

TEST(AtomicFileWin, PendingTemporaryFilesGoWhenTheConsoleHandlerAsks) {
    TempDir dir;
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(dir / "plant.src"));
    ASSERT_TRUE(writer.Write("half"));
    // While open, the temporary is the only entry in the folder. After the handler and Abort,
    // nothing remains.
    ASSERT_EQ(dir.List().size(), 1u);
    RemovePendingTemporaryFiles();
    writer.Abort();
    EXPECT_TRUE(dir.List().empty());
}

TEST(ReadWholeFileWin, ReadsFilesThatAnotherProgramHoldsOpen) {
    TempDir dir;
    const std::string path = dir.Write("plant.xls", "cells");
    HeldOpen excel(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(excel.ok());
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, "cells");
    // "cells" is 5 bytes, so a limit of 4 is refused.
    EXPECT_FALSE(ReadWholeFile(path, bytes, 4));
    EXPECT_FALSE(ReadWholeFile(dir / "missing", bytes));
    // Mixed forward and back slashes create the same nested folders.
    EXPECT_TRUE(MakeDirectories(dir / "a/b\\c"));
    EXPECT_TRUE(DirectoryExists(dir / "a\\b\\c"));
}

}  // namespace
}  // namespace kv
