/*
 * Checks ConsoleDialogs by capturing what it writes: the exact message-box format, the default
 * answers and the input and clipboard behaviour. Captured provides a readable stream on each
 * platform.
 */
#include "environment/console_dialogs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kv {
namespace {

// Everything written to a stream.
#if defined(_WIN32)
// An unnamed scratch file, read back from its start.
class Captured {
  public:
    // A tmpfile stands in for the capture on Windows.
    Captured() : stream_(std::tmpfile()) {}
    ~Captured() { std::fclose(stream_); }
    std::FILE* stream() { return stream_; }
    // The read is taken from the start, then the position moves back to the end, so later writes
    // append and a second Text returns everything.
    std::string Text() {
        std::fflush(stream_);
        const long end = std::ftell(stream_);
        std::string text(static_cast<std::size_t>(end), '\0');
        std::rewind(stream_);
        text.resize(std::fread(text.data(), 1, text.size(), stream_));
        std::fseek(stream_, 0, SEEK_END);
        return text;
    }

  private:
    std::FILE* stream_;
};
#else
class Captured {
  public:
    // open_memstream updates buffer_ and size_ on each fflush. The buffer is freed only after
    // fclose, which finalizes it.
    Captured() { stream_ = open_memstream(&buffer_, &size_); }
    ~Captured() {
        std::fclose(stream_);
        std::free(buffer_);
    }
    std::FILE* stream() { return stream_; }
    std::string Text() {
        std::fflush(stream_);
        return std::string(buffer_, size_);
    }

  private:
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* stream_;
};
#endif

TEST(ConsoleDialogs, FormatsMessageBoxes) {
    struct Case {
        std::string text;
        Icon icon;
        std::string title, shown;
    } cases[] = {
        {"Hello", Icon::Information, "T", "information: T\nHello"},
        {"a\r\nb\rc\nd", Icon::Critical, "T", "critical: T\na\nb\nc\nd"},
        {"x\r\r\ny", Icon::Exclamation, "T", "exclamation: T\nx\n\ny"},
        {"", Icon::None, "", "none: \n"},
        {"Pl\xE4ne \x80", Icon::Question, "Titel \xFC",
         "question: Titel \xC3\xBC\nPl\xC3\xA4ne \xE2\x82\xAC"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConsoleDialogs::Format(c.text, c.icon, c.title), c.shown);
}

TEST(ConsoleDialogs, WritesAndAnswersWithTheDefaultButton) {
    Captured out;
    ConsoleDialogs dialogs(out.stream(), "KV-Configurator");
    // Each button set answers with its first button: Yes, Ok and Retry.
    EXPECT_EQ(dialogs.MessageBox("Overwrite?", Icon::Question, "", Buttons::YesNo), Answer::Yes);
    EXPECT_EQ(dialogs.MessageBox("Go", Icon::None, "Own", Buttons::OkCancel), Answer::Ok);
    EXPECT_EQ(dialogs.MessageBox("Retry", Icon::Critical, "", Buttons::RetryCancel), Answer::Retry);
    EXPECT_EQ(out.Text(),
              "question: KV-Configurator\nOverwrite?\nnone: Own\nGo\ncritical: "
              "KV-Configurator\nRetry\n");
}

TEST(ConsoleDialogs, InputBoxTakesTheDefaultAndClipboardIsKept) {
    Captured out;
    ConsoleDialogs dialogs(out.stream());
    EXPECT_EQ(dialogs.InputBox("Name?", "Title", "plant"), std::optional<std::string>("plant"));
    EXPECT_EQ(out.Text(), "input: Title\nName?\n");
    dialogs.SetClipboard("report");
    EXPECT_EQ(dialogs.clipboard(), "report");
}

}  // namespace
}  // namespace kv
