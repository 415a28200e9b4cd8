/*
 * Maps the dialog enums to plain values: the answer a button set gives by default, and a
 * lower-case name for each icon.
 */
#include "environment/dialogs.h"

namespace kv {

Answer DefaultAnswer(Buttons buttons) {
    switch (buttons) {
        case Buttons::Ok:
        case Buttons::OkCancel: return Answer::Ok;
        case Buttons::YesNo:
        case Buttons::YesNoCancel: return Answer::Yes;
        case Buttons::RetryCancel: return Answer::Retry;
        case Buttons::AbortRetryIgnore: return Answer::Abort;
    }
    // Reached only for a value outside the enumerators; "none" below is the matching fallback for
    // icons.
    return Answer::Ok;
}

const char* IconName(Icon icon) {
    switch (icon) {
        case Icon::None: return "none";
        case Icon::Information: return "information";
        case Icon::Exclamation: return "exclamation";
        case Icon::Critical: return "critical";
        case Icon::Question: return "question";
    }
    return "none";
}

}  // namespace kv
