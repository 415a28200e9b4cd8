/*
 * Builds an Office Open XML workbook in memory from a Workbook and can write it to disk in one
 * atomic step. BuildXlsxFile checks the workbook first. It then renders each package part as an
 * XML string: content types, package and workbook relationships, the sheet list, a fixed style
 * sheet, one worksheet per sheet, and the shared strings last. A single SharedStrings object is
 * passed through every SheetXml call, so its table can only be rendered after the last sheet. The
 * finished texts are kept in a vector, added to a MemoryZip and closed into the output bytes.
 */
#include "workbook/xlsx_writer.h"

#include <charconv>
#include <cmath>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "environment/text.h"
#include "workbook/memory_zip.h"
#include "workbook/writing_checks.h"

namespace kv {

namespace {

// Excel's own limit on sheet names.
constexpr std::size_t kMaxSheetNameLength = 31;

// Written at the head of every part, including the root relationships, which get it when the parts
// are assembled.
constexpr const char* kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves both as the workbook's "r" namespace and as the base of each relationship Type, with
// "/worksheet", "/styles" or "/sharedStrings" appended.
constexpr const char* kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Cell formats of styles.xml: 0 general, 1 a day, 2 a day and a time.
constexpr int kDayXf = 1;
// These indices must match the order of the xf entries in StylesXml's cellXfs, which the
// static_assert there ties to them, and the "1" and "2" that AppendCell writes.
constexpr int kDayTimeXf = 2;

// A null pointer means the caller wants no message, so every failure path can call this
// unconditionally.
void SetError(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
}

// A Windows-1252 text as UTF-8 character data. Control characters that XML
// cannot hold, and a literal "_x" that a reader would take for one, are
// written as "_xHHHH_" escapes.
std::string Escape(std::string_view text) {
    // Input is converted to UTF-8 before any test, so the multi-byte sequences all have bytes of
    // 0x80 or more and pass through the last branch unchanged.
    std::string out;
    const std::string utf8 = Cp1252ToUtf8(text);
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const auto u = static_cast<unsigned char>(c);
        // Only the double quote is escaped among the quote marks, because every attribute this
        // writer emits is double-quoted.
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '"') {
            out += "&quot;";
        } else if (c == '\r') {
            out += "_x000D_";  // XML would turn it into a line feed
        } else if (u < 0x20 && c != '\t' && c != '\n') {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += "_x00";
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 15]);
            out.push_back('_');
        } else if (c == '_' && i + 1 < utf8.size() && utf8[i + 1] == 'x') {
            out += "_x005F_";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Bijective base 26, with 1 as "A". Example 27: rest 0 gives 'A' and column becomes 1, then 'A'
// again, so "AA". Example 16384: 'D', then 630 gives 'F', then 24 gives 'X', so "XFD". Zero or a
// negative column yields an empty name.
std::string ColumnName(int column) {
    std::string name;
    while (column > 0) {
        const int rest = (column - 1) % 26;
        name.insert(name.begin(), static_cast<char>('A' + rest));
        column = (column - 1) / 26;
    }
    return name;
}

// The shortest text that reads back to the same double.
std::string ExactNumber(double value) {
    // std::to_chars without a precision gives the shortest text that round-trips, which fits
    // easily in 32 bytes. The "0" fallback covers only a failed conversion. The header says
    // non-finite numbers are refused before writing.
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// Texts as Excel keeps them: each once, in the shared strings, which cells
// name by index.
class SharedStrings {
  public:
    // try_emplace proposes the current size as the index, so new texts get 0, 1, 2… in first-seen
    // order, matching the order of their <si> entries. For the texts "a", "b", "a" the indices are
    // 0, 1, 0, with count 3 and uniqueCount 2.
    std::size_t IndexOf(const std::string& text) {
        auto [it, added] = index_.try_emplace(text, index_.size());
        if (added)
            xml_ += "<si><t xml:space=\"preserve\">" + Escape(text) + "</t></si>";
        ++uses_;
        return it->second;
    }
    // Call only after the last IndexOf, since count and the entry list grow with every cell.
    std::string Xml() const {
        return std::string(kXmlDeclaration) + "<sst xmlns=\"" + kMainNs + "\" count=\"" +
               IntText(static_cast<long long>(uses_)) + "\" uniqueCount=\"" +
               IntText(static_cast<long long>(index_.size())) + "\">" + xml_ + "</sst>";
    }

  private:
    // Text to index. Its size is both the next free index and uniqueCount.
    std::unordered_map<std::string, std::size_t> index_;
    std::string xml_;
    // Counts every reference, duplicates included, for the count attribute.
    std::size_t uses_ = 0;
};

// Appends one <c> element with its A1 reference, for example row 3 column 16384 as "XFD3". Empty
// cells and errors without text add nothing, so rows stay sparse.
void AppendCell(const Cell& cell, int row, int column, SharedStrings& strings, std::string& out) {
    const std::string ref = ColumnName(column) + IntText(row);
    switch (cell.kind) {
        case CellKind::Empty:
            return;
        case CellKind::Text:
            out += "<c r=\"" + ref + "\" t=\"s\"><v>" +
                   IntText(static_cast<long long>(strings.IndexOf(cell.text))) + "</v></c>";
            return;
        case CellKind::Number: {
            std::string style;
            // A whole date number uses the day format, and one with a fraction uses day and time.
            // For example, 44196.0 gets s="1" and 44196.75 gets s="2".
            if (cell.is_date)
                style = std::string(" s=\"") +
                        (cell.number == std::floor(cell.number) ? "1" : "2") + "\"";
            out += "<c r=\"" + ref + "\"" + style + "><v>" + ExactNumber(cell.number) + "</v></c>";
            return;
        }
        case CellKind::Boolean:
            out += "<c r=\"" + ref + "\" t=\"b\"><v>" + (cell.number != 0 ? "1" : "0") + "</v></c>";
            return;
        case CellKind::Error: {
            // The error code is stored in the number field. When ErrorText yields no text, the
            // cell is left out entirely.
            const std::string text = ErrorText(static_cast<int>(cell.number));
            if (!text.empty())
                out += "<c r=\"" + ref + "\" t=\"e\"><v>" + text + "</v></c>";
            return;
        }
    }
}

// Each row carries its own r number, so rows left out because all their cells are empty do not
// shift the ones after them.
std::string SheetXml(const Sheet& sheet, SharedStrings& strings) {
    std::string out = kXmlDeclaration;
    out += std::string("<worksheet xmlns=\"") + kMainNs + "\"><sheetData>";
    for (int row = 1; row <= sheet.row_count(); ++row) {
        std::string cells;
        for (int column = 1; column <= sheet.column_count(row); ++column)
            AppendCell(sheet.At(row, column), row, column, strings, cells);
        if (!cells.empty())
            out += "<row r=\"" + IntText(row) + "\">" + cells + "</row>";
    }
    out += "</sheetData></worksheet>";
    return out;
}

// The sheetId and the r:id suffix are both the one-based position, which must agree with the rIdN
// targets in WorkbookRelsXml and the sheetN.xml part names.
std::string WorkbookXml(const Workbook& workbook) {
    std::string out = kXmlDeclaration;
    out += std::string("<workbook xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs + "\"><sheets>";
    for (std::size_t i = 0; i < workbook.sheets.size(); ++i) {
        const std::string n = IntText(static_cast<long long>(i + 1));
        out += "<sheet name=\"" + Escape(workbook.sheets[i].name()) + "\" sheetId=\"" + n +
               "\" r:id=\"rId" + n + "\"/>";
    }
    out += "</sheets></workbook>";
    return out;
}

// The styles and strings ids are not numeric, so they cannot collide with the rId1…rIdN ids of the
// sheets.
std::string WorkbookRelsXml(std::size_t sheets) {
    std::string out = kXmlDeclaration;
    out +=
        "<Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (std::size_t i = 0; i < sheets; ++i) {
        const std::string n = IntText(static_cast<long long>(i + 1));
        out += "<Relationship Id=\"rId" + n + "\" Type=\"" + kRelNs +
               "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    }
    out += "<Relationship Id=\"rIdStyles\" Type=\"" + std::string(kRelNs) +
           "/styles\" Target=\"styles.xml\"/><Relationship Id=\"rIdStrings\" Type=\"" +
           std::string(kRelNs) + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
    return out;
}

// Only the main workbook type depends on macros. The rels and xml defaults cover every other part,
// and the overrides name the specific ones. Each worksheet override must name the same path that
// BuildXlsxFile gives that sheet.
std::string ContentTypesXml(std::size_t sheets, bool macros) {
    std::string out = kXmlDeclaration;
    out +=
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"" +
        std::string(macros ? "application/vnd.ms-excel.sheet.macroEnabled.main+xml"
                           : "application/"
                             "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml") +
        "\"/>"
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "<Override PartName=\"/xl/sharedStrings.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
    for (std::size_t i = 0; i < sheets; ++i) {
        out += "<Override PartName=\"/xl/worksheets/sheet" +
               IntText(static_cast<long long>(i + 1)) +
               ".xml\" ContentType=\"application/"
               "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    }
    out += "</Types>";
    return out;
}

// The package entry point that leads readers to xl/workbook.xml. The XML declaration is prepended
// when the part is stored.
constexpr const char* kRootRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";

// The least Excel asks of a style sheet, and the two date formats.
std::string StylesXml() {
    // Built-in number formats 14 and 22 are the standard's short date and date-time formats. The
    // two fills none and gray125 are the pair that style sheets conventionally begin with.
    static_assert(kDayXf == 1 && kDayTimeXf == 2);
    return std::string(kXmlDeclaration) + "<styleSheet xmlns=\"" + kMainNs +
           "\">"
           "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
           "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
           "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border>"
           "</borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
           "borderId=\"0\"/></cellStyleXfs>"
           "<cellXfs count=\"3\">"
           "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
           "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
           "applyNumberFormat=\"1\"/>"
           "<xf numFmtId=\"22\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
           "applyNumberFormat=\"1\"/>"
           "</cellXfs>"
           "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
           "</cellStyles></styleSheet>";
}

}  // namespace

// The bytes are cleared first, so a refusal by the checks leaves them empty. Only std::bad_alloc
// is turned into a false result, and any other exception reaches the caller.
bool BuildXlsxFile(const Workbook& workbook, std::string& bytes, std::string* error, bool macros) {
    bytes.clear();
    // Passes the 31-character sheet-name limit that the checks apply.
    if (!CheckWorkbookForWriting(workbook, kMaxSheetNameLength, error))
        return false;
    try {
        const std::size_t n = workbook.sheets.size();
        // Every text first: the zip refers to them until it is closed.
        std::vector<std::pair<std::string, std::string>> parts;
        parts.emplace_back("[Content_Types].xml", ContentTypesXml(n, macros));
        parts.emplace_back("_rels/.rels", std::string(kXmlDeclaration) + kRootRels);
        parts.emplace_back("xl/workbook.xml", WorkbookXml(workbook));
        parts.emplace_back("xl/_rels/workbook.xml.rels", WorkbookRelsXml(n));
        parts.emplace_back("xl/styles.xml", StylesXml());
        // One table for all sheets, so a text used on several sheets is stored once.
        SharedStrings strings;
        for (std::size_t i = 0; i < n; ++i) {
            parts.emplace_back(
                "xl/worksheets/sheet" + IntText(static_cast<long long>(i + 1)) + ".xml",
                SheetXml(workbook.sheets[i], strings));
        }
        // Rendered after the sheet loop because SheetXml fills the table.
        parts.emplace_back("xl/sharedStrings.xml", strings.Xml());
        // Declared after parts so that it is destroyed first, while the texts it refers to are
        // still alive.
        MemoryZip zip;
        for (const auto& [name, text] : parts) {
            if (!zip.Add(name.c_str(), text, true)) {
                SetError(error, "The workbook could not be packed.");
                return false;
            }
        }
        if (!zip.Close(bytes)) {
            SetError(error, "The workbook could not be packed.");
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        SetError(error, "Out of memory");
        return false;
    }
}

// The whole file is built in memory before the disk is touched, so a refused workbook leaves any
// existing file at path unchanged.
bool WriteXlsxWorkbook(const Workbook& workbook, const std::string& path, std::string* error,
                       FileSystemOps& ops, bool macros) {
    std::string bytes;
    if (!BuildXlsxFile(workbook, bytes, error, macros))
        return false;
    return WriteFileAtomically(path, bytes, error, ops);
}

}  // namespace kv
