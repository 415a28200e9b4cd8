/*
 * Resets and fills the text parts of one call line and counts a run's warnings. Parts sit in slots
 * 1..count, with slot 0 unused. So Clear empties only those slots, and Add raises the count before
 * it stores, which puts the first part in slot 1.
 */
#include "compiler/compile_run.h"

namespace kv {

void TextParts::Clear() {
    for (int n = 0; n < kTexts; ++n) {
        for (int j = 1; j <= count[n]; ++j)
            text[n][j].clear();
        count[n] = 0;
    }
    length = {};
    right_justify = {};
    fill_with_zeros = {};
    text_length = {};
}

bool TextParts::Add(int n, std::string_view part, std::int16_t part_length, bool rj, bool fz) {
    if (n < 0 || n >= kTexts || count[n] >= kParts)
        return false;
    int j = ++count[n];
    text[n][j].assign(part);
    length[n][j] = part_length;
    right_justify[n][j] = rj;
    fill_with_zeros[n][j] = fz;
    return true;
}

void CompileRun::Warn(std::string_view message) {
    view.Warning(message);
    // Saturates: a run with more warnings than the counter holds still ends.
    if (warning_count < 32767)
        ++warning_count;
}

}  // namespace kv
