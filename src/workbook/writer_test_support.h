#pragma once

// Tests only: reading written workbooks back through readers that are not ours
// (Python xlrd, LibreOffice's CSV export), and the cells a workbook model holds,
// in one comparable form.

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "environment/test_support.h"
#include "environment/text.h"
#include "workbook/workbook.h"

namespace kv::writer_testing {

// A temporary folder removed at the end.
using ScratchDir = kv::testing::TempDir;

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(ToSystemPath(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(ToSystemPath(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A path inside single quotes for /bin/sh.
inline std::string ShellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out.push_back(c);
        }
    }
    return out + "'";
}

// Standard output of a shell command; nullopt when it does not exit with 0.
inline std::optional<std::string> RunCommand(const std::string& command) {
    int status = -1;
    std::string out = kv::testing::RunShellCommand(command, &status);
    if (status != 0)
        return std::nullopt;
    return out;
}

// One non-empty cell: where it is and what it holds, comparable across readers.
struct FoundCell {
    int row = 0, column = 0;
    char kind = 't';   // 't' text, 'n' number, 'b' boolean
    std::string text;  // Windows-1252
    double number = 0;
    bool operator==(const FoundCell& o) const {
        return row == o.row && column == o.column && kind == o.kind &&
               (kind == 't' ? text == o.text : number == o.number);
    }
};

inline std::ostream& operator<<(std::ostream& os, const FoundCell& c) {
    os << "(" << c.row << "," << c.column << ") " << c.kind << " ";
    if (c.kind == 't')
        return os << '"' << Cp1252ToUtf8(c.text) << '"';
    return os << c.number;
}

struct FoundSheet {
    std::string name;              // Windows-1252
    std::vector<FoundCell> cells;  // by row, then column
    bool operator==(const FoundSheet& o) const { return name == o.name && cells == o.cells; }
};

inline std::ostream& operator<<(std::ostream& os, const FoundSheet& s) {
    os << "sheet \"" << Cp1252ToUtf8(s.name) << "\":";
    for (const auto& c : s.cells)
        os << " " << c;
    return os;
}

// The non-empty cells of a model, as a reader should find them.
inline std::vector<FoundSheet> CellsOf(const Workbook& workbook) {
    std::vector<FoundSheet> sheets;
    for (const Sheet& sheet : workbook.sheets) {
        FoundSheet s{sheet.name(), {}};
        for (int row = 1; row <= sheet.row_count(); ++row) {
            for (int column = 1; column <= sheet.column_count(row); ++column) {
                const Cell& cell = sheet.At(row, column);
                FoundCell c{row, column, 't', {}, 0};
                switch (cell.kind) {
                    case CellKind::Empty:
                        continue;
                    case CellKind::Text:
                        c.text = cell.text;
                        break;
                    case CellKind::Number:
                        c.kind = 'n';
                        c.number = cell.number;
                        break;
                    case CellKind::Boolean:
                        c.kind = 'b';
                        c.number = cell.number != 0 ? 1 : 0;
                        break;
                    case CellKind::Error:
                        continue;
                }
                s.cells.push_back(c);
            }
        }
        sheets.push_back(std::move(s));
    }
    return sheets;
}

inline std::string HexText(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

inline const char* kPython = "/usr/bin/python3";

inline bool HaveXlrd() {
    return RunCommand(std::string(kPython) + " -c 'import xlrd' 2>/dev/null").has_value();
}

// The sheets and cells a reference reader's dump lists: "S<TAB>hex name" per
// sheet, "C<TAB>row<TAB>column<TAB>kind<TAB>value" per cell (texts as hex).
inline std::vector<FoundSheet> ParseFoundSheets(const std::string& dump) {
    std::vector<FoundSheet> sheets;
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '\t'))
            f.push_back(field);
        if (f.size() == 2 && f[0] == "S") {
            sheets.push_back({HexText(f[1]), {}});
        } else if (f.size() >= 4 && f[0] == "C" && !sheets.empty()) {
            FoundCell c{std::stoi(f[1]), std::stoi(f[2]), f[3][0], {}, 0};
            const std::string value = f.size() > 4 ? f[4] : "";
            if (c.kind == 't') {
                c.text = HexText(value);
            } else {
                c.number = std::strtod(value.c_str(), nullptr);
            }
            sheets.back().cells.push_back(c);
        }
    }
    return sheets;
}

