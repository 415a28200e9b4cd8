/*
 * Reads an OpenDocument or OpenOffice.org 1.x spreadsheet from its zip file into a Workbook.
 * ReadOpenDocumentFile checks the optional mimetype entry and the size of content.xml, then
 * streams that entry in 64 KiB chunks through OpenDocumentParser::Feed and collects the result
 * with Take. The parser hands expat's callbacks to State, which resolves namespace prefixes itself
 * and tracks the current sheet, row and cell. Each row's cells are gathered as runs of repeated
 * slots and written to the sheet when the row ends. Exceptions raised in callbacks are stored and
 * rethrown by Feed once XML_Parse has returned.
 */
#include "workbook/ods_reader.h"

#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "environment/text.h"
#include "workbook/number_format.h"
#include "workbook/read_limits.h"

namespace kv {

namespace {

// Only the namespaces this reader acts on; every other URI is Other.
enum class Ns { Other, Office, Table, Text, CalcExt };

Ns NamespaceOf(std::string_view uri) {
    // OpenDocument and OpenOffice.org 1.x names of the same namespaces. Every
    // element and attribute name comes here: the length sorts out most.
    static constexpr std::pair<std::string_view, Ns> kKnown[] = {
        {"urn:oasis:names:tc:opendocument:xmlns:table:1.0", Ns::Table},
        {"urn:oasis:names:tc:opendocument:xmlns:office:1.0", Ns::Office},
        {"urn:oasis:names:tc:opendocument:xmlns:text:1.0", Ns::Text},
        {"http://openoffice.org/2000/table", Ns::Table},
        {"http://openoffice.org/2000/office", Ns::Office},
        {"http://openoffice.org/2000/text", Ns::Text},
        {"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0", Ns::CalcExt},
    };
    for (const auto& [name, ns] : kKnown) {
        if (uri.size() == name.size() && uri == name)
            return ns;
    }
    return Ns::Other;
}

// `local` views expat's name string, so it is valid only during the callback that got it.
struct Name {
    Ns ns;
    std::string_view local;
};

// A repeat count attribute: at least 1; huge values are cut to what a sheet holds.
long long RepeatCount(std::string_view v) {
    long long n = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // Text that is not a number, a count below 1 or one overflowing long long all give 1; a count
    // above kMaxRows is cut to it.
    if (ec != std::errc() || n < 1)
        return 1;
    return std::min<long long>(n, read_limits::kMaxRows);
}

std::optional<double> ParseNumber(std::string_view v) {
    v = std::string_view(v.data(), v.size());
    // from_chars accepts neither leading blanks nor a '+' sign, so both are removed first: "
    // +2.5" gives 2.5.
    while (!v.empty() && v.front() == ' ')
        v.remove_prefix(1);
    if (!v.empty() && v.front() == '+')
        v.remove_prefix(1);
    double d = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
    // Text after the number is ignored, so "2.5abc" still gives 2.5.
    if (ec != std::errc() || p == v.data())
        return std::nullopt;
    return d;
}

// "PT14H30M00S" (also with days or a sign) as a fraction of a day.
std::optional<double> ParseDuration(std::string_view v) {
    // "PT14H30M00S" goes 'T' (time part), 14 H = 50400 s, 30 M = 1800 s, 00 S = 0, giving 52200 /
    // 86400 = 0.6041666.
    bool negative = !v.empty() && v.front() == '-';
    if (negative)
        v.remove_prefix(1);
    if (v.empty() || v.front() != 'P')
        return std::nullopt;
    v.remove_prefix(1);
    double seconds = 0;
    bool in_time = false;
    while (!v.empty()) {
        if (v.front() == 'T') {
            in_time = true;
            v.remove_prefix(1);
            continue;
        }
        double n = 0;
        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        if (ec != std::errc())
            return std::nullopt;
        v.remove_prefix(static_cast<std::size_t>(p - v.data()));
        // A number with no unit letter after it is refused.
        if (v.empty())
            return std::nullopt;
        char unit = v.front();
        v.remove_prefix(1);
        // Days are taken anywhere; hours, minutes and seconds only after 'T', so a month 'M' or a
        // year 'Y' is refused.
        if (unit == 'D') {
            seconds += n * 86400;
        } else if (unit == 'H' && in_time) {
            seconds += n * 3600;
        } else if (unit == 'M' && in_time) {
            seconds += n * 60;
        } else if (unit == 'S' && in_time) {
            seconds += n;
        } else {
            return std::nullopt;
        }
    }
    return (negative ? -seconds : seconds) / 86400.0;
}

enum class ValueType { None, Float, Date, Time, Boolean, String };

// Percentages and currencies are stored as plain numbers; an unknown type gives None, and such a
// cell keeps only its text.
ValueType ValueTypeOf(std::string_view v) {
    if (v == "float" || v == "percentage" || v == "currency")
        return ValueType::Float;
    if (v == "date")
        return ValueType::Date;
    if (v == "time")
        return ValueType::Time;
    if (v == "boolean")
        return ValueType::Boolean;
    if (v == "string")
        return ValueType::String;
    return ValueType::None;
}

}  // namespace

// Parse state shared by the expat callbacks: namespace bindings, the workbook being built, and the
// current sheet, row and cell.
struct OpenDocumentParser::State {
    XML_Parser parser = nullptr;
    std::exception_ptr fault;

