/*
 * Tests the atomic writer against a FileSystemOps subclass that passes each call to the system,
 * except the chosen step. Each test writes into a throwaway TempDir through WriteFileAtomically or
 * an AtomicFileWriter. It then checks the target's bytes and mode and the folder listing, where a
 * temporary file left behind would show up as an extra name.
 */
#include "environment/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "environment/test_support.h"

namespace kv {
namespace {

using testing::ReadFile;
using testing::TempDir;

// Selects which call FailingOps disturbs; None changes nothing, and ShortWrites, Interrupted and
// NoProgress only change how Write behaves.
enum class Step { None, Create, Write, ShortWrites, Interrupted, NoProgress, Flush, Close, Rename };

// Real calls, except the one step that is told to fail.
class FailingOps : public FileSystemOps {
  public:
    explicit FailingOps(Step step) : step_(step) {}
    // ENOSPC before any file exists, so Open fails and there is nothing to clean up.
    int CreateTemporary(std::string& t) override {
        if (step_ == Step::Create)
            return Fail(ENOSPC);
        return FileSystemOps::CreateTemporary(t);
    }
    long Write(int fd, const char* data, std::size_t size) override {
        // The first call passes at most 10 bytes and every later one fails with ENOSPC; with
        // five-byte blocks the first Write succeeds and the second fails.
        if (step_ == Step::Write && ++writes_ > 1)
            return Fail(ENOSPC);
        // Calls 1, 3, 5 and so on fail with EINTR and even ones go through, so success needs the
        // writer to retry an interrupted call.
        if (step_ == Step::Interrupted && writes_++ % 2 == 0)
            return Fail(EINTR);
        // Returns 0 with no error; the case table expects "Input/output error" for it.
        if (step_ == Step::NoProgress)
            return 0;
        if (step_ == Step::ShortWrites)
            size = 1;
        if (step_ == Step::Write)
            size = std::min<std::size_t>(size, 10);
        return FileSystemOps::Write(fd, data, size);
    }
    int Flush(int fd) override {
        return step_ == Step::Flush ? Fail(EIO) : FileSystemOps::Flush(fd);
    }
    // Closes for real first, so the descriptor is gone even when EIO is reported.
    int Close(int fd) override {
        int r = FileSystemOps::Close(fd);
        return step_ == Step::Close ? Fail(EIO) : r;
    }
    int Rename(const std::string& from, const std::string& to) override {
        return step_ == Step::Rename ? Fail(EXDEV) : FileSystemOps::Rename(from, to);
    }

  private:
    // Sets errno and returns -1 like a failing system call; the writer turns that code into
    // strerror text.
    static int Fail(int err) {
        errno = err;
        return -1;
    }
    Step step_;
    int writes_ = 0;
};

TEST(WriteFileAtomically, AFailureAtAnyStepLeavesTheEarlierFile) {
    TempDir dir;
    const std::string path = dir.Write("target.txt", "old content");
    const std::string fresh(200000, 'n');
    // The 200000-byte content needs several write calls, so Step::Write fails part way; the old
    // bytes and a single name must remain for every step.
    for (Step step : {Step::Create, Step::Write, Step::Flush, Step::Close, Step::Rename}) {
        FailingOps ops(step);
        std::string error;
        EXPECT_FALSE(WriteFileAtomically(path, fresh, &error, ops)) << int(step);
        EXPECT_FALSE(error.empty()) << int(step);
        EXPECT_TRUE(ReadFile(path) == "old content") << int(step);
        EXPECT_EQ(dir.List(), std::vector<std::string>{"target.txt"}) << int(step);
    }
}

// 18 bytes, one per write call, including CR LF pairs, a NUL and 0xFF, must arrive unchanged.
TEST(WriteFileAtomically, WritesEverythingEvenInSmallPieces) {
    TempDir dir;
    const std::string path = dir / "target.txt";
    FailingOps ops(Step::ShortWrites);
    std::string bytes = "line 1\r\nline 2\r\n";
    bytes.push_back('\0');
    bytes += "\xFF";
    ASSERT_TRUE(WriteFileAtomically(path, bytes, nullptr, ops));
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"target.txt"});
}

