// The size limits of application files: a line or a file far beyond any real
// application file is refused with a fault instead of being held in memory.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "application/application_reader.h"
#include "application/catalogue.h"
#include "application/line_reader.h"
#include "environment/fault.h"
#include "environment/recording_dialogs.h"
#include "environment/test_support.h"

namespace kv {
namespace {

using testing::TempDir;

// Reads every line; the fault number when reading stops with a fault, else 0.
int ReadAll(const std::string& path, std::size_t* lines = nullptr) {
    // Open is expected to succeed, and the line count is stored only when reading ends without a
    // fault.
    LineReader reader;
    EXPECT_TRUE(reader.Open(path));
    std::string line;
    std::size_t count = 0;
    try {
        while (reader.Next(line))
            ++count;
    } catch (const Fault& f) {
        // Any fault here must be the size fault, whatever the limit that caused it.
        EXPECT_EQ(f.description(), "Out of memory");
        return f.number();
    }
    if (lines != nullptr)
        *lines = count;
    return 0;
}

// Each file starts with "short\r\n", then a line of the given length. A line of kMaxLineBytes
// reads, and one of kMaxLineBytes + 1 raises, with or without a break after it.
TEST(LineReaderLimits, LinesUpToTheLimitReadLongerOnesAreRefused) {
    TempDir dir;
    struct Case {
        std::size_t length;
        const char* ending;
        int fault;
    } cases[] = {
        {kMaxLineBytes, "\r\n", 0},
        {kMaxLineBytes, "", 0},
        {kMaxLineBytes + 1, "\r\n", fault::kOutOfMemory},
        {kMaxLineBytes + 1, "", fault::kOutOfMemory},
        {4 * kMaxLineBytes, "\n", fault::kOutOfMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // Without a line break the long line is the file's last.
        const std::string ending = c.ending;
        // "end\r\n" follows only when the long line has a break.
        const std::string path =
            dir.Write("a.ravo", "short\r\n" + std::string(c.length, 'x') + ending +
                                    (ending.empty() ? "" : "end\r\n"));
        std::size_t lines = 0;
        EXPECT_EQ(ReadAll(path, &lines), c.fault);
        if (c.fault == 0) {
            // With a break the file holds short, long and end (3 lines); without one, short and
            // long (2 lines).
            EXPECT_EQ(lines, ending.empty() ? 2u : 3u);
        }
    }
}

TEST(LineReaderLimits, AFileLargerThanTheLimitIsRefused) {
    TempDir dir;
    const std::string path = dir / "big.ravo";
    {
        std::ofstream out(path, std::ios::binary);
        const std::string block(1023, 'y');
        // The loop runs while written <= kMaxTextFileBytes, writing 65537 lines of 1024 bytes.
        // That is 1024 bytes over the limit, so the last chunk read pushes the total past it.
        for (std::uint64_t written = 0; written <= kMaxTextFileBytes; written += 1024)
            out << block << '\n';
    }
    EXPECT_EQ(ReadAll(path), fault::kOutOfMemory);
}

TEST(LineReaderLimits, TheApplicationReaderReportsAnOverlongLine) {
    TempDir dir;
    const std::string path = dir.Write("plant.ravo", std::string(kMaxLineBytes + 10, 'z'));
    RecordingDialogs dialogs;
    ApplicationCatalogue catalogue;
    catalogue.count = 1;
    catalogue.entries[1].file_base_name = "plant";
    catalogue.entries[1].file_path = path;
    ProgramValues program;
    program.version_text = "3.0.000";
    auto definition = std::make_unique<ApplicationDefinition>();
    ApplicationReadContext context{"plant", catalogue, program, dialogs, *definition, {}};
    EXPECT_FALSE(ReadApplicationFile(context));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    // The reader's fault reaches the user as exactly one dialog that carries its description.
    EXPECT_EQ(dialogs.boxes[0].text, "Read RAVO File Internal Error : Out of memory");
}

}  // namespace
}  // namespace kv