    // Namespaces are resolved here, not by expat: its namespace mode builds a
    // "uri name" string for every element and attribute, a quarter of the
    // parse. Declarations are scoped to the element that makes them.
    struct Scope {
        Ns ns;
        int depth;
    };
    struct PrefixHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view v) const {
            return std::hash<std::string_view>{}(v);
        }
    };
    // Prefix (empty: the default namespace) to its bindings, innermost last.
    std::unordered_map<std::string, std::vector<Scope>, PrefixHash, std::equal_to<>> bindings;
    // Each entry points at a `bindings` vector and the depth that pushed to it; pointers into
    // unordered_map values stay valid across rehashing.
    std::vector<std::pair<std::vector<Scope>*, int>> declared;  // in order, to undo by depth
    // The last prefixes looked up; any change of the bindings empties it.
    struct Cached {
        // Keys of `bindings` are only ever added, so this view stays valid.
        std::string_view prefix;  // a key of `bindings`
        Ns ns;
    };
    // When all eight slots are used, each new lookup overwrites the last one.
    mutable std::array<Cached, 8> cache{};
    mutable std::size_t cached = 0;

    // Start calls this after raising `depth` and before resolving the element's name, so an
    // element's own xmlns attributes apply to its name and attributes.
    void Declare(const XML_Char** atts) {
        for (int i = 0; atts[i] != nullptr; i += 2) {
            const char* a = atts[i];
            // Matches "xmlns" and "xmlns:p" but not a longer name such as "xmlnsx"; the
            // first-character test skips most attributes cheaply.
            if (a[0] != 'x' || std::strncmp(a, "xmlns", 5) != 0 || (a[5] != 0 && a[5] != ':'))
                continue;
            const std::string_view prefix =
                a[5] == 0 ? std::string_view() : std::string_view(a + 6);
            const std::string_view uri = atts[i + 1];
            // Not namespace-well-formed: an empty prefix, a prefix undeclared,
            // the reserved prefixes rebound.
            if ((a[5] == ':' && (prefix.empty() || uri.empty())) || prefix == "xmlns" ||
                prefix.find(':') != std::string_view::npos) {
                read_limits::Invalid();
            }
            // Resolve handles the xml and xmlns prefixes itself, so a binding of "xml" is not
            // stored.
            if (prefix == "xml")
                continue;
            auto it = bindings.find(prefix);
            if (it == bindings.end())
                it = bindings.emplace(std::string(prefix), std::vector<Scope>()).first;
            it->second.push_back({NamespaceOf(uri), depth});
            declared.emplace_back(&it->second, depth);
            // A new binding may shadow a cached one, so the cache is dropped.
            cached = 0;
        }
    }
    void Undeclare(int d) {
        // Bindings of deeper elements were already undone at their ends, so those of depth `d` are
        // at the back; popping restores any outer binding of the prefix.
        while (!declared.empty() && declared.back().second == d) {
            declared.back().first->pop_back();
            declared.pop_back();
            cached = 0;
        }
    }

    // An element or attribute name by its namespace. Attributes without a
    // prefix have none; an unbound prefix makes the document invalid.
    Name Resolve(const XML_Char* qname, bool attribute) const {
        const char* colon = std::strchr(qname, ':');
        std::string_view prefix;
        std::string_view local(qname);
        if (colon != nullptr) {
            prefix = std::string_view(qname, static_cast<std::size_t>(colon - qname));
            local = std::string_view(colon + 1);
            if (prefix == "xml" || prefix == "xmlns")
                return {Ns::Other, local};
        } else if (attribute) {
            return {Ns::Other, local};
        }
        for (std::size_t i = 0; i < cached; ++i) {
            if (cache[i].prefix.size() == prefix.size() && cache[i].prefix == prefix)
                return {cache[i].ns, local};
        }
        const auto it = bindings.find(prefix);
        if (it != bindings.end() && !it->second.empty()) {
            const Ns ns = it->second.back().ns;
            // The cache keeps the map's own key, not the view into expat's string, since that view
            // dies with the callback.
            cache[cached < cache.size() ? cached++ : cache.size() - 1] = {it->first, ns};
            return {ns, local};
        }
        if (colon == nullptr)
            return {Ns::Other, local};  // no default namespace declared
        read_limits::Invalid();
    }
    Name Attribute(const XML_Char* qname) const { return Resolve(qname, true); }
    Workbook workbook;
    bool spreadsheet = false;  // the document says it is one
    int depth = 0;
    // Depth of the element being skipped; every start, end and text inside it is ignored until
    // that element closes.
    int skip_depth = 0;  // inside an element whose text is not the cell's

    // The current sheet and row.
    Sheet* sheet = nullptr;
    int table_depth = 0;
    // Sheet rows and columns are 1-based for Put, so row `row + 1` is the next one written.
    long long row = 0;  // rows done in the current sheet
    long long row_repeat = 1;
    long long column = 0;  // columns done in the current row
    // A cell's slot with its 0-based first column and repeat count; writing waits for EndRow
    // because the row's repeat count applies to every cell.
    struct Run {
        long long first, count;
        CellSlot slot;
    };
    std::vector<Run> runs;
    // Totals of sheets already ended, so CheckBudget limits the whole workbook, not one sheet.
    std::size_t done_slots = 0, done_text = 0;

    // The current cell.
    bool in_cell = false;
    int cell_depth = 0;
    bool covered = false;
    long long cell_repeat = 1;
    ValueType type = ValueType::None;
    bool error = false;
    std::string value, date_value, time_value, boolean_value;
    std::optional<std::string> string_value;
    std::string text;          // UTF-8 paragraphs, joined by LF
    std::string shown_buffer;  // the shown text of the cell being ended, kept between cells
    int paragraphs = 0;
    int para_depth = 0;  // depth of the open paragraph, 0: none

    // Only the first fault is kept. Stopping the parser makes XML_Parse return, after which Feed
    // rethrows the fault.
    void Fail(std::exception_ptr e) {
        if (!fault)
            fault = e;
        XML_StopParser(parser, XML_FALSE);
    }

    // Adds the finished sheets, the current sheet and the text of the open cell.
    void CheckBudget() const {
        if (sheet == nullptr)
            return;
        if (done_slots + sheet->slot_count() > read_limits::kMaxCellSlots ||
            done_text + sheet->text_bytes() + text.size() > read_limits::kMaxTextBytes) {
            read_limits::TooLarge();
        }
    }

    // Text is kept as written, blanks included, as LibreOffice shows it (the
    // files it writes use text:s for runs of blanks anyway).
    void AddChars(std::string_view s) {
        text.append(s);
        // Checks the open cell's text alone as it grows, before the whole-workbook budget is
        // checked at cell end.
        if (text.size() > read_limits::kMaxTextBytes)
            read_limits::TooLarge();
    }

    void StartSheet(const XML_Char** atts) {
        std::string name;
        for (int i = 0; atts[i] != nullptr; i += 2) {
            Name a = Attribute(atts[i]);
            if (a.ns == Ns::Table && a.local == "name")
                name = Utf8ToCp1252(atts[i + 1]);
        }
        workbook.sheets.emplace_back(std::move(name));
        sheet = &workbook.sheets.back();
        row = 0;
    }
    void EndSheet() {
        if (sheet == nullptr)
            return;
        // Compact runs first, so the totals count the sheet as it is kept.
        sheet->Compact();
        done_slots += sheet->slot_count();
        done_text += sheet->text_bytes();
        sheet = nullptr;
    }

    void StartRow(const XML_Char** atts) {
        row_repeat = 1;
        for (int i = 0; atts[i] != nullptr; i += 2) {
            Name a = Attribute(atts[i]);
            if (a.ns == Ns::Table && a.local == "number-rows-repeated") {
                row_repeat = RepeatCount(atts[i + 1]);
            }
        }
        column = 0;
        runs.clear();
    }
    void EndRow() {
        // Only rows with content are stored; repeated empty rows just move on.
        if (!runs.empty()) {
            // Copies stop at kMaxRows; with row kMaxRows - 2 and a repeat of 1000, only two copies
            // are written. Checking after each copy stops a large repeat of a wide row early.
            for (long long r = 0; r < row_repeat && row + r < read_limits::kMaxRows; ++r) {
                for (const Run& run : runs) {
                    for (long long c = 0; c < run.count; ++c) {
                        sheet->Put(static_cast<int>(row + r + 1),
                                   static_cast<int>(run.first + c + 1), run.slot);
                    }
                }
                CheckBudget();
            }
        }
        // Empty rows, repeated or not, still advance the row position.
        row = std::min<long long>(row + row_repeat, read_limits::kMaxRows);
        runs.clear();
    }

    void StartCell(const XML_Char** atts, bool is_covered) {
        in_cell = true;
        // Lets Start take only direct child paragraphs as text, and lets EndElement find the
        // cell's end.
        cell_depth = depth;
        covered = is_covered;
        cell_repeat = 1;
        type = ValueType::None;
        error = false;
        // Every field from the previous cell is reset, or its values would carry into this one.
        value.clear();
        date_value.clear();
        time_value.clear();
        boolean_value.clear();
        string_value.reset();
        text.clear();
        paragraphs = 0;
        for (int i = 0; atts[i] != nullptr; i += 2) {
            Name a = Attribute(atts[i]);
            std::string_view v = atts[i + 1];
            if (a.ns == Ns::Table && a.local == "number-columns-repeated") {
                cell_repeat = RepeatCount(v);
            } else if (a.ns == Ns::CalcExt && a.local == "value-type") {
                // An error cell gets its code from the shown text in EndCell.
                error = v == "error";
            } else if (a.ns == Ns::Office || a.ns == Ns::Table) {
                // OpenDocument keeps values in office:, OpenOffice.org 1.x in table:.
                if (a.local == "value-type") {
                    type = ValueTypeOf(v);
                } else if (a.local == "value") {
                    value = v;
                } else if (a.local == "date-value") {
                    date_value = v;
                } else if (a.local == "time-value") {
                    time_value = v;
                } else if (a.local == "boolean-value") {
                    boolean_value = v;
                } else if (a.local == "string-value") {
                    // When present, the stored text comes from office:string-value rather than
                    // from the paragraphs.
                    string_value = Utf8ToCp1252(v);
                }
            }
        }
    }

    void EndCell() {
        in_cell = false;
        long long first = column;
        // The run is cut at the last column: at column kMaxColumns - 3 a repeat of 10 gives count
        // 3; past the last column, count is 0 and the cell is dropped.
        long long count = std::min<long long>(cell_repeat, read_limits::kMaxColumns - column);
        column = std::min<long long>(column + cell_repeat, read_limits::kMaxColumns);
        // Covered, cut-off and sheetless cells have still advanced `column` above, so later cells
        // keep their positions.
        if (covered || count <= 0 || sheet == nullptr)
            return;  // a merged cell shows nothing

        bool has_text = paragraphs > 0;
        std::string& shown = shown_buffer;
        if (has_text)
            Utf8ToCp1252Into(text, shown);
        else
            shown.clear();
        CellSlot slot;
        std::optional<double> number;
        switch (type) {
            case ValueType::Float:
                // A value that does not parse leaves `number` empty, and the cell falls to the
                // text branch.
                number = ParseNumber(value);
                break;
            case ValueType::Date:
                number = ParseIsoDate(date_value);
                if (number)
                    slot.flags |= CellSlot::kDate;
                break;
            case ValueType::Time:
                number = ParseDuration(time_value);
                if (number)
                    slot.flags |= CellSlot::kDate;
                break;
            case ValueType::Boolean:
                slot.kind = CellKind::Boolean;
                // Only "true" or "1" give 1; any other text, or no attribute, gives 0.
                number = (boolean_value == "true" || boolean_value == "1") ? 1.0 : 0.0;
                break;
            case ValueType::String:
            case ValueType::None:
                break;
        }
        // The error overrides any type the cell declared, including the date flag.
        if (error) {
            slot.kind = CellKind::Error;
            number = ErrorCodeOf(shown);
            slot.flags = 0;
        }
        if (number) {
            if (slot.kind == CellKind::Empty)
                slot.kind = CellKind::Number;
            // The payload holds the double's bits; the shown text is stored offset by one, so a
            // shown field of 0 never names a stored text.
            slot.payload = std::bit_cast<std::uint64_t>(*number);
            if (has_text)
                slot.shown = sheet->AddText(shown) + 1;
        } else if (string_value || has_text) {
            // Text cells, and values this reader cannot take as numbers.
            slot.kind = CellKind::Text;
            slot.flags = 0;
            const std::string_view stored =
                string_value ? std::string_view(*string_value) : std::string_view(shown);
            slot.payload = sheet->AddText(stored);
            if (has_text) {
                // When the shown text equals the stored text, a flag replaces a second copy.
                if (stored == shown) {
                    slot.flags |= CellSlot::kShownIsText;
                } else {
                    slot.shown = sheet->AddText(shown) + 1;
                }
            }
        } else {
            // A cell with neither value nor text adds no run, so it stays empty in the sheet.
            return;  // empty
        }
        runs.push_back({first, count, slot});
        CheckBudget();
    }

    void Start(const XML_Char* full, const XML_Char** atts) {
        // The depth limit is checked before any other work on the element.
        ++depth;
        if (depth > read_limits::kMaxXmlDepth)
            read_limits::Invalid();
        Declare(atts);
        // The name is resolved even inside skipped content, so an unbound prefix anywhere makes
        // the document invalid.
        Name n = Resolve(full, false);
        if (skip_depth > 0)
            return;
        if (in_cell) {
            if (para_depth == 0) {
                // Only paragraphs right inside the cell are its text; notes and
                // drawings anchored to it are not.
                if (depth == cell_depth + 1 && n.ns == Ns::Text &&
                    (n.local == "p" || n.local == "h")) {
                    // Paragraphs are joined by LF: two text:p holding "a" and "b" give "a\nb".
                    if (paragraphs++ > 0)
                        text.push_back('\n');
                    para_depth = depth;
                } else {
                    // Any other child of the cell is skipped whole, with its descendants.
                    skip_depth = depth;
                }
                return;
            }
            // Inside a paragraph, elements outside the text namespace, notes and ruby text are
            // skipped; other text elements such as spans pass their characters through.
            if (n.ns != Ns::Text || n.local == "note" || n.local == "ruby-text") {
                skip_depth = depth;
            } else if (n.local == "s") {
                long long c = 1;
                for (int i = 0; atts[i] != nullptr; i += 2) {
                    Name a = Attribute(atts[i]);
                    if (a.ns == Ns::Text && a.local == "c") {
                        std::string_view v = atts[i + 1];
                        // A text:c that does not parse leaves the count at 1; the clamp then makes
                        // "0" a single blank and "100000" 65535 blanks.
                        std::from_chars(v.data(), v.data() + v.size(), c);
                    }
                }
                c = std::clamp<long long>(c, 1, 65535);
                AddChars(std::string(static_cast<std::size_t>(c), ' '));
            } else if (n.local == "tab" || n.local == "tab-stop") {  // 1.x: tab-stop
                AddChars("\t");
            } else if (n.local == "line-break") {
                AddChars("\n");
            }
            return;
        }
        // Office elements mark the document as a spreadsheet or skip annotations; none of them
        // open a sheet.
        if (n.ns == Ns::Office) {
            if (n.local == "spreadsheet") {
                spreadsheet = true;
            } else if (n.local == "document-content" || n.local == "document") {
                for (int i = 0; atts[i] != nullptr; i += 2) {
                    Name a = Attribute(atts[i]);
                    if (a.ns == Ns::Office && a.local == "class" &&
                        std::string_view(atts[i + 1]) == "spreadsheet") {
                        spreadsheet = true;
                    }
                }
            } else if (n.local == "annotation") {
                skip_depth = depth;
            }
            return;
        }
        if (n.ns != Ns::Table)
            return;
        if (n.local == "table") {
            // Only the outermost table opens a sheet, and only after the document has said it is a
            // spreadsheet; nested tables are passed through.
            if (table_depth++ == 0 && spreadsheet)
                StartSheet(atts);
        } else if (sheet == nullptr || table_depth != 1) {
            return;
        } else if (n.local == "table-row") {
            StartRow(atts);
        } else if (n.local == "table-cell" || n.local == "covered-table-cell") {
            StartCell(atts, n.local == "covered-table-cell");
        } else if (n.local == "table-column" || n.local == "shapes" ||
                   n.local == "named-expressions") {
            skip_depth = depth;
        }
    }

    void End(const XML_Char* full) {
        // `depth` drops first, but EndElement gets the element's own depth, and its bindings are
        // undone only after its name is resolved.
        const int d = depth--;
        EndElement(full, d);
        Undeclare(d);
    }
    void EndElement(const XML_Char* full, int d) {
        if (skip_depth > 0) {
            if (d == skip_depth)
                skip_depth = 0;
            return;
        }
        // Inside a cell only the paragraph's end and the cell's end matter; other ends are nested
        // text elements.
        if (in_cell) {
            if (d == para_depth) {
                para_depth = 0;
            } else if (d == cell_depth) {
                EndCell();
            }
            return;
        }
        Name n = Resolve(full, false);
        if (n.ns != Ns::Table)
            return;
        if (n.local == "table") {
            if (--table_depth == 0)
                EndSheet();
        } else if (sheet != nullptr && table_depth == 1 && n.local == "table-row") {
            EndRow();
        }
    }

    // The trampolines catch every exception so that none passes through expat's frames; the fault
    // is stored instead.
    static void OnStart(void* self, const XML_Char* name, const XML_Char** atts) {
        auto* s = static_cast<State*>(self);
        try {
            s->Start(name, atts);
        } catch (...) {
            s->Fail(std::current_exception());
        }
    }
    static void OnEnd(void* self, const XML_Char* name) {
        auto* s = static_cast<State*>(self);
        try {
            s->End(name);
        } catch (...) {
            s->Fail(std::current_exception());
        }
    }
    static void OnText(void* self, const XML_Char* data, int len) {
        auto* s = static_cast<State*>(self);
        // Characters count only inside an open cell paragraph and outside skipped elements.
        if (s->para_depth == 0 || s->skip_depth > 0 || len <= 0)
            return;
        try {
            s->AddChars(std::string_view(data, static_cast<std::size_t>(len)));
        } catch (...) {
            s->Fail(std::current_exception());
        }
    }
    // The documents carry no internal DTD; one with entity declarations is
    // refused before any entity can be expanded.
    static void OnDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*,
                          int has_internal_subset) {
        // A DOCTYPE without an internal subset is accepted.
        if (has_internal_subset != 0) {
            auto* s = static_cast<State*>(self);
            s->Fail(
                std::make_exception_ptr(Fault(read_limits::kInvalidFormat, "Invalid file format")));
        }
    }
    static void OnEntity(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                         const XML_Char*, const XML_Char*, const XML_Char*) {
        auto* s = static_cast<State*>(self);
        // Any entity declaration fails the parse, even one in an external subset.
        s->Fail(std::make_exception_ptr(Fault(read_limits::kInvalidFormat, "Invalid file format")));
    }
};

