/*
 * Turns the text of a column item into a FormatEntry. Marks are searched in the whole text without
 * regard to case: letter case, justification, zero fill, text length, a "%" placeholder argument,
 * an optional flag, and a repeat count with a separator. The name is whatever comes before the
 * first "\", "%" or "$". SearchFormat takes the raw text from entry.name, resets the entry, and
 * lets FillEntry fill it. A Fault raised while filling becomes a message dialog.
 * ParsePercentArgument maps argument text to a Placeholder, and three small helpers split or mark
 * items of other kinds.
 */
#include "application/format_directives.h"

#include <algorithm>
#include <utility>

#include "environment/fault.h"
#include "environment/numeric.h"
#include "environment/text.h"

namespace kv {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Collects the run of digits that starts at `from` and ends at `stop`, at the end of the text or
// at the first non-digit. It returns an empty string when `t[from]` is no digit. Example: for
// "\TL12x" started after "\TL" it gives "12".
std::string DigitsFrom(std::string_view t, std::size_t from, std::size_t stop) {
    std::string digits;
    for (std::size_t i = from; i < stop && i < t.size() && IsDigit(t[i]); ++i) {
        digits.push_back(t[i]);
    }
    return digits;
}

// Returns the trimmed text before the first `mark`, or the whole text trimmed when the mark is
// absent.
std::string CutBefore(std::string_view t, char mark) {
    std::size_t p = t.find(mark);
    return Trim(p == std::string_view::npos ? t : t.substr(0, p));
}

void FillEntry(FormatEntry& entry, const std::string& t) {
    // The raw text is stored first, so a fault from a later step leaves it, untrimmed of marks, as
    // the name.
    entry.name = t;
    // "\LC" is tested before "\UC", so an item holding both is Lower.
    if (FindNoCase(t, "\\LC") != std::string::npos) {
        entry.letter_case = LetterCase::Lower;
    } else if (FindNoCase(t, "\\UC") != std::string::npos) {
        entry.letter_case = LetterCase::Upper;
    } else {
        entry.letter_case = LetterCase::AsIs;
    }
    entry.right_justify = FindNoCase(t, "\\RJ") != std::string::npos;
    entry.fill_with_zeros = FindNoCase(t, "\\FZ") != std::string::npos;

    std::size_t p = FindNoCase(t, "\\TL");
    if (p == std::string::npos) {
        entry.text_length = 0;
    } else {
        // The digits follow the three characters of "\TL". A bare "\TL" gives 4, and "\TL0007"
        // gives 7. A value beyond 16 bits makes IntegerValue raise, which ends FillEntry here.
        std::string digits = DigitsFrom(t, p + 3, t.size());
        entry.text_length = digits.empty() ? std::int16_t{4} : IntegerValue(digits);
    }

    p = t.find('%');
    if (p == std::string::npos) {
        entry.percent = PercentArgument{};
    } else {
        // The argument runs from after the first "%" up to the next space, "\" or "$", and is then
        // trimmed. "Value%Int3 \FZ" gives "Int3", while "Value% Txt_x y" stops at once and gives
        // an empty argument.
        std::size_t e = t.find_first_of(" \\$", p);
        entry.percent = ParsePercentArgument(
            Trim(e == std::string::npos ? std::string_view(t).substr(p + 1)
                                        : std::string_view(t).substr(p + 1, e - p - 1)));
    }

    entry.optional = FindNoCase(t, "$opt") != std::string::npos;

    // Faults of the repeat count are ignored: the count then stays 0.
    entry.separator = ",";
    entry.repeat_count = 0;
    p = FindNoCase(t, "$n");
    if (p != std::string::npos) {
        std::size_t stop = t.size();
        // The first "s" after "$n" starts the separator, which is everything behind it, trimmed,
        // including any later marks. The digits are read only up to that "s". "$n5s;" gives count
        // 5 and separator ";", and "$ns" gives count 0 and an empty separator.
        std::size_t q = FindNoCase(t, "s", p + 2);
        if (q != std::string::npos) {
            entry.separator = Trim(std::string_view(t).substr(q + 1));
            stop = q;
        }
        std::string digits = DigitsFrom(t, p + 2, stop);
        try {
            entry.repeat_count = digits.empty() ? std::int16_t{0} : IntegerValue(digits);
        } catch (const Fault&) {
        }
    }

    // The name is cut in three passes, so the earliest of "\", "%" and "$" wins. An item such as
    // "\RJ" leaves an empty name and so an unused entry.
    std::string name = CutBefore(t, '\\');
    name = CutBefore(name, '%');
    name = CutBefore(name, '$');
    entry.name = name;
    entry.used = !entry.name.empty();
}

// `p` is `family` alone (digit 0) or followed by exactly one digit.
bool IsFamily(std::string_view p, std::string_view family, std::uint8_t& digit) {
    // The family name must match exactly, case included. "Int12" and "Int2a" fail on their length
    // or their last character.
    if (p.size() < family.size() || p.substr(0, family.size()) != family)
        return false;
    if (p.size() == family.size()) {
        digit = 0;
        return true;
    }
    if (p.size() == family.size() + 1 && IsDigit(p.back())) {
        digit = static_cast<std::uint8_t>(p.back() - '0');
        return true;
    }
    return false;
}

}  // namespace