TEST(WriteFileAtomically, KeepsTheFilesPermissions) {
    TempDir dir;
    const std::string path = dir.Write("target.txt", "old");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(WriteFileAtomically(path, "new"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFile(path), "new");

    // A new file gets the usual permissions, not those of a private temporary file.
    mode_t mask = ::umask(022);
    // umask 022 gives a new file 0666 & ~022 = 0644, while the existing file above keeps its 0640.
    ASSERT_TRUE(WriteFileAtomically(dir / "new.txt", ""));
    ::umask(mask);
    ASSERT_EQ(::stat((dir / "new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// A folder, a missing parent folder and a trailing slash must all fail without leaving a file in
// dir.
TEST(WriteFileAtomically, RefusesFoldersAndMissingFolders) {
    TempDir dir;
    dir.MakeDir("sub");
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(dir / "sub", "x", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(WriteFileAtomically(dir / "missing/x.txt", "x"));
    EXPECT_FALSE(WriteFileAtomically(dir.path() + "/", "x"));
    EXPECT_EQ(dir.List(), std::vector<std::string>{"sub"});
}

TEST(WriteFileAtomically, WritesThroughSymbolicLinks) {
    TempDir dir;
    const std::string real = dir.Write("real.ini", "old");
    ASSERT_EQ(::symlink(real.c_str(), (dir / "link.ini").c_str()), 0);
    // The bytes must reach real.ini while link.ini stays a symbolic link.
    ASSERT_TRUE(WriteFileAtomically(dir / "link.ini", "new"));
    EXPECT_EQ(ReadFile(real), "new");
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "link.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(WriteFileAtomically, AcceptsBackslashes) {
    TempDir dir;
    dir.MakeDir("sub");
    ASSERT_TRUE(WriteFileAtomically(dir.path() + "\\sub\\x.txt", "x"));
    EXPECT_EQ(ReadFile(dir / "sub/x.txt"), "x");
}

TEST(AtomicFileWriter, BlocksArriveWholeAndOnlyAtCommit) {
    std::string binary("\0\xFF\r\n", 4);
    const std::vector<std::string> blocks = {"first block\r\n", "", binary,
                                             std::string(100000, 'x'), "end"};
    // The same blocks, with an empty one and one of 100000 bytes, must arrive whole under real
    // calls, one-byte writes and interrupted writes.
    for (Step step : {Step::None, Step::ShortWrites, Step::Interrupted}) {
        SCOPED_TRACE(int(step));
        TempDir dir;
        const std::string path = dir.Write("target.txt", "old content");
        FailingOps ops(step);
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(path, nullptr, ops));
        std::string expected;
        for (const std::string& block : blocks) {
            ASSERT_TRUE(writer.Write(block));
            expected += block;
        }
        // Before Commit the target keeps its old bytes.
        EXPECT_EQ(ReadFile(path), "old content");
        EXPECT_EQ(dir.List().size(), 2u);  // the temporary file beside it
        ASSERT_TRUE(writer.Commit());
        EXPECT_EQ(ReadFile(path), expected);
        EXPECT_EQ(dir.List(), std::vector<std::string>{"target.txt"});
    }
}

TEST(AtomicFileWriter, WithoutCommitTheEarlierFileStays) {
    TempDir dir;
    const std::string path = dir.Write("target.txt", "old content");
    {
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(path));
        ASSERT_TRUE(writer.Write("new"));
    }
    EXPECT_EQ(ReadFile(path), "old content");
    EXPECT_EQ(dir.List(), std::vector<std::string>{"target.txt"});

    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(path));
    ASSERT_TRUE(writer.Write("new"));
    writer.Abort();
    EXPECT_FALSE(writer.is_open());
    // After Abort, Write and Commit both fail; the same writer can still be opened again below.
    EXPECT_FALSE(writer.Write("more"));
    EXPECT_FALSE(writer.Commit());
    EXPECT_EQ(ReadFile(path), "old content");
    EXPECT_EQ(dir.List(), std::vector<std::string>{"target.txt"});

    // A writer can be used again after an abort.
    ASSERT_TRUE(writer.Open(path));
    ASSERT_TRUE(writer.Write("new"));
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(ReadFile(path), "new");
}

TEST(AtomicFileWriter, AFailedStepSaysWhichAndCleansUp) {
    struct Case {
        Step step;
        // Results of Open, three writes and Commit.
        std::vector<bool> results;
        const char* error;  // before the path
        const char* reason;
    };
    // Create fails Open, after which every call returns false; Flush, Close and Rename fail only
    // Commit.
    const Case cases[] = {
        {Step::Create,
         {false, false, false, false, false},
         "cannot create a temporary file for",
         "No space left on device"},
        // The second block fails after the first reached the file.
        {Step::Write, {true, true, false, false, false}, "cannot write", "No space left on device"},
        {Step::NoProgress,
         {true, false, false, false, false},
         "cannot write",
         "Input/output error"},
        {Step::Flush, {true, true, true, true, false}, "cannot flush", "Input/output error"},
        {Step::Close, {true, true, true, true, false}, "cannot close", "Input/output error"},
        {Step::Rename,
         {true, true, true, true, false},
         "cannot replace",
         "Invalid cross-device link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        TempDir dir;
        const std::string path = dir.Write("target.txt", "old content");
        FailingOps ops(c.step);
        std::string error;
        AtomicFileWriter writer;
        std::vector<bool> results;
        results.push_back(writer.Open(path, &error, ops));
        for (const char* block : {"12345", "67890", "abcde"})
            results.push_back(writer.Write(block));
        results.push_back(writer.Commit());
        EXPECT_EQ(results, c.results);
        // The message is the step's words, a space, the path, ": " and strerror of the errno set
        // by Fail.
        EXPECT_EQ(error, std::string(c.error) + " " + path + ": " + c.reason);
        // Whichever step failed, the writer ends closed, with the old bytes and no temporary file.
        EXPECT_FALSE(writer.is_open());
        EXPECT_EQ(ReadFile(path), "old content");
        EXPECT_EQ(dir.List(), std::vector<std::string>{"target.txt"});
    }
}

TEST(ReadWholeFile, ReadsBytesOrFails) {
    TempDir dir;
    std::string bytes;
    std::string content("a\0b\r\n\xE9", 6);
    EXPECT_TRUE(ReadWholeFile(dir.Write("f", content), bytes));
    EXPECT_EQ(bytes, content);
    EXPECT_FALSE(ReadWholeFile(dir / "missing", bytes));
    // A directory path must fail, and bytes is left empty.
    EXPECT_FALSE(ReadWholeFile(dir.path(), bytes));
    EXPECT_EQ(bytes, "");
}

TEST(MakeDirectories, CreatesMissingParents) {
    TempDir dir;
    EXPECT_TRUE(MakeDirectories(dir / "a/b/c"));
    // A second call on an existing tree still succeeds; a path under a regular file and an empty
    // path fail.
    EXPECT_TRUE(MakeDirectories(dir / "a/b/c"));
    dir.Write("file", "");
    EXPECT_FALSE(MakeDirectories(dir / "file/x"));
    EXPECT_FALSE(MakeDirectories(""));
}

TEST(ReadWholeFile, RefusesMoreThanTheLimit) {
    TempDir dir;
    const std::string path = dir.Write("f", "12345");
    std::string bytes;
    // With a limit of 5 the 5-byte file passes, and 4 refuses it before any read.
    EXPECT_TRUE(ReadWholeFile(path, bytes, 5));
    EXPECT_EQ(bytes, "12345");
    EXPECT_FALSE(ReadWholeFile(path, bytes, 4));
    EXPECT_EQ(bytes, "");
    // A device has no size to check beforehand; the read stops at the limit.
    EXPECT_FALSE(ReadWholeFile("/dev/zero", bytes, 1 << 20));
    EXPECT_EQ(bytes, "");
}

}  // namespace
}  // namespace kv
