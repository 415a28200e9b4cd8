/*
 * Tests the POSIX atomic writer against a FileSystemOps subclass that passes each call to the
 * system, except the one step chosen to fail or to behave oddly. Each test works in a throwaway
 * TempDir. It writes through WriteFileAtomically, or through an AtomicFileWriter driven as Open,
 * Write and Commit. It then checks the target's bytes, mode or owner and the folder listing, where
 * any temporary file left behind shows up as an extra name. Tests that need root or a second user
 * skip themselves when the process cannot act that way.
 */
#include "environment/atomic_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "environment/test_support.h"

namespace kv {
namespace {

using testing::ReadFile;
using testing::TempDir;

// Selects what FailingOps does: None changes nothing, Named forces a temporary file that has a
// name from the start, ShortWrites, Interrupted and NoProgress only change how Write behaves, and
// each other value fails the call it names.
enum class Step {
    None,
    Named,
    Create,
    Write,
    ShortWrites,
    Interrupted,
    NoProgress,
    Flush,
    Link,
    Close,
    Rename,
    FlushFolder
};

// Real calls, except the one step that is told to fail.
class FailingOps : public FileSystemOps {
  public:
    explicit FailingOps(Step step) : step_(step) {}
    // Create fails with ENOSPC before any file exists. Named calls mkostemp itself, so the
    // template comes back with its six letters filled in. Open then registers that name as
    // pending, and Commit has no Link step to run.
    int CreateTemporary(std::string& t) override {
        if (step_ == Step::Create)
            return Fail(ENOSPC);
        if (step_ == Step::Named)  // a file system without unnamed files
            return ::mkostemp(t.data(), O_CLOEXEC);
        return FileSystemOps::CreateTemporary(t);
    }
    // Commit calls Link only when the temporary file is still unnamed, so EPERM here tests the
    // naming step and the cleanup of an unnamed file.
    int Link(int fd, const std::string& path) override {
        return step_ == Step::Link ? Fail(EPERM) : FileSystemOps::Link(fd, path);
    }
    // With Step::Write the first call passes at most 10 bytes and every later call fails with
    // ENOSPC. For blocks "12345" and "67890", call 1 writes all five bytes and call 2 fails, so
    // the second block fails after the first reached the file.
    long Write(int fd, const char* data, std::size_t size) override {
        if (step_ == Step::Write && ++writes_ > 1)
            return Fail(ENOSPC);
        // The post-increment makes calls 1, 3, 5 and so on fail with EINTR and lets calls 2, 4, 6
        // through, so every block succeeds only if the writer retries an interrupted call.
        if (step_ == Step::Interrupted && writes_++ % 2 == 0)
            return Fail(EINTR);
        // Zero bytes with no error set; the case table below expects the writer to report this as
        // an input/output error instead of looping.
        if (step_ == Step::NoProgress)
            return 0;
        // One byte per call forces the writer to resume after every short write.
        if (step_ == Step::ShortWrites)
            size = 1;
        if (step_ == Step::Write)
            size = std::min<std::size_t>(size, 10);
        return FileSystemOps::Write(fd, data, size);
    }
    int Flush(int fd) override {
        return step_ == Step::Flush ? Fail(EIO) : FileSystemOps::Flush(fd);
    }
    // The real close runs before the failure is reported, so the descriptor is gone even though
    // EIO comes back.
    int Close(int fd) override {
        int r = FileSystemOps::Close(fd);
        return step_ == Step::Close ? Fail(EIO) : r;
    }
    // EXDEV is what rename returns across devices; the real rename is never attempted, so the
    // temporary file must be cleaned up by the writer.
    int Rename(const std::string& from, const std::string& to) override {
        return step_ == Step::Rename ? Fail(EXDEV) : FileSystemOps::Rename(from, to);
    }
    int FlushFolder(const std::string& folder) override {
        return step_ == Step::FlushFolder ? Fail(EIO) : FileSystemOps::FlushFolder(folder);
    }

