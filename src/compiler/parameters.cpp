/*
 * Turns one cell value into the parameter text of a macro call by the placeholder family of its
 * format entry, recording text parts in run.parts and text symbols on the call line run.call_line
 * of run.sheet(). AppendParameter is the entry: a used entry goes through AppendValue, once or for
 * each separated part of a repeated value; an unused entry only records a text constant or text
 * pointer. A step throwing Fault or std::exception is caught by Try or by rolling `out` back, so a
 * bad value yields less text, not an exception. FormatText, AppendIpToHex and RidiZazi handle
 * padded texts, dotted addresses and coded identifiers.
 */
#include "compiler/parameters.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "compiler/value_checks.h"
#include "environment/fault.h"
#include "environment/numeric.h"
#include "environment/text.h"
#include "workbook/number_format.h"

namespace kv {

namespace {

CallText& CallTextOf(CompileRun& run) {
    return run.sheet().Line(run.call_line).texts;
}

std::string& MacroCallParamOf(CompileRun& run) {
    return run.sheet().Line(run.call_line).params;
}

// Runs one step of the builder; a fault in it is ignored.
template <typename Step>
void Try(Step&& step) {
    // Only Fault and std::exception are caught; anything else still propagates to the caller.
    try {
        step();
    } catch (const Fault&) {
    } catch (const std::exception&) {
    }
}

// An empty value gives no parts, so a repeated entry then writes only bare commas; an empty
// separator gives the whole value as one part; a trailing separator gives an empty last part.
// Example: "1,2" split at "," gives "1" and "2".
std::vector<std::string_view> SplitAt(std::string_view value, std::string_view separator) {
    std::vector<std::string_view> parts;
    if (value.empty())
        return parts;
    if (separator.empty()) {
        parts.push_back(value);
        return parts;
    }
    std::size_t start = 0;
    while (true) {
        std::size_t at = value.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(value.substr(start));
            break;
        }
        parts.push_back(value.substr(start, at - start));
        start = at + separator.size();
    }
    return parts;
}

std::string SymbolWithLine(const std::string& stem, std::int16_t call_line) {
    return stem + IntText(static_cast<long long>(call_line) - 1);
}

}  // namespace

std::string NumberText(double value) {
    return GeneralNumberText(value);
}

std::string FormatText(std::string_view t, std::int16_t part_length, std::int16_t text_length,
                       std::int16_t first_length, std::int16_t second_length, bool rj, bool fz) {
    // Part length -1 marks a text constant, returned as it is.
    if (part_length < 0)
        return std::string(t);
    int pad;
    int cut;
    // pad is the width to fill up to, cut the width to shorten to. A text length of 1 or more wins
    // over all; part length 0 falls back to the data point's first length for padding and second
    // for cutting, and a first length of 0 leaves the text as it is; any other part length is
    // both.
    if (text_length >= 1) {
        pad = cut = text_length;
    } else if (part_length == 0) {
        if (first_length == 0)
            return std::string(t);
        pad = first_length;
        cut = second_length;
    } else {
        pad = cut = part_length;
    }
    if (cut < 0)
        fault::Raise(fault::kInvalidCall);
    const int length = static_cast<int>(t.size());
    // Reaching the cut width shortens the text, keeping its right end when right-justified: "abc"
    // cut at 2 gives "ab", right-justified "bc". Cut wins over pad: "abcd" with first 8 and second
    // 4 stays "abcd".
    if (length >= cut) {
        return std::string(rj ? t.substr(t.size() - static_cast<std::size_t>(cut))
                              : t.substr(0, cut));
    }
    // Shorter than the pad width: filled with zeros or blanks, in front when right-justified.
    // "abc" with first length 5 and second 4 is under the cut, so becomes "abc  ".
    if (length < pad) {
        std::string fill(static_cast<std::size_t>(pad - length), fz ? '0' : ' ');
        return rj ? fill + std::string(t) : std::string(t) + fill;
    }
    return std::string(t);
}

