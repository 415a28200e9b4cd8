/*
 * Table-driven gtest cases for the format directives. They cover every SearchFormat mark, the
 * refilling of a used entry, and the overflow dialog. They also cover ParsePercentArgument with
 * exact names and near misses, the SplitSuffix split at the first "%", the ApplyRamMark cut, and
 * the i flag and full list of AddMacroPlus. RecordingDialogs collects message boxes, so each test
 * can check whether a dialog appeared and what it said.
 */
#include "application/format_directives.h"

#include <gtest/gtest.h>

#include "environment/fault.h"
#include "environment/recording_dialogs.h"

namespace kv {
namespace {

// One row of expected results for a raw item. The letter case is an int, cast to LetterCase when
// compared, and an empty percent means the default argument.
struct FormatCase {
    std::string item;
    std::string name;
    PercentArgument percent;
    int letter_case;
    bool right_justify;
    bool fill_with_zeros;
    int text_length;
    bool optional;
    int repeat_count;
    std::string separator;
};

TEST(SearchFormat, RecognisesEveryMark) {
    // Some rows pin down edge cases. A bare "\TL" gives length 4. A space right after "%" leaves
    // the argument empty. "$n2s; \UC" puts the later mark inside the separator, yet still sets
    // Upper, because marks are searched in the whole text. "$n99999" overflows and the count stays
    // 0.
    const FormatCase cases[] = {
        // item                     name     %      case rj     fz     tl  opt    n  sep
        // (case: 0 as is, 1 lower, 2 upper)
        {"Temp \\UC\\RJ\\TL8", "Temp", {}, 2, true, false, 8, false, 0, ","},
        {"Code\\tl", "Code", {}, 0, false, false, 4, false, 0, ","},
        {"Code", "Code", {}, 0, false, false, 0, false, 0, ","},
        {"Value%Int3 \\FZ", "Value", {Placeholder::Int, 3}, 0, false, true, 0, false, 0, ","},
        {"Value%h$opt", "Value", {Placeholder::Hex, 0}, 0, false, false, 0, true, 0, ","},
        {"Value% Txt_x y", "Value", {}, 0, false, false, 0, false, 0, ","},
        {"Value%Txt_pi", "Value", {Placeholder::TxtPi, 0}, 0, false, false, 0, false, 0, ","},
        {"List$n5s;", "List", {}, 0, false, false, 0, false, 5, ";"},
        {"List$n5", "List", {}, 0, false, false, 0, false, 5, ","},
        {"List$ns", "List", {}, 0, false, false, 0, false, 0, ""},
        {"List$n2s; \\UC", "List", {}, 2, false, false, 0, false, 2, "; \\UC"},
        {"List$N12S /", "List", {}, 0, false, false, 0, false, 12, "/"},
        {"X\\LC\\UC", "X", {}, 1, false, false, 0, false, 0, ","},
        {"X\\lc", "X", {}, 1, false, false, 0, false, 0, ","},
        {"\\RJ", "", {}, 0, true, false, 0, false, 0, ","},
        {"  Name  ", "Name", {}, 0, false, false, 0, false, 0, ","},
        {"Name \\TL12x", "Name", {}, 0, false, false, 12, false, 0, ","},
        {"Name \\TL0007", "Name", {}, 0, false, false, 7, false, 0, ","},
        {"A %IP\\RJ", "A", {Placeholder::Ip, 0}, 0, true, false, 0, false, 0, ","},
        {"Name$n99999", "Name", {}, 0, false, false, 0, false, 0, ","},
    };
    for (const FormatCase& c : cases) {
        // Labels every failure with the item that caused it.
        SCOPED_TRACE(c.item);
        // A fresh entry and dialog recorder for each row, so no state carries over from one row to
        // the next.
        RecordingDialogs dialogs;
        FormatEntry e;
        e.name = c.item;
        SearchFormat(e, dialogs);
        EXPECT_EQ(e.name, c.name);
        // An entry counts as used exactly when its cut name is non-empty, the "\RJ" row being the
        // empty case.
        EXPECT_EQ(e.used, !c.name.empty());
        EXPECT_EQ(e.percent, c.percent);
        EXPECT_EQ(e.letter_case, static_cast<LetterCase>(c.letter_case));
        EXPECT_EQ(e.right_justify, c.right_justify);
        EXPECT_EQ(e.fill_with_zeros, c.fill_with_zeros);
        EXPECT_EQ(e.text_length, c.text_length);
        EXPECT_EQ(e.optional, c.optional);
        EXPECT_EQ(e.repeat_count, c.repeat_count);
        EXPECT_EQ(e.separator, c.separator);
        // No row may show a dialog, not even the repeat-count overflow, because that fault is
        // swallowed inside FillEntry.
        EXPECT_TRUE(dialogs.boxes.empty());
    }
}

TEST(SearchFormat, RefillsAnEntryThatWasUsedBefore) {
    RecordingDialogs dialogs;
    FormatEntry e;
    // The first item sets case, text length, argument, optional flag, count and separator. The
    // second sets none of them, so every check below tests the reset.
    e.name = "Old \\UC\\TL3%Int4$opt$n4s;";
    SearchFormat(e, dialogs);
    e.name = "New";
    SearchFormat(e, dialogs);
    EXPECT_EQ(e.letter_case, LetterCase::AsIs);
    EXPECT_EQ(e.text_length, 0);
    EXPECT_EQ(e.percent, PercentArgument{});
    EXPECT_FALSE(e.optional);
    EXPECT_EQ(e.repeat_count, 0);
    EXPECT_EQ(e.separator, ",");
}

TEST(SearchFormat, TextLengthOverflowIsReportedAndTheEntryKeepsTheEarlierSteps) {
    RecordingDialogs dialogs;
    FormatEntry e;
    // "\TL40000" does not fit in 16 bits. FillEntry stops after setting the letter case and before
    // reaching the "%" argument.
    e.name = " Big \\UC\\TL40000%3 ";
    SearchFormat(e, dialogs);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "Error in SearchFormat function : Overflow");
    EXPECT_EQ(dialogs.boxes[0].icon, Icon::None);
    EXPECT_EQ(dialogs.boxes[0].buttons, Buttons::Ok);
    // The name cut is the last step of FillEntry, so after the fault the name is the raw text
    // trimmed, and the entry is unused.
    EXPECT_EQ(e.name, "Big \\UC\\TL40000%3");
    EXPECT_FALSE(e.used);
    EXPECT_EQ(e.letter_case, LetterCase::Upper);
    EXPECT_EQ(e.percent, PercentArgument{});
}

TEST(ParsePercentArgument, NamesAPlaceholderExactlyOrItIsPlain) {
    // Besides the exact names, the near misses cover a different case, a second digit, a trailing
    // letter, a shorter family and an empty text. Each must give the default argument.
    const std::pair<const char*, PercentArgument> cases[] = {
        {"h", {Placeholder::Hex, 0}},
        {"A", {Placeholder::Ascii, 0}},
        {"RidiZazi", {Placeholder::RidiZazi, 0}},
        {"IP", {Placeholder::Ip, 0}},
        {"Comm", {Placeholder::Comment, 0}},
        {"Comment", {Placeholder::Comment, 0}},
        {"Txt_c", {Placeholder::TxtC, 0}},
        {"Txt_pi7", {Placeholder::TxtPi, 7}},
        {"Txt_t9", {Placeholder::TxtT, 9}},
        {"Txt_x", {Placeholder::TxtX, 0}},
        {"Txt_s3", {Placeholder::TxtS, 3}},
        {"Txt_l1", {Placeholder::TxtL, 1}},
        {"Int", {Placeholder::Int, 0}},
        {"Int2", {Placeholder::Int, 2}},
        // Near misses: case, a second digit, a letter behind, a shorter word.
        {"", {}},
        {"H", {}},
        {"h1", {}},
        {"ip", {}},
        {"Comments", {}},
        {"int2", {}},
        {"Int12", {}},
        {"Int2a", {}},
        {"Txt_p", {}},
        {"Txt_pix", {}},
        {"Txt_", {}},
        {"3", {}},
    };
    for (const auto& [text, expected] : cases) {
        const PercentArgument got = ParsePercentArgument(text);
        // Family and digit are compared separately, each message naming the text.
        EXPECT_EQ(got.family, expected.family) << text;
        EXPECT_EQ(got.digit, expected.digit) << text;
    }
}

TEST(SplitSuffix, SplitsAtTheFirstPercent) {
    // The second row shows that only the first "%" splits and that both parts are trimmed. A lone
    // "%" leaves both parts empty.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"Lamp#On%note", "Lamp#On", "note"},
        {" Lamp#On % a%b ", "Lamp#On", "a%b"},
        {"  Lamp#On  ", "Lamp#On", ""},
        {"%", "", ""},
    };
    for (const auto& [item, rest, suffix] : cases) {
        std::string text = item;
        VariableDataRow entry;
        // The stale value proves the suffix is overwritten even when the item has no "%".
        entry.suffix = "stale";
        SplitSuffix(text, entry);
        EXPECT_EQ(text, rest) << item;
        EXPECT_EQ(entry.suffix, suffix) << item;
    }
}