  private:
    // Mimics a failing system call by setting errno and returning -1. The writer's message then
    // ends with strerror of that code, for instance "No space left on device" for ENOSPC.
    static int Fail(int err) {
        errno = err;
        return -1;
    }
    Step step_;
    int writes_ = 0;
};

// A 200000-byte content needs more than one write call, so Step::Write fails on the second call
// after up to 10 bytes went into the temporary file. Every step must still leave the old bytes and
// no extra name.
TEST(WriteFileAtomically, AFailureAtAnyStepLeavesTheEarlierFile) {
    TempDir dir;
    const std::string path = dir.Write("target.txt", "old content");
    const std::string fresh(200000, 'n');
    for (Step step :
         {Step::Create, Step::Write, Step::Flush, Step::Link, Step::Close, Step::Rename}) {
        FailingOps ops(step);
        std::string error;
        EXPECT_FALSE(WriteFileAtomically(path, fresh, &error, ops)) << int(step);
        EXPECT_FALSE(error.empty()) << int(step);
        EXPECT_TRUE(ReadFile(path) == "old content") << int(step);
        EXPECT_EQ(dir.List(), std::vector<std::string>{"target.txt"}) << int(step);
    }
}

// One byte per call: the 18 bytes, with CR LF pairs, a NUL and 0xFF, take at least 18 write calls
// and must arrive unchanged.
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
    // With umask 022, Open computes 0666 & ~022 = 0644 for a file that does not exist yet; an
    // existing file instead keeps its stat mode, 0640 above.
    ASSERT_TRUE(WriteFileAtomically(dir / "new.txt", ""));
    ::umask(mask);
    ASSERT_EQ(::stat((dir / "new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Open refuses a folder, and a path ending in '/', with EISDIR. A missing parent is refused when
// no temporary file can be created in it. None of these may leave anything in dir.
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

// FollowLinks resolves link.ini to real.ini, so the rename replaces real.ini and link.ini itself
// stays a symbolic link.
TEST(WriteFileAtomically, WritesThroughSymbolicLinks) {
    TempDir dir;
    const std::string real = dir.Write("real.ini", "old");
    ASSERT_EQ(::symlink(real.c_str(), (dir / "link.ini").c_str()), 0);
    ASSERT_TRUE(WriteFileAtomically(dir / "link.ini", "new"));
    EXPECT_EQ(ReadFile(real), "new");
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "link.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(WriteFileAtomically, AcceptsBackslashes) {
    TempDir dir;
    dir.MakeDir("sub");
    // A path spelled with backslashes is expected to reach sub/x.txt.
    ASSERT_TRUE(WriteFileAtomically(dir.path() + "\\sub\\x.txt", "x"));
    EXPECT_EQ(ReadFile(dir / "sub/x.txt"), "x");
}

TEST(AtomicFileWriter, BlocksArriveWholeAndOnlyAtCommit) {
    std::string binary("\0\xFF\r\n", 4);
    const std::vector<std::string> blocks = {"first block\r\n", "", binary,
                                             std::string(100000, 'x'), "end"};
    // Real calls, a named temporary, one-byte writes and interrupted writes must all give the same
    // bytes. The blocks include an empty one and one of 100000 bytes.
    for (Step step : {Step::None, Step::Named, Step::ShortWrites, Step::Interrupted}) {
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
        EXPECT_EQ(ReadFile(path), "old content");
        // Unnamed until the commit, so that a killed writer leaves nothing; where
        // the system cannot, named after the process that writes it.
        const std::vector<std::string> listed = dir.List();
        // listed[0] is expected to be the temporary file, whose leading dot sorts before 't'. It
        // is named with this process id and the six letters mkostemp filled in.
        if (step == Step::Named) {
            ASSERT_EQ(listed.size(), 2u);
            const std::string prefix = ".target.txt.tmp-" + std::to_string(::getpid()) + "-";
            EXPECT_EQ(listed[0].substr(0, prefix.size()), prefix);
            EXPECT_EQ(listed[0].size(), prefix.size() + 6);
        } else {
            EXPECT_EQ(listed, std::vector<std::string>{"target.txt"});
        }
        // On the Named path Commit skips NameTemporary, since temp_ already holds a name; on the
        // others it links the unnamed file into the folder first.
        ASSERT_TRUE(writer.Commit());
        EXPECT_EQ(ReadFile(path), expected);
        EXPECT_EQ(dir.List(), std::vector<std::string>{"target.txt"});
    }
}

// Leaving the block runs the destructor, which calls Abort; the target and the listing must look
// as if nothing was written.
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
    // After Abort the writer is closed, so Write and Commit both fail without touching the target.
    EXPECT_FALSE(writer.is_open());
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
    // Steps that only Commit reaches make only its result false. Create fails Open, and after any
    // failed call every later one returns false too.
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
        {Step::Link,
         {true, true, true, true, false},
         "cannot name the temporary file for",
         "Operation not permitted"},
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
        // The expected text is what SetError builds: the step's words, a space, the target path,
        // ": " and strerror of the errno the ops set.
        EXPECT_EQ(error, std::string(c.error) + " " + path + ": " + c.reason);
        EXPECT_FALSE(writer.is_open());
        EXPECT_EQ(ReadFile(path), "old content");
        EXPECT_EQ(dir.List(), std::vector<std::string>{"target.txt"});
    }
}

// EIO is not among the codes Commit excuses (EINVAL, ENOTSUP), so a folder fsync failure after the
// rename fails the commit.
TEST(AtomicFileWriter, AFolderThatCannotBeFlushedFailsTheCommit) {
    TempDir dir;
    const std::string path = dir.Write("target.txt", "old content");
    FailingOps ops(Step::FlushFolder);
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(path, "new", &error, ops));
    EXPECT_EQ(error, "cannot flush the folder of " + path + ": Input/output error");
    // The rename is done; only its durability is in doubt.
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(dir.List(), std::vector<std::string>{"target.txt"});
}

// After ::link the file's st_nlink is 2, so Open refuses with 2 - 1 = 1 other name, and both names
// keep the old bytes.
TEST(AtomicFileWriter, RefusesATargetWithOtherHardLinks) {
    TempDir dir;
    const std::string path = dir.Write("plant.src", "old");
    ASSERT_EQ(::link(path.c_str(), (dir / "copy.src").c_str()), 0);
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(path, "new", &error));
    EXPECT_EQ(error, "cannot replace " + path +
                         ": it has 1 other name(s) (hard links) that a replacement would leave on "
                         "the earlier content; remove them or write elsewhere");
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(ReadFile(dir / "copy.src"), "old");
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"copy.src", "plant.src"}));
}

