#include "application/format_directives.h"

#include <algorithm>

#include "environment/fault.h"
#include "environment/numeric.h"
#include "environment/text.h"

namespace kv {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string DigitsFrom(std::string_view t, std::size_t from, std::size_t stop) {
    std::string digits;
    for (std::size_t i = from; i < stop && i < t.size() && IsDigit(t[i]); ++i) {
        digits.push_back(t[i]);
    }
    return digits;
}

std::string CutBefore(std::string_view t, char mark) {
    std::size_t p = t.find(mark);
    return Trim(p == std::string_view::npos ? t : t.substr(0, p));
}

void FillEntry(FormatEntry& entry, const std::string& t) {
    entry.name = t;
    if (FindNoCase(t, "\\LC") != std::string::npos) {
        entry.letter_case = 1;
    } else if (FindNoCase(t, "\\UC") != std::string::npos) {
        entry.letter_case = 2;
    } else {
        entry.letter_case = 0;
    }
    entry.right_justify = FindNoCase(t, "\\RJ") != std::string::npos;
    entry.fill_with_zeros = FindNoCase(t, "\\FZ") != std::string::npos;

    std::size_t p = FindNoCase(t, "\\TL");
    if (p == std::string::npos) {
        entry.text_length = 0;
    } else {
        std::string digits = DigitsFrom(t, p + 3, t.size());
        entry.text_length = digits.empty() ? std::int16_t{4} : IntegerValue(digits);
    }

    p = t.find('%');
    if (p == std::string::npos) {
        entry.percent_argument.clear();
    } else {
        std::size_t e = t.find_first_of(" \\$", p);
        entry.percent_argument =
            Trim(e == std::string::npos ? std::string_view(t).substr(p + 1)
                                        : std::string_view(t).substr(p + 1, e - p - 1));
    }

    entry.optional = FindNoCase(t, "$opt") != std::string::npos;

    // Faults of the repeat count are ignored: the count then stays 0.
    entry.separator = ",";
    entry.repeat_count = 0;
    p = FindNoCase(t, "$n");
    if (p != std::string::npos) {
        std::size_t stop = t.size();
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

    std::string name = CutBefore(t, '\\');
    name = CutBefore(name, '%');
    name = CutBefore(name, '$');
    entry.name = name;
    entry.used = !entry.name.empty();
}

}  // namespace

void SearchFormat(FormatEntry& entry, Dialogs& dialogs) {
    const std::string t = Trim(entry.name);
    entry = FormatEntry{};
    try {
        FillEntry(entry, t);
    } catch (const Fault& f) {
        dialogs.Message("Error in SearchFormat function : " + f.description(), Icon::None, "",
                        Buttons::Ok);
    }
}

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

bool ApplyRamMark(std::string& item) {
    std::size_t p = FindNoCase(item, "\\RAM");
    if (p == std::string::npos)
        return false;
    item = Trim(std::string_view(item).substr(0, p));
    return true;
}

void AddMacroPlus(DataPoint& dp, std::string_view item) {
    if (dp.macro_plus_count < 0 || dp.macro_plus_count >= kMaxMacroLines) {
        fault::Raise(fault::kSubscript);
    }
    bool i_flag = false;
    std::string_view name = item;
    std::size_t p = item.find('%');
    if (p != std::string_view::npos) {
        i_flag = EqualsNoCase(Trim(item.substr(p + 1)), "i");
        name = item.substr(0, p);
    }
    dp.macro_plus[dp.macro_plus_count] = Trim(name);
    dp.macro_plus_i[dp.macro_plus_count] = i_flag;
    ++dp.macro_plus_count;
}

}  // namespace kv