// Every sheet and non-empty cell of an .xls file as xlrd reads it; nullopt when
// xlrd refuses the file.
inline std::optional<std::vector<FoundSheet>> ReadWithXlrd(const std::string& path) {
    static const char* script = R"PY(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], ragged_rows=True)
for sheet in book.sheets():
    print("S\t" + sheet.name.encode("cp1252").hex())
    for r in range(sheet.nrows):
        for c in range(sheet.row_len(r)):
            cell = sheet.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_TEXT:
                print("C\t%d\t%d\tt\t%s" % (r + 1, c + 1, cell.value.encode("cp1252").hex()))
            elif cell.ctype == xlrd.XL_CELL_NUMBER:
                print("C\t%d\t%d\tn\t%r" % (r + 1, c + 1, cell.value))
            elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                print("C\t%d\t%d\tb\t%d" % (r + 1, c + 1, cell.value))
            elif cell.ctype not in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                print("C\t%d\t%d\tx\t%r" % (r + 1, c + 1, cell.value))
)PY";
    auto out = RunCommand(std::string(kPython) + " -c " + ShellQuote(script) + " " +
                          ShellQuote(path) + " 2>&1");
    if (!out)
        return std::nullopt;
    return ParseFoundSheets(*out);
}

inline bool HaveOpenpyxl() {
    return RunCommand(std::string(kPython) + " -c 'import openpyxl' 2>/dev/null").has_value();
}

// Every sheet and non-empty cell of an .xlsx file as openpyxl reads it (cached
// values, no dates: numbers as stored); nullopt when openpyxl refuses the file.
inline std::optional<std::vector<FoundSheet>> ReadWithOpenpyxl(const std::string& path) {
    static const char* script = R"PY(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1], data_only=True)
for sheet in book.worksheets:
    print("S\t" + sheet.title.encode("cp1252").hex())
    for (r, c) in sorted(sheet._cells):
        v = sheet._cells[(r, c)].value
        if v is None:
            continue
        if isinstance(v, bool):
            print("C\t%d\t%d\tb\t%d" % (r, c, v))
        elif isinstance(v, (int, float)):
            print("C\t%d\t%d\tn\t%r" % (r, c, float(v)))
        else:
            print("C\t%d\t%d\tt\t%s" % (r, c, str(v).encode("cp1252").hex()))
)PY";
    auto out = RunCommand(std::string(kPython) + " -c " + ShellQuote(script) + " " +
                          ShellQuote(path) + " 2>/dev/null");
    if (!out)
        return std::nullopt;
    return ParseFoundSheets(*out);
}

inline std::string SofficePath() {
#if defined(_WIN32)
    return {};  // the LibreOffice of the build machine does not run under Wine
#endif
    for (const char* p : {"/usr/bin/soffice", "/usr/lib/libreoffice/program/soffice"}) {
        if (std::filesystem::exists(p))
            return p;
    }
    return {};
}

// Fields of a CSV text as LibreOffice writes it (",", '"' doubled inside quotes).
inline std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field.push_back('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field.push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            row.push_back(field);
            field.clear();
            rows.push_back(row);
            row.clear();
        } else {
            field.push_back(c);
        }
    }
    if (!field.empty() || !row.empty()) {
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

// Every sheet of each file as LibreOffice exports it to CSV (UTF-8, all sheets),
// each field converted to Windows-1252; keyed by file, then sheet name. Empty
// when LibreOffice fails. `work` is a folder for the profile and the output.
using CsvSheets = std::map<std::string, std::vector<std::vector<std::string>>>;
inline std::map<std::string, CsvSheets> ExportWithLibreOffice(const std::vector<std::string>& files,
                                                              const std::string& work) {
    std::map<std::string, CsvSheets> result;
    const std::string soffice = SofficePath();
    if (soffice.empty())
        return result;
    const std::string out_dir = work + "/csv";
    std::filesystem::create_directories(out_dir);
    std::string command = ShellQuote(soffice) + " -env:UserInstallation=file://" + work +
                          "/profile --headless --norestore --convert-to " +
                          ShellQuote(
                              "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,"
                              "false,false,false,false,-1") +
                          " --outdir " + ShellQuote(out_dir);
    for (const auto& f : files)
        command += " " + ShellQuote(f);
    if (!RunCommand("HOME=" + ShellQuote(work) + " " + command + " >/dev/null 2>&1")) {
        return result;
    }
    for (const auto& f : files) {
        const std::string base = std::filesystem::path(f).stem().string();
        CsvSheets sheets;
        for (const auto& entry : std::filesystem::directory_iterator(out_dir)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(base + "-", 0) != 0 || entry.path().extension() != ".csv")
                continue;
            const std::string sheet =
                name.substr(base.size() + 1, name.size() - base.size() - 1 - 4);
            auto rows = ParseCsv(ReadBytes(entry.path().string()));
            for (auto& row : rows) {
                for (auto& field : row)
                    field = Utf8ToCp1252(field);
            }
            sheets[Utf8ToCp1252(sheet)] = std::move(rows);
        }
        result[f] = std::move(sheets);
    }
    return result;
}

