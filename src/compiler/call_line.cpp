#include "compiler/call_line.h"

#include <algorithm>
#include <vector>

#include "compiler/parameters.h"
#include "environment/fault.h"
#include "environment/numeric.h"
#include "environment/text.h"

namespace kv {

namespace {

std::vector<std::string_view> SplitComma(std::string_view text) {
    std::vector<std::string_view> items;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(',', start);
        if (at == std::string_view::npos) {
            items.push_back(text.substr(start));
            return items;
        }
        items.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

bool ItemMatches(std::string_view item, double v) {
    std::size_t first_dot = item.find('.');
    if (first_dot == std::string_view::npos)
        return NumericValue(item) == v;
    // "3.5" reads like "3..5": the text before the first and after the last ".".
    double lo = NumericValue(item.substr(0, first_dot));
    double hi = ToInt16(NumericValue(item.substr(item.rfind('.') + 1)));
    if (hi > lo)
        return lo <= v && v <= hi;
    if (hi == lo)
        return v == lo;
    return hi <= v && v <= lo;
}

}  // namespace

bool IsEndMark(std::string_view clc) {
    return EqualsNoCase(clc, "*End*") || EqualsNoCase(clc, "End");
}

bool IsInIndexesRange(std::string_view value, std::string_view range) {
    if (value.empty() || range.empty())
        return true;
    double v = 0.0;
    try {
        v = NumericValue(value);
    } catch (const Fault&) {
        v = 0.0;
    }
    for (std::string_view item : SplitComma(range)) {
        try {
            if (ItemMatches(item, v))
                return true;
        } catch (const Fault&) {
            // An item that cannot be read matches nothing.
        }
    }
    return false;
}

bool LineIsSelected(const CompileRun& run, const WorkbookAccess& workbook, const GroupTable& groups,
                    std::int16_t line, std::string_view clc) {
    const std::string c = ToUpper(clc);
    if (c == "*")
        return true;
    const SheetColumns& columns = run.columns();
    const bool cln_present = columns.cln != 0;
    const std::string n = cln_present ? workbook.ReadCell(line, columns.cln, true) : "";
    for (char ch : c) {
        for (const Group& g : groups) {
            if (g.letter.size() != 1 || g.letter[0] != ch)
                continue;
            if (g.selected == 0)
                break;
            if (!cln_present)
                return true;
            if (IsInIndexesRange(n, g.indexes_range))
                return true;
        }
    }
    return false;
}

void AddMacroParam(CallLine& line, bool counted, std::string_view text) {
    std::string& s = line.params;
    std::int16_t& c = line.param_count;
    if (c == 0) {
        // The first parameter of the line: appended, so that a symbol already put
        // there stays; a counted one gets its separator like every other.
        c = 2;
        if (counted)
            s += ',';
        s.append(text);
        return;
    }
    if (counted)
        c = Add16(c, 1);
    if (c % 11 != 0) {
        if (counted)
            s += ',';
        s.append(text);
        return;
    }
    if (!counted && text.empty())
        return;  // nothing to break the line for
    s += ",\r\n\t";
    s.append(counted ? text : text.substr(1));
}

void StartIndexedOccurrences(SheetResult& sheet, std::int16_t count) {
    sheet.occurrences.assign(static_cast<std::size_t>(count < 0 ? 0 : count), IndexedOccurrence{});
    const std::vector<double>& numbers = sheet.columns.indexed[0].numbers;
    for (std::size_t i = 0; i < sheet.occurrences.size() && i < numbers.size(); ++i)
        sheet.occurrences[i].index_text = NumberText(numbers[i]);
}

void BuildCallLine(CompileRun& run, const WorkbookAccess& workbook, std::int16_t line,
                   std::int16_t call_line) {
    const DataPoint& dp = run.dp();
    SheetResult& sheet = run.sheet();
    run.call_line = call_line;
    if (call_line < 1)
        fault::Raise(fault::kSubscript);
    // Lines are built in order; a line built again starts afresh.
    if (static_cast<std::size_t>(call_line) > sheet.lines.size())
        sheet.lines.resize(static_cast<std::size_t>(call_line));
    CallLine& result = sheet.Line(call_line);
    result = CallLine{};
    // Lines of a sheet are alike: room for what the line before took saves
    // growing the text step by step.
    if (call_line > 1)
        result.params.reserve(sheet.Line(call_line - 1).params.size());

    const SheetColumns& columns = sheet.columns;
    const int fixed_count = dp.fixed_count;
    std::vector<std::string_view>& values = run.fixed_values;
    values.resize(static_cast<std::size_t>(std::max(fixed_count, 0)));
    if (run.fixed_buffers.size() < values.size())
        run.fixed_buffers.resize(values.size());
    for (int k = 0; k < fixed_count; ++k) {
        run.entry_index = static_cast<std::int16_t>(k);
        const FormatEntry& e = dp.fixed[static_cast<std::size_t>(k)];
        const std::int16_t position = columns.fixed[static_cast<std::size_t>(k)];
        std::string& buffer = run.fixed_buffers[static_cast<std::size_t>(k)];
        std::string_view& value = values[static_cast<std::size_t>(k)];
        if (!e.used) {
            value = {};
            continue;
        }
        if (e.optional && position == 0) {
            buffer.clear();
            value = buffer;
        } else if (e.letter_case != LetterCase::AsIs) {
            workbook.ReadCellInto(line, position, false, buffer);
            if (e.letter_case == LetterCase::Lower) {
                ToLowerInPlace(buffer);
            } else {
                ToUpperInPlace(buffer);
            }
            value = buffer;
        } else {
            // Most texts are used as the cell holds them: no copy.
            value = workbook.CellView(line, position, buffer);
        }
    }

    run.text_constant_counter = 0;
    run.parts.Clear();

    std::string& p = run.param_buffer;
    for (int k = 0; k < fixed_count; ++k) {
        run.entry_index = static_cast<std::int16_t>(k);
        const FormatEntry& e = dp.fixed[static_cast<std::size_t>(k)];
        p.clear();
        AppendParameter(run, values[static_cast<std::size_t>(k)], e, p);
        AddMacroParam(result, false, p);
        if (run.builder_fatal)
            return;
    }

    for (int n = 0; n < TextParts::kTexts; ++n) {
        if (run.parts.count[n] <= 0)
            continue;
        std::string& body = result.texts.bodies[static_cast<std::size_t>(n)];
        for (int j = 1; j <= run.parts.count[n]; ++j) {
            std::string f =
                FormatText(run.parts.text[n][j], run.parts.length[n][j], run.parts.text_length[n],
                           dp.text_length_first[n], dp.text_length_second[n],
                           run.parts.right_justify[n][j], run.parts.fill_with_zeros[n][j]);
            if (j > 1)
                body += '\\';
            body += f;
            run.current_value = std::move(f);
        }
    }

    const int variable_count = dp.variable_count;
    for (int k = 0; k < variable_count; ++k) {
        const VariableDataRow& v = dp.variable[static_cast<std::size_t>(k)];
        const bool quoted = v.suffix == "Txt_x";
        const auto& found = columns.variable[static_cast<std::size_t>(k)];
        for (const SheetColumns::Variable& occurrence : found) {
            AddMacroParam(result, true, IntText(occurrence.number));
            workbook.ReadCellInto(line, occurrence.position, false, run.current_value);
            if (quoted) {
                p.assign(1, '"');
                p += run.current_value;
                p += '"';
                AddMacroParam(result, true, p);
            } else {
                AddMacroParam(result, true, run.current_value);
            }
        }
        for (int m = static_cast<int>(found.size()) + 1; m <= v.p2; ++m) {
            AddMacroParam(result, true, quoted ? ",\"\"" : ",");
        }
    }

    if (!run.indexed_mode)
        return;
    const int indexed_count = dp.indexed_count;
    const std::vector<double>& numbers = columns.indexed[0].numbers;
    if (numbers.size() > sheet.occurrences.size())
        fault::Raise(fault::kSubscript);
    result.indexed.resize(numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        IndexedOccurrence& occurrence = sheet.occurrences[i];
        occurrence.index_value = ToInt16(numbers[i]);
        std::string& param = result.indexed[i];
        param.assign(occurrence.index_text);
        for (int k = 0; k < indexed_count; ++k) {
            const auto& positions = columns.indexed[static_cast<std::size_t>(k)].positions;
            if (i >= positions.size())
                fault::Raise(fault::kSubscript);
            std::string& value = run.cell_buffer;
            workbook.ReadCellInto(line, positions[i], false, value);
            run.current_value = value;
            AppendParameter(run, value, dp.indexed[static_cast<std::size_t>(k)], param);
        }
    }
}

}  // namespace kv