void AppendIpToHex(std::string_view value, std::string& out) {
    // Without a dot the value is written unchanged, an empty one included.
    if (value.find('.') == std::string_view::npos) {
        out += value;
        return;
    }
    // The last two hexadecimal digits of a segment: the low byte, also of a
    // negative value; nothing for a segment that cannot be read.
    auto two_digits = [&out](std::string_view segment) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        // Plain digits, as addresses are written, are read at once; anything
        // else takes the numeric-value route below.
        if (!segment.empty() && segment.size() <= 9) {
            unsigned v = 0;
            std::size_t i = 0;
            for (; i < segment.size() && segment[i] >= '0' && segment[i] <= '9'; ++i)
                v = v * 10 + static_cast<unsigned>(segment[i] - '0');
            if (i == segment.size()) {
                out += kHex[(v & 0xFF) >> 4];
                out += kHex[v & 0xF];
                return;
            }
        }
        Try([&] {
            // Outside the 32-bit signed range the overflow fault is caught by Try and the segment
            // adds no digits; a negative value keeps its low byte, -1 giving "FF".
            double v = RoundHalfEven(NumericValue(segment));
            if (!(v >= -2147483648.0 && v <= 2147483647.0))
                fault::Raise(fault::kOverflow);
            const auto low = static_cast<unsigned>(static_cast<long long>(v) & 0xFF);
            out += kHex[low >> 4];
            out += kHex[low & 0xF];
        });
    };
    // The '0' added later goes to this position, in front of this value's digits, even when `out`
    // already holds earlier parameters.
    const std::size_t start = out.size();
    std::string_view s = value;
    while (!s.empty()) {
        std::size_t dot = s.find('.');
        if (dot == std::string_view::npos) {
            out.insert(start, 1, '0');
            two_digits(s);
            break;
        }
        two_digits(s.substr(0, dot));
        s = s.substr(dot + 1);
    }
    out += 'h';
}

std::string IpToHex(std::string_view value) {
    std::string out;
    AppendIpToHex(value, out);
    return out;
}

std::string RidiZazi(CompileRun& run, std::string_view value) {
    // Below 9 characters: the log names row entry_index + 1, builder_fatal asks the builder to
    // abort, and ", " is the parameter.
    if (value.size() < 9) {
        run.view.LogParagraph("Bad RidiZazi Format in row " +
                              IntText(static_cast<long long>(run.entry_index) + 1));
        run.builder_fatal = true;
        return ", ";
    }
    long long code = 0;
    // The first three bytes as one base-256 number, read unsigned so bytes above 127 count as 128
    // to 255: "ABC" gives 65·65536 + 66·256 + 67 = 4276803.
    for (int i = 0; i < 3; ++i)
        code = code * 256 + static_cast<unsigned char>(value[i]);
    std::string result = "," + IntText(code);
    // Each of the three numbers is its own step, so one that fails adds nothing and the later ones
    // still follow.
    Try([&] { result += "," + NumberText(NumericValue(value.substr(3, 2))); });
    Try([&] { result += "," + NumberText(NumericValue(value.substr(5, 3))); });
    Try([&] { result += "," + NumberText(NumericValue(value.substr(8))); });
    return result;
}

void AppendValue(CompileRun& run, std::string_view value, const FormatEntry& entry,
                 std::string& out) {
    const int n = entry.percent.digit;
    switch (entry.percent.family) {
        case Placeholder::Hex:
            // An empty hex value gives a comma and a blank; otherwise "0" in front and "h" behind:
            // "1F" gives ",01Fh".
            if (value.empty()) {
                out += ", ";
            } else {
                out += ",0";
                out += value;
                out += 'h';
            }
            return;
        case Placeholder::Ascii:
            if (value.empty()) {
                out += ", ";
            } else {
                out += ",'";
                // At most the first four characters are quoted: "PUMPS" gives ",'PUMP'".
                out += value.substr(0, 4);
                out += '\'';
            }
            return;
        case Placeholder::RidiZazi:
            out += RidiZazi(run, value);
            return;
        case Placeholder::Ip:
            out += ',';
            AppendIpToHex(value, out);
            return;
        case Placeholder::Comment:
            return;
        case Placeholder::TxtT:
            // Adds text part n and writes no parameter; the call line takes the current text
            // symbol n, without a line suffix.
            run.parts.Add(n, value, entry.text_length, entry.right_justify, entry.fill_with_zeros);
            Try([&] { CallTextOf(run).symbols[n] = run.text_symbols[n]; });
            return;
        case Placeholder::TxtPi:
            run.parts.Add(n, value, entry.text_length, entry.right_justify, entry.fill_with_zeros);
            // An empty pointer value still adds its part, but only the comma is written.
            if (value.empty()) {
                out += ',';
                return;
            }
            Try([&] {
                std::string symbol = SymbolWithLine(run.text_symbols[n], run.call_line);
                CallTextOf(run).symbols[n] = symbol;
                // Appended only after the symbol is stored, so for a call line out of range not
                // even the comma is written.
                out += ',';
                out += symbol;
            });
            return;
        case Placeholder::TxtX:
            Try([&] {
                const DataPoint& dp = run.dp();
                // Part length 0, so the entry's text length decides, else the data point's first
                // and second lengths of text n; a failing FormatText adds nothing, not even the
                // quotes.
                run.current_value = FormatText(value, 0, entry.text_length, dp.text_length_first[n],
                                               dp.text_length_second[n], entry.right_justify,
                                               entry.fill_with_zeros);
                out += ",\"";
                out += run.current_value;
                out += '"';
            });
            return;
        case Placeholder::TxtS: {
            std::string& symbol = run.text_symbols[n];
            // Kept trimmed in run.text_symbols, so later Txt entries and later call lines use this
            // symbol.
            symbol = Trim(value);
            out += ',';
            out += symbol;
            return;
        }
        case Placeholder::TxtL:
            // A value that is not a number leaves the stored length as it was; the stored length
            // is written either way.
            Try([&] { run.parts.text_length[n] = ToInt16(NumericValue(value)); });
            out += ',';
            out += IntText(run.parts.text_length[n]);
            return;
        case Placeholder::Int:
            // The scaled text is also kept in run.current_value.
            run.current_value = ScaleNumber(run, value, n, run.call_line, run.entry_index);
            out += ',';
            out += run.current_value;
            return;
        case Placeholder::Plain:
        case Placeholder::TxtC:
            break;
    }
    out += ',';
    out += value;
}