// Each case points plant.src at a file that does not exist yet: an absolute target, a target
// relative to the link's folder, or a two-hop chain. FollowLinks stops at the first name lstat
// cannot find. The new file is created there, and plant.src stays a link.
TEST(AtomicFileWriter, WritesThroughDanglingSymbolicLinks) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link, what it holds
        const char* file;                                        // where the bytes must land
    };
    TempDir scratch;
    const std::string absolute = scratch / "out/abs.src";
    const Case cases[] = {
        {"absolute", {{"plant.src", absolute}}, nullptr},
        {"relative", {{"plant.src", "out/rel.src"}}, "out/rel.src"},
        {"chain", {{"plant.src", "hop"}, {"hop", "out/end.src"}}, "out/end.src"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.MakeDir("out");
        scratch.MakeDir("out");
        for (const auto& [link, held] : c.links)
            ASSERT_EQ(::symlink(held.c_str(), (dir / link).c_str()), 0);
        std::string error;
        ASSERT_TRUE(WriteFileAtomically(dir / "plant.src", "new", &error)) << error;
        struct stat st {};
        ASSERT_EQ(::lstat((dir / "plant.src").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        // A null file marks the absolute case, whose bytes land under scratch rather than dir.
        EXPECT_EQ(ReadFile(c.file ? dir / c.file : absolute), "new");
    }
}

TEST(AtomicFileWriter, RemovesStaleTemporariesOfWritersThatAreGone) {
    // A child that exits at once and is reaped gives a pid with no process behind it, so kill on
    // it reports ESRCH.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string gone = std::to_string(child);

    TempDir dir;
    const std::string path = dir.Write("plant.src", "old");
    // Each name survives for its own reason. Kill on pid 1 does not report ESRCH, and this
    // process's own pid is skipped. A name with no digits before a dash has no pid. A suffix other
    // than six characters after the dash fails the length check, and another target's prefix does
    // not match.
    const std::vector<std::string> kept = {
        ".plant.src.tmp-1-Ab12Cd",                                   // its writer still runs
        ".plant.src.tmp-" + std::to_string(::getpid()) + "-Ab12Cd",  // this process's
        ".plant.src.tmp-Ab12Cd",                                     // no process id: cannot tell
        ".plant.src.tmp-" + gone + "-Ab1",                           // not of the writer's naming
        ".other.src.tmp-" + gone + "-Ab12Cd",                        // another target's
    };
    for (const std::string& name : kept)
        dir.Write(name, "x");
    dir.Write(".plant.src.tmp-" + gone + "-Ab12Cd", std::string(1000, 'x'));
    ASSERT_TRUE(WriteFileAtomically(path, "new"));
    std::vector<std::string> expected = kept;
    expected.push_back("plant.src");
    std::sort(expected.begin(), expected.end());
    // Only the file that fits the pattern and carries the reaped child's pid is removed.
    EXPECT_EQ(dir.List(), expected);
    EXPECT_EQ(ReadFile(path), "new");
}

// Open checks faccessat with W_OK on the file itself, so the 0444 file is refused even though the
// 0777 folder would let a rename replace it.
TEST(AtomicFileWriter, LeavesAloneAFileTheUserMayNotWrite) {
    TempDir dir;
    // A folder everyone may write, so that only the file's own permission stops
    // the rename.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string theirs = dir.Write("plant.src", "theirs");
    ASSERT_EQ(::chmod(theirs.c_str(), 0444), 0);
    const std::string own = dir.Write("own.src", "old");
    ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
    const testing::FileFacts before = testing::FactsOf(theirs);

    std::string error;
    // An empty optional means the process could not switch users, and the test skips.
    auto refused = testing::AsUnprivilegedUser([&] { return WriteFileAtomically(theirs, "mine"); });
    if (!refused)
        GTEST_SKIP() << "needs root to act as the user nobody";
    EXPECT_FALSE(*refused);
    // FactsOf must match before and after, so the refused file is left exactly as it was.
    EXPECT_EQ(testing::FactsOf(theirs), before);
    // The same user may replace a file it may write, in the same folder.
    EXPECT_EQ(testing::AsUnprivilegedUser([&] { return WriteFileAtomically(own, "new"); }), true);
    EXPECT_EQ(ReadFile(own), "new");
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"own.src", "plant.src"}));
}

