#pragma once

#include <cstdio>
#include <string>

#include "environment/dialogs.h"

namespace kv {

// Headless dialogs: each message box is written to a stream (standard error) as
// "<icon>: <title>" and then its text, CR LF and lone CR turned into line breaks,
// converted to UTF-8. A question takes its default (first) button; the input box
// takes its default text; the clipboard is kept in memory.
class ConsoleDialogs : public Dialogs {
public:
    explicit ConsoleDialogs(std::FILE* out = stderr, std::string program_title = "kvconfig")
        : out_(out), program_title_(std::move(program_title)) {}
    Answer MessageBox(const std::string& text, Icon icon, const std::string& title,
                      Buttons buttons) override;
    std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                        const std::string& default_text) override;
    void SetClipboard(const std::string& text) override { clipboard_ = text; }
    const std::string& clipboard() const { return clipboard_; }

    // The text as written for one message box (without the final line break).
    static std::string Format(const std::string& text, Icon icon, const std::string& title);

private:
    std::FILE* out_;
    std::string program_title_;
    std::string clipboard_;
};

}  // namespace kv
