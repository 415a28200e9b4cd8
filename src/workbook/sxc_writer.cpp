/*
 * Builds a zipped spreadsheet in memory in either the OpenOffice.org 1.x or the OpenDocument
 * layout, taking namespaces, version and value-attribute prefix from a Flavour record. BuildFile
 * checks the workbook first, then renders content.xml sheet by sheet through TableXml, RowCells
 * and CellXml, with every cell text passed through Paragraphs, ParagraphContent and Escape. It
 * adds fixed styles, meta and manifest parts and packs all five into a MemoryZip in a fixed order,
 * mimetype first and stored. WriteFile builds the bytes and hands them to WriteFileAtomically, and
 * the four public functions only pick the flavour.
 */
#include "workbook/sxc_writer.h"

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "environment/atomic_file.h"
#include "environment/text.h"
#include "workbook/memory_zip.h"
#include "workbook/number_format.h"
#include "workbook/writing_checks.h"

namespace kv {

namespace {

// What differs between the OpenOffice.org 1.x and the OpenDocument files.
struct Flavour {
    const char* mimetype;
    const char* office_ns;
    const char* style_ns;
    const char* text_ns;
    const char* table_ns;
    const char* meta_ns;
    const char* fo_ns;
    const char* manifest_ns;
    // Goes on every root element; the manifest repeats it only for the flavour with
    // spreadsheet_body set.
    const char* version;
    const char* value_prefix;  // holder of value-type, value, boolean-value
    bool spreadsheet_body;     // the tables sit in office:spreadsheet
};

// OpenOffice.org 1.x: value attributes in the table namespace and office:class on the root instead
// of an office:spreadsheet element.
constexpr Flavour kSxc{"application/vnd.sun.xml.calc",
                       "http://openoffice.org/2000/office",
                       "http://openoffice.org/2000/style",
                       "http://openoffice.org/2000/text",
                       "http://openoffice.org/2000/table",
                       "http://openoffice.org/2000/meta",
                       "http://www.w3.org/1999/XSL/Format",
                       "http://openoffice.org/2001/manifest",
                       "1.0",
                       "table",
                       false};

// OpenDocument: value attributes in the office namespace, tables wrapped in office:spreadsheet.
constexpr Flavour kOds{"application/vnd.oasis.opendocument.spreadsheet",
                       "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
                       "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
                       "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
                       "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
                       "urn:oasis:names:tc:opendocument:xmlns:meta:1.0",
                       "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
                       "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0",
                       "1.2",
                       "office",
                       true};

// Sheet names have no length limit of their own in these files; this keeps
// them to what a person can still read on a tab.
constexpr std::size_t kMaxSheetNameLength = 255;

constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// A null `error` means the caller does not want the message; the text is then dropped.
void SetError(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
}

// A Windows-1252 text as UTF-8 for an attribute value or character data.
std::string Escape(std::string_view text) {
    std::string out;
    // The text is converted whole before escaping, so every byte of a UTF-8 sequence is at least
    // 0x80 and passes the check below unchanged; the cast matters because a plain char holding
    // such a byte may be negative.
    for (char c : Cp1252ToUtf8(text)) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\t':
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                // Other control characters cannot stand in XML 1.0.
                if (static_cast<unsigned char>(c) >= 0x20)
                    out.push_back(c);
        }
    }
    return out;
}

// One blank is the bare element and a longer run carries its count, so 3 gives <text:s
// text:c="3"/>; a run is never empty here.
std::string Spaces(std::size_t count) {
    if (count == 1)
        return "<text:s/>";
    return "<text:s text:c=\"" + IntText(static_cast<long long>(count)) + "\"/>";
}

