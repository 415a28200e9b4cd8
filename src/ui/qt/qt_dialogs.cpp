/*
 * QtDialogs turns the program's message, input and clipboard requests, given as single-byte text,
 * into Qt widgets. Text passes through LfLineBreaks and ToQ on the way in, and typed input comes
 * back through Utf8ToCp1252. Both boxes are owned by the active modal widget or, failing that, the
 * active window. An empty title falls back to program_title_. MessageBox maps the Icon and Buttons
 * enums onto Qt's, runs the box modally and maps the clicked button back to an Answer.
 */
#include "ui/qt/qt_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

#include "environment/text.h"
#include "ui/qt/qt_text.h"

namespace kv {

// A text with \r\n and a lone \r is expected to show both as \n.
QString QtDialogs::ToDisplay(const std::string& text) {
    return ToQ(LfLineBreaks(text));
}

QWidget* QtDialogs::Owner() {
    // A modal box comes first, so a box raised over a dialog is owned by that dialog. With
    // neither, the box has no owner.
    QWidget* w = QApplication::activeModalWidget();
    if (!w)
        w = QApplication::activeWindow();
    return w;
}

Answer QtDialogs::MessageBox(const std::string& text, Icon icon, const std::string& title,
                             Buttons buttons) {
    QMessageBox box(Owner());
    box.setWindowTitle(ToQ(title.empty() ? program_title_ : title));
    box.setText(ToDisplay(text));
    switch (icon) {
        case Icon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case Icon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case Icon::Exclamation:
            box.setIcon(QMessageBox::Warning);
            break;
        case Icon::Critical:
            box.setIcon(QMessageBox::Critical);
            break;
        case Icon::Question:
            box.setIcon(QMessageBox::Question);
            break;
    }
    struct Choice {
        QMessageBox::StandardButton button;
        Answer answer;
    };
    // The order of each list matters: the first entry is the default button, and the last is the
    // final fallback below.
    std::vector<Choice> choices;
    switch (buttons) {
        case Buttons::Ok:
            choices = {{QMessageBox::Ok, Answer::Ok}};
            break;
        case Buttons::OkCancel:
            choices = {{QMessageBox::Ok, Answer::Ok}, {QMessageBox::Cancel, Answer::Cancel}};
            break;
        case Buttons::YesNo:
            choices = {{QMessageBox::Yes, Answer::Yes}, {QMessageBox::No, Answer::No}};
            break;
        case Buttons::YesNoCancel:
            choices = {{QMessageBox::Yes, Answer::Yes},
                       {QMessageBox::No, Answer::No},
                       {QMessageBox::Cancel, Answer::Cancel}};
            break;
        case Buttons::RetryCancel:
            choices = {{QMessageBox::Retry, Answer::Retry}, {QMessageBox::Cancel, Answer::Cancel}};
            break;
        case Buttons::AbortRetryIgnore:
            choices = {{QMessageBox::Abort, Answer::Abort},
                       {QMessageBox::Retry, Answer::Retry},
                       {QMessageBox::Ignore, Answer::Ignore}};
            break;
    }
    QMessageBox::StandardButtons set;
    for (const auto& c : choices)
        set |= c.button;
    box.setStandardButtons(set);
    box.setDefaultButton(choices.front().button);
    // Closing the box by its frame or Escape answers like the platform does:
    // Cancel where there is one, else the only button.
    for (const auto& c : choices) {
        if (c.answer == Answer::Cancel)
            box.setEscapeButton(c.button);
    }
    if (choices.size() == 1)
        box.setEscapeButton(choices.front().button);
    box.exec();
    // If the clicked button matches none, the answer falls back to Cancel when offered, then to
    // the only button, then to the last one; for YesNo that gives No.
    QAbstractButton* clicked = box.clickedButton();
    for (const auto& c : choices) {
        if (clicked == box.button(c.button))
            return c.answer;
    }
    for (const auto& c : choices) {
        if (c.answer == Answer::Cancel)
            return Answer::Cancel;
    }
    return choices.size() == 1 ? choices.front().answer : choices.back().answer;
}

std::optional<std::string> QtDialogs::InputBox(const std::string& prompt, const std::string& title,
                                               const std::string& default_text) {
    bool ok = false;
    QString answer =
        QInputDialog::getText(Owner(), ToQ(title.empty() ? program_title_ : title),
                              ToDisplay(prompt), QLineEdit::Normal, ToQ(default_text), &ok);
    if (!ok)
        return std::nullopt;
    // The line edit yields UTF-8; converting back gives single-byte text, so a typed é becomes
    // \xe9.
    return Utf8ToCp1252(answer.toStdString());
}

void QtDialogs::SetClipboard(const std::string& text) {
    QClipboard* clipboard = QApplication::clipboard();
    if (!clipboard)
        return;
    // Clearing first means an empty text leaves the clipboard empty instead of keeping what it
    // held.
    clipboard->clear();
    if (!text.empty())
        clipboard->setText(ToQ(text));
}

void QtDialogs::Beep() {
    QApplication::beep();
}

}  // namespace kv