// Exact words are compared before the families. A family adds at most one trailing digit, which
// becomes the argument's digit: "Txt_pi7" gives TxtPi with 7. Any other text, the empty one
// included, gives a default PercentArgument.
PercentArgument ParsePercentArgument(std::string_view text) {
    static constexpr std::pair<std::string_view, Placeholder> kWords[] = {
        {"h", Placeholder::Hex},
        {"A", Placeholder::Ascii},
        {"RidiZazi", Placeholder::RidiZazi},
        {"IP", Placeholder::Ip},
        {"Comm", Placeholder::Comment},
        {"Comment", Placeholder::Comment},
    };
    static constexpr std::pair<std::string_view, Placeholder> kFamilies[] = {
        {"Txt_c", Placeholder::TxtC}, {"Txt_pi", Placeholder::TxtPi}, {"Txt_t", Placeholder::TxtT},
        {"Txt_x", Placeholder::TxtX}, {"Txt_s", Placeholder::TxtS},   {"Txt_l", Placeholder::TxtL},
        {"Int", Placeholder::Int},
    };
    for (const auto& [word, family] : kWords) {
        if (text == word)
            return PercentArgument{family, 0};
    }
    std::uint8_t digit = 0;
    for (const auto& [name, family] : kFamilies) {
        if (IsFamily(text, name, digit))
            return PercentArgument{family, digit};
    }
    return PercentArgument{};
}

void SearchFormat(FormatEntry& entry, Dialogs& dialogs) {
    // The raw text is copied out before the reset, because the reset clears entry.name.
    const std::string t = Trim(entry.name);
    // Clearing first means no field from an earlier use of the entry survives into the new one.
    entry = FormatEntry{};
    try {
        FillEntry(entry, t);
    } catch (const Fault& f) {
        // Only a Fault is caught here. The entry keeps whatever FillEntry set before the fault.
        dialogs.Message("Error in SearchFormat function : " + f.description(), Icon::None, "",
                        Buttons::Ok);
    }
}

// Only the first "%" splits the item, so "a%b" stays whole in the suffix. Without a "%", any
// earlier suffix is cleared.
void SplitSuffix(std::string& item, VariableDataRow& entry) {
    std::size_t p = item.find('%');
    if (p == std::string::npos) {
        entry.suffix.clear();
        item = Trim(item);
        return;
    }
    entry.suffix = Trim(std::string_view(item).substr(p + 1));
    item = Trim(std::string_view(item).substr(0, p));
}

// The text after "\RAM" is dropped along with the mark. Without the mark the item is returned
// untouched, spaces included.
bool ApplyRamMark(std::string& item) {
    std::size_t p = FindNoCase(item, "\\RAM");
    if (p == std::string::npos)
        return false;
    item = Trim(std::string_view(item).substr(0, p));
    return true;
}

void AddMacroPlus(DataPoint& dp, std::string_view item) {
    // The check runs before any write, so the arrays are indexed only below kMaxMacroLines. When
    // it raises, the count stays unchanged.
    if (dp.macro_plus_count < 0 || dp.macro_plus_count >= kMaxMacroLines) {
        fault::Raise(fault::kSubscript);
    }
    bool i_flag = false;
    std::string_view name = item;
    std::size_t p = item.find('%');
    if (p != std::string_view::npos) {
        // The flag is set only when the trimmed text after "%" equals "i" without regard to case.
        // The name is cut at the "%" in every case, so "Mode%x" still gives "Mode".
        i_flag = EqualsNoCase(Trim(item.substr(p + 1)), "i");
        name = item.substr(0, p);
    }
    dp.macro_plus[dp.macro_plus_count] = Trim(name);
    dp.macro_plus_i[dp.macro_plus_count] = i_flag;
    ++dp.macro_plus_count;
}

}  // namespace kv