OpenDocumentParser::OpenDocumentParser() : state_(new State) {
    state_->parser = XML_ParserCreate(nullptr);
    if (state_->parser == nullptr) {
        // The destructor does not run when a constructor throws, so the State is freed here.
        delete state_;
        throw Fault(read_limits::kOutOfMemory, "Out of memory");
    }
    XML_SetUserData(state_->parser, state_);
    XML_SetElementHandler(state_->parser, &State::OnStart, &State::OnEnd);
    XML_SetCharacterDataHandler(state_->parser, &State::OnText);
    XML_SetStartDoctypeDeclHandler(state_->parser, &State::OnDoctype);
    XML_SetEntityDeclHandler(state_->parser, &State::OnEntity);
    // External parameter entities are never read.
    XML_SetParamEntityParsing(state_->parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

OpenDocumentParser::~OpenDocumentParser() {
    XML_ParserFree(state_->parser);
    delete state_;
}

void OpenDocumentParser::Feed(std::string_view chunk, bool last) {
    // XML_Parse takes an int length, so a larger chunk cannot be passed.
    if (chunk.size() > static_cast<std::size_t>(INT32_MAX))
        read_limits::Invalid();
    XML_Status st = XML_Parse(state_->parser, chunk.data(), static_cast<int>(chunk.size()),
                              last ? XML_TRUE : XML_FALSE);
    // The stored fault is checked before the status because Fail's stop also makes the status an
    // error; this way the original exception is thrown, not a generic invalid format.
    if (state_->fault)
        std::rethrow_exception(state_->fault);
    if (st != XML_STATUS_OK)
        read_limits::Invalid();
}

Workbook OpenDocumentParser::Take() {
    // Take needs the spreadsheet mark and every element closed; a document cut short fails here.
    if (!state_->spreadsheet || state_->depth != 0)
        read_limits::Invalid();
    return std::move(state_->workbook);
}

namespace {

struct ZipCloser {
    // zip_discard closes the archive without writing to it.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

bool IsSpreadsheetMimeType(std::string_view m) {
    return m == "application/vnd.oasis.opendocument.spreadsheet" ||
           m == "application/vnd.oasis.opendocument.spreadsheet-template" ||
           m == "application/vnd.sun.xml.calc" || m == "application/vnd.sun.xml.calc.template";
}

}  // namespace

Workbook ReadOpenDocumentFile(const std::string& path, std::uint64_t max_unpacked) {
    int err = 0;
    std::unique_ptr<zip_t, ZipCloser> zip(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err));
    if (!zip)
        read_limits::Invalid();

    zip_int64_t mime = zip_name_locate(zip.get(), "mimetype", 0);
    // The mimetype entry is optional; when present, its first 128 bytes, trimmed of trailing
    // newlines and blanks, must name a spreadsheet type.
    if (mime >= 0) {
        std::unique_ptr<zip_file_t, ZipFileCloser> f(zip_fopen_index(zip.get(), mime, 0));
        if (!f)
            read_limits::Invalid();
        char buf[128];
        zip_int64_t n = zip_fread(f.get(), buf, sizeof buf);
        if (n < 0)
            read_limits::Invalid();
        std::string_view m(buf, static_cast<std::size_t>(n));
        while (!m.empty() && (m.back() == '\n' || m.back() == '\r' || m.back() == ' ')) {
            m.remove_suffix(1);
        }
        if (!IsSpreadsheetMimeType(m))
            read_limits::Invalid();
    }

    zip_int64_t index = zip_name_locate(zip.get(), "content.xml", 0);
    if (index < 0)
        read_limits::Invalid();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(index), 0, &st) != 0) {
        read_limits::Invalid();
    }
    bool sized = (st.valid & ZIP_STAT_SIZE) != 0;
    // The declared size is refused before reading; bytes are also counted while reading, since the
    // size may be absent or wrong.
    if (sized && st.size > max_unpacked)
        read_limits::TooLarge();

    std::unique_ptr<zip_file_t, ZipFileCloser> file(
        zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(index), 0));
    if (!file)
        read_limits::Invalid();
    OpenDocumentParser parser;
    std::vector<char> buf(1 << 16);
    std::uint64_t total = 0;
    for (;;) {
        zip_int64_t n = zip_fread(file.get(), buf.data(), buf.size());
        if (n < 0)
            read_limits::Invalid();
        if (n == 0)
            break;
        total += static_cast<std::uint64_t>(n);
        if (total > max_unpacked)
            read_limits::TooLarge();
        // Chunks go in with `last` false; the empty final feed below ends the document.
        parser.Feed(std::string_view(buf.data(), static_cast<std::size_t>(n)), false);
    }
    // An entry that unpacks to another size than it declares is damaged.
    if (sized && total != st.size)
        read_limits::Invalid();
    parser.Feed({}, true);
    return parser.Take();
}

}  // namespace kv
