#pragma once

#include <deque>
#include <string>
#include <vector>

#include "environment/dialogs.h"

namespace kv {

// Test double of the dialogs port: keeps every message box and answers from a
// script (the default button when the script is empty).
class RecordingDialogs : public Dialogs {
public:
    struct Box {
        std::string text;
        Icon icon;
        std::string title;
        Buttons buttons;
    };

    Answer MessageBox(const std::string& text, Icon icon, const std::string& title,
                      Buttons buttons) override {
        boxes.push_back({text, icon, title, buttons});
        if (answers.empty()) return DefaultAnswer(buttons);
        Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                        const std::string& default_text) override {
        prompts.push_back(prompt);
        if (inputs.empty()) return default_text;
        auto v = inputs.front();
        inputs.pop_front();
        return v;
    }
    void SetClipboard(const std::string& text) override { clipboard = text; }
    void Beep() override { ++beeps; }

    // Texts of all boxes, for compact assertions.
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const auto& b : boxes) t.push_back(b.text);
        return t;
    }

    std::vector<Box> boxes;
    std::deque<Answer> answers;
    std::deque<std::optional<std::string>> inputs;
    std::vector<std::string> prompts;
    std::string clipboard;
    int beeps = 0;
};

}  // namespace kv