// Commit passes the old owner and group to fchown before the rename; only root can give the file
// to another id, hence the skip.
TEST(AtomicFileWriter, KeepsTheOwnerOfAFileReplacedByRoot) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    TempDir dir;
    const std::string path = dir.Write("plant.kvcf", "old");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_TRUE(WriteFileAtomically(path, "new"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
}

// A directory opens but fails the fstat check; bytes is left empty after each failure.
TEST(ReadWholeFile, ReadsBytesOrFails) {
    TempDir dir;
    std::string bytes;
    std::string content("a\0b\r\n\xE9", 6);
    EXPECT_TRUE(ReadWholeFile(dir.Write("f", content), bytes));
    EXPECT_EQ(bytes, content);
    EXPECT_FALSE(ReadWholeFile(dir / "missing", bytes));
    EXPECT_FALSE(ReadWholeFile(dir.path(), bytes));
    EXPECT_EQ(bytes, "");
}

// The second call returns true at once because the folder exists. Under a regular file, mkdir
// fails with ENOTDIR, and an empty path is refused before any mkdir.
TEST(MakeDirectories, CreatesMissingParents) {
    TempDir dir;
    EXPECT_TRUE(MakeDirectories(dir / "a/b/c"));
    EXPECT_TRUE(MakeDirectories(dir / "a/b/c"));
    dir.Write("file", "");
    EXPECT_FALSE(MakeDirectories(dir / "file/x"));
    EXPECT_FALSE(MakeDirectories(""));
}

TEST(ReadWholeFile, RefusesMoreThanTheLimit) {
    TempDir dir;
    const std::string path = dir.Write("f", "12345");
    std::string bytes;
    // A limit equal to the size passes; with 4, the 5-byte file fails the fstat check before any
    // read.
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
