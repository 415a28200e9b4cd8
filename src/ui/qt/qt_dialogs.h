#pragma once

#include <QString>

#include "environment/dialogs.h"

class QWidget;

namespace kv {

// The dialogs port with Qt message boxes, the Qt input box and the system
// clipboard. Texts arrive as Windows-1252 and are converted here.
class QtDialogs : public Dialogs {
  public:
    explicit QtDialogs(std::string program_title = "KVConfig")
        : program_title_(std::move(program_title)) {}

    Answer MessageBox(const std::string& text, Icon icon, const std::string& title,
                      Buttons buttons) override;
    std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                        const std::string& default_text) override;
    void SetClipboard(const std::string& text) override;
    void Beep() override;

    // CR LF and lone CR become line breaks; the text becomes UTF-16.
    static QString ToDisplay(const std::string& text);

  private:
    static QWidget* Owner();
    std::string program_title_;
};

}  // namespace kv
