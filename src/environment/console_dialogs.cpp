/*
 * Implements the headless dialogs. Each text is formatted with its icon name and title in UTF-8
 * and converted for the output stream. The answer is taken without asking anyone: the default
 * button, or the input box's default text.
 */
#include "environment/console_dialogs.h"

#include "environment/console.h"
#include "environment/text.h"

namespace kv {

std::string ConsoleDialogs::Format(const std::string& text, Icon icon, const std::string& title) {
    const std::string body = LfLineBreaks(text);
    return std::string(IconName(icon)) + ": " + Cp1252ToUtf8(title) + "\n" + Cp1252ToUtf8(body);
}

Answer ConsoleDialogs::MessageBox(const std::string& text, Icon icon, const std::string& title,
                                  Buttons buttons) {
    // An empty title falls back to the program title given to the constructor.
    std::string shown = Format(text, icon, title.empty() ? program_title_ : title) + "\n";
    shown = ConsoleBytes(out_, shown);
    std::fwrite(shown.data(), 1, shown.size(), out_);
    std::fflush(out_);
    return DefaultAnswer(buttons);
}

std::optional<std::string> ConsoleDialogs::InputBox(const std::string& prompt,
                                                    const std::string& title,
                                                    const std::string& default_text) {
    std::string shown = "input: " + Cp1252ToUtf8(title) + "\n" + Cp1252ToUtf8(prompt) + "\n";
    shown = ConsoleBytes(out_, shown);
    std::fwrite(shown.data(), 1, shown.size(), out_);
    std::fflush(out_);
    // The prompt is only shown. The default text is returned as the answer unchanged.
    return default_text;
}

}  // namespace kv