// One paragraph's content: blanks that XML readers would fold (leading,
// trailing, repeated) are written as <text:s/>. A tab stays a character
// (&#9;): office suites drop a tab element from a cell's text.
std::string ParagraphContent(std::string_view line) {
    std::string out;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            std::size_t j = i;
            while (j < line.size() && line[j] == ' ')
                ++j;
            const std::size_t run = j - i;
            // A leading or trailing run is written entirely as elements. An inner run keeps one
            // real space and adds elements for the rest, so "a  b" becomes "a <text:s/>b".
            if (i == 0 || j == line.size()) {
                out += Spaces(run);
            } else {
                out += ' ';
                if (run > 1)
                    out += Spaces(run - 1);
            }
            i = j;
        } else {
            std::size_t j = i;
            while (j < line.size() && line[j] != ' ')
                ++j;
            // Stretches without blanks are only escaped; line breaks never reach here because
            // Paragraphs splits on them first.
            out += Escape(line.substr(i, j - i));
            i = j;
        }
    }
    return out;
}

// A cell text as paragraphs, one per line (CR LF, LF or CR end a line).
std::string Paragraphs(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    while (true) {
        // Every line, even an empty one, yields a paragraph: an empty text gives one <text:p/>,
        // and "end\n" gives a filled paragraph followed by an empty one.
        std::size_t end = text.find_first_of("\r\n", start);
        std::string_view line = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const std::string content = ParagraphContent(line);
        out += content.empty() ? "<text:p/>" : "<text:p>" + content + "</text:p>";
        if (end == std::string_view::npos)
            break;
        start = end + 1;
        // A CR directly followed by LF is one break, so the LF is skipped instead of starting an
        // extra empty line.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return out;
}

// The value is truncated to int; a code that matches no case, including any fractional part past
// the known ones, shows as "#N/A".
const char* ErrorText(double code) {
    switch (static_cast<int>(code)) {
        case 0x00:
            return "#NULL!";
        case 0x07:
            return "#DIV/0!";
        case 0x0F:
            return "#VALUE!";
        case 0x17:
            return "#REF!";
        case 0x1D:
            return "#NAME?";
        case 0x24:
            return "#NUM!";
        default:
            return "#N/A";
    }
}

// The shortest text that reads back as the same double.
std::string ExactNumber(double value) {
    // std::to_chars without a format gives the shortest round-trip form, so 3.0 is written as "3";
    // 64 bytes hold any double in that form.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A number is written twice: the exact value as an attribute and, as the paragraph, its own shown
// text when it has one, otherwise its general-format text. A boolean counts as true when its
// number is not zero.
std::string CellXml(const Cell& cell, const Flavour& f) {
    const std::string p = f.value_prefix;
    switch (cell.kind) {
        case CellKind::Empty:
            return "<table:table-cell/>";
        case CellKind::Text:
            return "<table:table-cell " + p + ":value-type=\"string\">" + Paragraphs(cell.text) +
                   "</table:table-cell>";
        case CellKind::Number: {
            const std::string shown = cell.has_shown ? cell.shown : GeneralNumberText(cell.number);
            return "<table:table-cell " + p + ":value-type=\"float\" " + p + ":value=\"" +
                   ExactNumber(cell.number) + "\">" + Paragraphs(shown) + "</table:table-cell>";
        }
        case CellKind::Boolean: {
            const bool on = cell.number != 0;
            return "<table:table-cell " + p + ":value-type=\"boolean\" " + p + ":boolean-value=\"" +
                   (on ? "true" : "false") + "\">" + Paragraphs(on ? "TRUE" : "FALSE") +
                   "</table:table-cell>";
        }
        case CellKind::Error:
            // These files keep no error values, only formulas that give them.
            return "<table:table-cell " + p + ":value-type=\"string\">" +
                   Paragraphs(ErrorText(cell.number)) + "</table:table-cell>";
    }
    // Reached only for a kind outside the listed ones.
    return "<table:table-cell/>";
}

std::string RepeatedEmptyCells(int count) {
    if (count == 1)
        return "<table:table-cell/>";
    return "<table:table-cell table:number-columns-repeated=\"" + IntText(count) + "\"/>";
}

// The cells of one row up to its last non-empty cell; empty when it has none.
std::string RowCells(const Sheet& sheet, int row, const Flavour& f) {
    // Empty cells are counted and written only once a non-empty cell follows, so trailing empties
    // are dropped and a row holding only empty cells gives an empty string, which TableXml treats
    // as an empty row.
    std::string out;
    int pending_empty = 0;
    for (int column = 1; column <= sheet.column_count(row); ++column) {
        const Cell& cell = sheet.At(row, column);
        if (cell.kind == CellKind::Empty) {
            ++pending_empty;
            continue;
        }
        if (pending_empty > 0)
            out += RepeatedEmptyCells(pending_empty);
        pending_empty = 0;
        out += CellXml(cell, f);
    }
    return out;
}

std::string TableXml(const Sheet& sheet, const Flavour& f) {
    // Starts at 1 so that a sheet with no cells still declares one column.
    int columns = 1;
    for (int row = 1; row <= sheet.row_count(); ++row) {
        columns = std::max(columns, sheet.column_count(row));
    }
    std::string out = "<table:table table:name=\"" + Escape(sheet.name()) + "\">";
    out += columns == 1
               ? "<table:table-column/>"
               : "<table:table-column table:number-columns-repeated=\"" + IntText(columns) + "\"/>";
    int pending_empty = 0;
    bool any_row = false;
    for (int row = 1; row <= sheet.row_count(); ++row) {
        const std::string cells = RowCells(sheet, row, f);
        if (cells.empty()) {
            ++pending_empty;
            continue;
        }
        // A run of empty rows before a filled one becomes a single row with number-rows-repeated,
        // holding one empty cell: rows 1 and 2 empty and row 3 filled give one row repeated 2,
        // then row 3. Empty rows after the last filled one are never written.
        if (pending_empty > 0) {
            out += "<table:table-row";
            if (pending_empty > 1) {
                out += " table:number-rows-repeated=\"" + IntText(pending_empty) + "\"";
            }
            out += "><table:table-cell/></table:table-row>";
        }
        pending_empty = 0;
        out += "<table:table-row>" + cells + "</table:table-row>";
        any_row = true;
    }
    // A table holds at least one row.
    if (!any_row)
        out += "<table:table-row><table:table-cell/></table:table-row>";
    out += "</table:table>";
    return out;
}

std::string ContentXml(const Workbook& workbook, const Flavour& f) {
    std::string out = kXmlDeclaration;
    out += "<office:document-content xmlns:office=\"" + std::string(f.office_ns) +
           "\" xmlns:style=\"" + f.style_ns + "\" xmlns:text=\"" + f.text_ns + "\" xmlns:table=\"" +
           f.table_ns + "\" xmlns:fo=\"" + f.fo_ns + "\"";
    // Only the 1.x layout marks the document class here; OpenDocument says it with the
    // office:spreadsheet element below.
    if (!f.spreadsheet_body)
        out += " office:class=\"spreadsheet\"";
    out += " office:version=\"" + std::string(f.version) + "\">";
    // No styles are written; cells carry no style names, so the empty automatic-styles is enough.
    out += "<office:automatic-styles/><office:body>";
    if (f.spreadsheet_body)
        out += "<office:spreadsheet>";
    for (const Sheet& sheet : workbook.sheets)
        out += TableXml(sheet, f);
    if (f.spreadsheet_body)
        out += "</office:spreadsheet>";
    out += "</office:body></office:document-content>\n";
    return out;
}

// Holds no workbook data, only the namespaces and version of the flavour.
std::string StylesXml(const Flavour& f) {
    return std::string(kXmlDeclaration) + "<office:document-styles xmlns:office=\"" + f.office_ns +
           "\" xmlns:style=\"" + f.style_ns + "\" xmlns:fo=\"" + f.fo_ns + "\" office:version=\"" +
           f.version +
           "\"><office:styles/><office:automatic-styles/><office:master-styles/>"
           "</office:document-styles>\n";
}

std::string MetaXml(const Flavour& f) {
    return std::string(kXmlDeclaration) + "<office:document-meta xmlns:office=\"" + f.office_ns +
           "\" xmlns:meta=\"" + f.meta_ns + "\" office:version=\"" + f.version +
           "\"><office:meta><meta:generator>kvconfig</meta:generator></office:meta>"
           "</office:document-meta>\n";
}

std::string ManifestXml(const Flavour& f) {
    // spreadsheet_body also marks the OpenDocument flavour, whose manifest alone carries a version
    // on its root and on the "/" entry.
    const bool odf = f.spreadsheet_body;
    const std::string version = odf ? " manifest:version=\"" + std::string(f.version) + "\"" : "";
    std::string out = kXmlDeclaration;
    out += "<manifest:manifest xmlns:manifest=\"" + std::string(f.manifest_ns) + "\"" + version +
           ">\n";
    out += " <manifest:file-entry manifest:media-type=\"" + std::string(f.mimetype) +
           "\" manifest:full-path=\"/\"" + version + "/>\n";
    for (const char* part : {"content.xml", "styles.xml", "meta.xml"}) {
        out += " <manifest:file-entry manifest:media-type=\"text/xml\" manifest:full-path=\"" +
               std::string(part) + "\"/>\n";
    }
    out += "</manifest:manifest>\n";
    return out;
}

bool BuildFile(const Workbook& workbook, const Flavour& f, std::string& bytes, std::string* error) {
    // Cleared first so that on any failure the caller is left with no bytes at all.
    bytes.clear();
    // The check runs before anything is built, so an unusable sheet name or a non-finite number
    // costs no XML rendering.
    if (!CheckWorkbookForWriting(workbook, kMaxSheetNameLength, error))
        return false;
    try {
        const std::string mimetype = f.mimetype;
        const std::string content = ContentXml(workbook, f);
        const std::string styles = StylesXml(f);
        const std::string meta = MetaXml(f);
        const std::string manifest = ManifestXml(f);
        // All parts are rendered before the zip is started; the chain of && stops at the first Add
        // or Close that fails, and later entries are not added.
        MemoryZip zip;
        // The mimetype comes first and stored, so that it can be recognised
        // from the file's first bytes.
        const bool ok = zip.Add("mimetype", mimetype, false) &&
                        zip.Add("content.xml", content, true) &&
                        zip.Add("styles.xml", styles, true) && zip.Add("meta.xml", meta, true) &&
                        zip.Add("META-INF/manifest.xml", manifest, true) && zip.Close(bytes);
        if (!ok) {
            bytes.clear();
            SetError(error, "The zip file could not be built.");
        }
        return ok;
    } catch (const std::bad_alloc&) {
        bytes.clear();
        SetError(error, "Not enough memory to build the workbook.");
        return false;
    }
}

bool WriteFile(const Workbook& workbook, const Flavour& f, const std::string& path,
               std::string* error, FileSystemOps& ops) {
    // When the build fails the file at `path` is not touched, because the write is never
    // attempted.
    std::string bytes;
    if (!BuildFile(workbook, f, bytes, error))
        return false;
    return WriteFileAtomically(path, bytes, error, ops);
}

}  // namespace

// The public entry points differ only in the Flavour they pass.
bool BuildSxcFile(const Workbook& workbook, std::string& bytes, std::string* error) {
    return BuildFile(workbook, kSxc, bytes, error);
}

bool BuildOdsFile(const Workbook& workbook, std::string& bytes, std::string* error) {
    return BuildFile(workbook, kOds, bytes, error);
}

bool WriteSxcWorkbook(const Workbook& workbook, const std::string& path, std::string* error,
                      FileSystemOps& ops) {
    return WriteFile(workbook, kSxc, path, error, ops);
}

bool WriteOdsWorkbook(const Workbook& workbook, const std::string& path, std::string* error,
                      FileSystemOps& ops) {
    return WriteFile(workbook, kOds, path, error, ops);
}

}  // namespace kv