TEST(ApplyRamMark, CutsBeforeTheMarkOnly) {
    // The second row shows the mark is found in lower case and that text after it is dropped. The
    // third shows an unmarked item keeps its spaces.
    const std::tuple<std::string, std::string, bool> cases[] = {
        {"Sym1 \\RAM", "Sym1", true},
        {" Sym1\\ram extra", "Sym1", true},
        {" Sym1 ", " Sym1 ", false},
    };
    for (const auto& [item, rest, ram] : cases) {
        std::string text = item;
        EXPECT_EQ(ApplyRamMark(text), ram) << item;
        EXPECT_EQ(text, rest) << item;
    }
}

TEST(AddMacroPlus, IFlagAndTrimming) {
    DataPoint dp;
    // "%x" is cut but does not set the flag, while " Speed % I " matches "I" without regard to
    // case after trimming.
    for (const char* item : {"Mode%i", "Mode%x", " Speed % I ", "Plain"})
        AddMacroPlus(dp, item);
    ASSERT_EQ(dp.macro_plus_count, 4);
    EXPECT_EQ(dp.macro_plus[0], "Mode");
    EXPECT_TRUE(dp.macro_plus_i[0]);
    EXPECT_EQ(dp.macro_plus[1], "Mode");
    EXPECT_FALSE(dp.macro_plus_i[1]);
    EXPECT_EQ(dp.macro_plus[2], "Speed");
    EXPECT_TRUE(dp.macro_plus_i[2]);
    EXPECT_EQ(dp.macro_plus[3], "Plain");
    EXPECT_FALSE(dp.macro_plus_i[3]);
}

TEST(AddMacroPlus, AFullListIsSubscriptOutOfRange) {
    DataPoint dp;
    // Fills the list to exactly kMaxMacroLines, so the next call must raise.
    for (int i = 0; i < kMaxMacroLines; ++i)
        AddMacroPlus(dp, "p");
    EXPECT_THROW(AddMacroPlus(dp, "p"), Fault);
    // The failed call did not advance the count.
    EXPECT_EQ(dp.macro_plus_count, kMaxMacroLines);
}

}  // namespace
}  // namespace kv