std::string FormatValue(CompileRun& run, std::string_view value, const FormatEntry& entry) {
    std::string out;
    AppendValue(run, value, entry, out);
    return out;
}

void AppendParameter(CompileRun& run, std::string_view value, const FormatEntry& entry,
                     std::string& out) {
    if (entry.used) {
        // A value step that fails adds nothing and the next one runs.
        auto append = [&](std::string_view part) {
            // out may already hold earlier parameters of the line; resize(mark) removes only what
            // this value added before it failed.
            const std::size_t mark = out.size();
            try {
                AppendValue(run, part, entry, out);
            } catch (const Fault&) {
                out.resize(mark);
            } catch (const std::exception&) {
                out.resize(mark);
            }
        };
        if (entry.repeat_count > 0) {
            std::vector<std::string_view> parts = SplitAt(value, entry.separator);
            const int r = entry.repeat_count;
            const int count = static_cast<int>(parts.size());
            // At most repeat_count parts are used and extra ones dropped; missing ones become bare
            // commas: "1,2" with repeat 3 in hex gives ",01h,02h,".
            for (int i = 0; i < count && i < r; ++i)
                append(parts[static_cast<std::size_t>(i)]);
            for (int i = count; i < r; ++i)
                out += ',';
        } else {
            append(value);
        }
        return;
    }

    const int n = entry.percent.digit;
    switch (entry.percent.family) {
        // Takes the data point's constant at text_constant_counter, or an empty one past the end,
        // adds it with part length -1 so FormatText keeps it as it is, and moves the counter on
        // either way, so constants are taken in turn across entries.
        case Placeholder::TxtC: {
            const int c = run.text_constant_counter;
            const DataPoint& dp = run.dp();
            std::string_view constant;
            if (c >= 0 && c < static_cast<int>(dp.text_constants.size()))
                constant = dp.text_constants[c];
            run.parts.Add(n, constant, -1, false, false);
            ++run.text_constant_counter;
            break;
        }
        case Placeholder::TxtPi: {
            // Overwrites the text of part count[n], the latest of text n, with the value; with no
            // part yet nothing is replaced.
            const int j = run.parts.count[n];
            if (j > 0)
                run.parts.text[n][j].assign(value);
            Try([&] {
                std::string symbol = SymbolWithLine(run.text_symbols[n], run.call_line);
                CallText& texts = CallTextOf(run);
                std::string& param = MacroCallParamOf(run);
                texts.symbols[n] = symbol;
                // The symbol goes straight onto the call line's params, not into out, so
                // BuildParameter returns empty here.
                param += "," + symbol;
            });
            break;
        }
        default:
            break;
    }
}

std::string BuildParameter(CompileRun& run, std::string_view value, const FormatEntry& entry) {
    std::string out;
    AppendParameter(run, value, entry, out);
    return out;
}

}  // namespace kv