// Differences between the cells a sheet should hold and LibreOffice's CSV of
// it, one line each; empty when they agree. Texts compare exactly, numbers by
// value, booleans as TRUE/FALSE (or 1/0); every other field must be empty.
inline std::string CompareCsv(const FoundSheet& expected,
                              const std::vector<std::vector<std::string>>& rows) {
    std::ostringstream diff;
    auto field_at = [&](int row, int column) -> std::string {
        if (row < 1 || row > static_cast<int>(rows.size()))
            return {};
        const auto& r = rows[row - 1];
        if (column < 1 || column > static_cast<int>(r.size()))
            return {};
        return r[column - 1];
    };
    std::map<std::pair<int, int>, bool> seen;
    for (const FoundCell& cell : expected.cells) {
        seen[{cell.row, cell.column}] = true;
        const std::string field = field_at(cell.row, cell.column);
        bool same = false;
        if (cell.kind == 't') {
            same = field == cell.text;
        } else if (cell.kind == 'b') {
            // A raw export shows a boolean of an .xls file as its number.
            same = cell.number != 0 ? field == "TRUE" || field == "1"
                                    : field == "FALSE" || field == "0";
        } else {
            char* end = nullptr;
            const double value = std::strtod(field.c_str(), &end);
            same = !field.empty() && end == field.c_str() + field.size() && value == cell.number;
        }
        if (!same)
            diff << "expected " << cell << ", found \"" << Cp1252ToUtf8(field) << "\"\n";
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const int row = static_cast<int>(r + 1), column = static_cast<int>(c + 1);
            if (!rows[r][c].empty() && !seen.count({row, column})) {
                diff << "unexpected (" << row << "," << column << ") \"" << Cp1252ToUtf8(rows[r][c])
                     << "\"\n";
            }
        }
    }
    return diff.str();
}

// A workbook with what the writers must carry: Latin-1 and other Windows-1252
// texts, numbers, booleans, blanks and line breaks in texts, gaps, an empty sheet.
inline Workbook SampleWorkbook() {
    Workbook wb;
    Sheet global("KVC-Global");
    global.SetText(1, 1, "Version");
    global.SetNumber(1, 2, 3);
    global.SetText(2, 1, "FileName");
    global.SetText(2, 2, "Pumps");
    global.SetText(3, 1, "AppName");
    global.SetText(3, 2, "Station d'\xe9puration");
    global.SetText(6, 1, "UserInfo");
    global.SetText(6, 2, "Prix 10 \x80");  // the euro sign needs 16-bit text
    global.SetText(7, 2, "Zeile \xc4\xd6\xdc \xdf");
    wb.sheets.push_back(global);

    Sheet data("Pumps");
    const char* header[] = {"CLC", "Name", "Addr", "In1", "In2"};
    for (int c = 0; c < 5; ++c)
        data.SetText(1, c + 1, header[c]);
    data.SetText(2, 1, "*");
    data.SetText(2, 2, "Pump1");
    data.SetText(2, 3, "10");
    const double numbers[] = {-2.5, 0.1, 1e20, 123456789012345.0, 1.5e-7};
    for (int c = 0; c < 5; ++c)
        data.SetNumber(3, c + 1, numbers[c]);
    const char* texts[] = {"  lead", "trail  ", "a  b", "tab\there", "two\nlines"};
    for (int c = 0; c < 5; ++c)
        data.SetText(4, c + 1, texts[c]);
    data.SetText(5, 1, "quote \"x\", comma");
    Cell yes;
    yes.kind = CellKind::Boolean;
    yes.number = 1;
    data.Set(5, 2, yes);
    Cell no = yes;
    no.number = 0;
    data.Set(5, 3, no);
    data.SetText(7, 40, "far");
    data.SetText(12, 1, "*End*");
    wb.sheets.push_back(data);

    wb.sheets.emplace_back("Leer");
    return wb;
}

// Texts of many lengths, in both encodings, up to the longest an .xls cell
// holds: their string table spreads over many records.
inline Workbook ManyTextsWorkbook() {
    Workbook wb;
    Sheet sheet("Texts");
    int row = 1;
    for (int length = 0; length < 400; ++length) {
        std::string latin(static_cast<std::size_t>(length), static_cast<char>('a' + length % 26));
        if (length > 0)
            latin[0] = '\xe9';
        sheet.SetText(row, 1, latin);
        std::string wide = latin;
        if (length > 1)
            wide[length / 2] = '\x80';
        sheet.SetText(row, 2, wide);
        ++row;
    }
    sheet.SetText(row++, 1, std::string(32767, 'x'));
    std::string long_wide(20000, 'y');
    long_wide[9000] = '\x80';
    sheet.SetText(row++, 1, long_wide);
    // The same text twice is stored once and read twice.
    sheet.SetText(row, 1, "twice");
    sheet.SetText(row, 2, "twice");
    wb.sheets.push_back(sheet);
    return wb;
}

}  // namespace kv::writer_testing
