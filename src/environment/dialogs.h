#pragma once

#include <optional>
#include <string>

namespace kv {

enum class Icon { None, Information, Exclamation, Critical, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class Answer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

// Everything the core shows to the user goes through this port: message boxes,
// the input box, the clipboard and the beep. Each program implements it (console,
// windows); tests use RecordingDialogs. Texts are Windows-1252.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // An empty title means the program's own title.
    virtual Answer MessageBox(const std::string& text, Icon icon, const std::string& title,
                              Buttons buttons) = 0;
    // nullopt when the user cancels.
    virtual std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                                const std::string& default_text) = 0;
    virtual void SetClipboard(const std::string& text) = 0;
    virtual void Beep() {}

    Answer Message(const std::string& text, Icon icon = Icon::None, const std::string& title = "",
                   Buttons buttons = Buttons::Ok) {
        return MessageBox(text, icon, title, buttons);
    }
};

// The default (first) answer of a set of buttons.
Answer DefaultAnswer(Buttons buttons);
const char* IconName(Icon icon);

}  // namespace kv
