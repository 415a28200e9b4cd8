#include "workbook/xls_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <functional>
#include <map>
#include <sstream>
#include <tuple>

#include "environment/fault.h"
#include "environment/test_support.h"
#include "environment/text.h"
#include "workbook/workbook_reader.h"
#include "workbook/workbook_test_support.h"

namespace kv {
namespace {

using testing::FixturePath;

Workbook MustLoad(const std::string& name) {
    Workbook wb;
    std::string description;
    EXPECT_TRUE(LoadWorkbook(FixturePath(name), wb, description)) << name << ": " << description;
    return wb;
}

std::string Unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            out.push_back(c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c);
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// "0x1.8p+1", "-0x1p-2" as xlrd's float.hex() writes them.
double HexFloat(std::string s) {
    bool negative = !s.empty() && s[0] == '-';
    if (negative)
        s.erase(0, 1);
    if (s.rfind("0x", 0) == 0)
        s.erase(0, 2);
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::hex);
    return negative ? -v : v;
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            break;
        start = tab + 1;
    }
    return parts;
}

// Every cell of the fixture as our reader returns it equals what xlrd reads
// (its reading kept beside the fixture as NAME.xlrd.txt, written by
// xlrd_dump.py --write): kind, exact number, text (as Windows-1252), date
// marking, formula results.
class XlsAgainstXlrd : public ::testing::TestWithParam<const char*> {};

TEST_P(XlsAgainstXlrd, EveryCellMatches) {
    const std::string name = GetParam();
    const std::string dump = kv::testing::ReadFile(
        FixturePath(name.substr(0, name.size() - std::string_view(".xls").size()) + ".xlrd.txt"));
    ASSERT_FALSE(dump.empty()) << name;
    Workbook wb = MustLoad(GetParam());
    ASSERT_FALSE(wb.sheets.empty());

    std::istringstream lines(dump);
    std::string line;
    std::size_t sheets = 0;
    std::map<std::tuple<std::size_t, int, int>, bool> seen;
    while (std::getline(lines, line)) {
        auto f = SplitTabs(line);
        if (f[0] == "S") {
            ASSERT_LT(sheets, wb.sheets.size());
            EXPECT_EQ(wb.sheets[sheets].name(), Utf8ToCp1252(Unescape(f[2])));
            ++sheets;
            continue;
        }
        ASSERT_EQ(f.size(), 6u) << line;
        std::size_t s = std::stoul(f[1]);
        int row = std::stoi(f[2]), col = std::stoi(f[3]);
        ASSERT_LT(s, wb.sheets.size());
        Cell c = wb.sheets[s].At(row, col);
        seen[{s, row, col}] = true;
        SCOPED_TRACE(line);
        const std::string& kind = f[4];
        if (kind == "T") {
            EXPECT_EQ(c.kind, CellKind::Text);
            std::string expected = Utf8ToCp1252(Unescape(f[5]));
            // xlrd stops a BIFF5 LABEL at its first record (2080 bytes); the
            // rest, in CONTINUE records, is read here (checked against the
            // source text in LibreOfficeXls).
            bool cut_by_xlrd = expected.size() >= 2000 && c.text.size() > expected.size() &&
                               c.text.compare(0, expected.size(), expected) == 0;
            EXPECT_TRUE(c.text == expected || cut_by_xlrd) << c.text.substr(0, 80);
        } else if (kind == "N" || kind == "D") {
            double expected = HexFloat(f[5]);
            EXPECT_EQ(c.kind, CellKind::Number);
            EXPECT_EQ(c.number, expected);
            EXPECT_EQ(c.is_date, kind == "D");
        } else if (kind == "B") {
            EXPECT_EQ(c.kind, CellKind::Boolean);
            EXPECT_EQ(c.number, std::stod(f[5]));
        } else {
            EXPECT_EQ(c.kind, CellKind::Error);
            EXPECT_EQ(c.number, std::stod(f[5]));
        }
    }
    EXPECT_EQ(sheets, wb.sheets.size());
    // Nothing more than xlrd sees.
    for (std::size_t s = 0; s < wb.sheets.size(); ++s) {
        const Sheet& sheet = wb.sheets[s];
        for (int r = 1; r <= sheet.row_count(); ++r) {
            for (int c = 1; c <= sheet.column_count(r); ++c) {
                if (sheet.At(r, c).kind == CellKind::Empty)
                    continue;
                EXPECT_TRUE(seen.count({s, r, c})) << "sheet " << s << " row " << r << " col " << c;
            }
        }
    }
}

// The last three were saved by Excel itself: Excel 95 with the Japanese code
// page (its sheets' BOFs say 0x0600 over 8-bit texts), the same in the 1904
// date system, and Excel 97.
INSTANTIATE_TEST_SUITE_P(Fixtures, XlsAgainstXlrd,
                         ::testing::Values("lo_biff8.xls", "gnumeric_biff5.xls", "writeexcel.xls",
                                           "excel95_cp932.xls", "excel95_1904.xls",
                                           "excel97_cp932.xls"));

struct Expected {
    const char* sheet;
    int row, column;
    const char* excel;       // the text by the "Excel" rule
    const char* openoffice;  // by the "OpenOffice" rule
};

// Cell texts of the LibreOffice-made fixture as both rules give them; the BIFF5
// copy written by Gnumeric must read the same.
const Expected kLibreOfficeCells[] = {
    {"KVC-Global", 1, 2, "3", "3"},
    {"Data", 2, 2, "42", "42"},
    {"Data", 2, 3, "-7", "-7"},
    {"Data", 3, 3, "0.1", "0.1"},
    {"Data", 3, 4, "-0.000123", "-0.000123"},
    {"Data", 3, 5, "1234567.891", "1234567.891"},
    {"Data", 4, 2, "1E+20", "1E+20"},
    {"Data", 4, 3, "1.5E-05", "1.5E-05"},
    {"Data", 4, 4, "123456789012345", "123456789012345"},
    {"Data", 4, 5, "2147483648", "2147483648"},
    {"Data", 5, 2, "84", "84"},
    {"Data", 5, 3, "abcd", "abcd"},
    {"Data", 5, 4, "True", "TRUE"},
    {"Data", 5, 5, "", "#DIV/0!"},
    {"Data", 5, 6, "", ""},
    {"Data", 7, 2, "31.12.2020", "31.12.2020"},
    {"Data", 7, 3, "02.01.1999", "02.01.1999"},
    {"Data", 7, 4, "14:30:00", "14:30:00"},
    {"Data", 8, 2, "", ""},
    {"Data", 8, 4, "after two blanks", "after two blanks"},
    {"Data", 9, 2, "first line\nsecond line", "first line\nsecond line"},
    {"Data", 9, 3, "  padded  ", "  padded  "},
    {"Data", 10, 2,
     "Gr\xF6\xDF"
     "e \x80",
     "Gr\xF6\xDF"
     "e \x80"},
    {"Data", 10, 3, "\x8Cuvre \x93quoted\x94", "\x8Cuvre \x93quoted\x94"},
    {"Data", 10, 4, "? omega", "? omega"},
    {"Data", 10, 5, "??", "??"},
    {"Data", 11, 2, "0.25", "0.25"},
    {"Data", 12, 4, "5", "5"},
    {"Data", 16, 1, "three rows", "three rows"},
    {"Data", 99, 99, "", ""},
    {"Many", 3, 1, "Point 0002 \xC4\xC4xx", "Point 0002 \xC4\xC4xx"},
    {"Many", 250, 4, "-62.25", "-62.25"},
};

class LibreOfficeXls : public ::testing::TestWithParam<const char*> {};

TEST_P(LibreOfficeXls, CellTextsByBothRules) {
    Workbook wb = MustLoad(GetParam());
    for (const auto& e : kLibreOfficeCells) {
        const Sheet* s = wb.FindSheet(e.sheet);
        ASSERT_NE(s, nullptr) << e.sheet;
        EXPECT_EQ(s->Text(e.row, e.column, CellTextRule::Excel), e.excel)
            << e.sheet << " " << e.row << "," << e.column;
        EXPECT_EQ(s->Text(e.row, e.column, CellTextRule::OpenOffice), e.openoffice)
            << e.sheet << " " << e.row << "," << e.column;
    }
    // The shared string after the CONTINUE records, cut across one of them.
    const Sheet* many = wb.FindSheet("many");
    ASSERT_NE(many, nullptr);
    EXPECT_TRUE(many->Text(251, 1, CellTextRule::Excel) ==
                "long " + std::string(3000, '\xFC') + " end");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LibreOfficeXls,
                         ::testing::Values("lo_biff8.xls", "gnumeric_biff5.xls"));

TEST(XlsReader, WriteExcelFixture) {
    Workbook wb = MustLoad("writeexcel.xls");
    ASSERT_EQ(wb.sheets.size(), 3u);
    const Sheet& data = wb.sheets[1];
    const Expected cells[] = {
        {"", 1, 2, "1", "1"},
        {"", 1, 3, "-2.75", "-2.75"},
        {"", 1, 4, "1E-07", "1E-07"},
        {"", 1, 5, "98765.4321", "98765.4321"},
        {"", 2, 1, "31.12.2020", "31.12.2020"},
        {"", 2, 2, "01.01.2000 12:00:00", "01.01.2000 12:00:00"},
        {"", 2, 3, "18:00:00", "18:00:00"},
        {"", 3, 1, "10", "10"},
        {"", 3, 2, "", "#DIV/0!"},
        {"", 3, 3, "True", "TRUE"},
        {"", 4, 1, "", ""},
        {"", 4, 2, "two\nlines", "two\nlines"},
        {"", 4, 3,
         "Gr\xF6\xDF"
         "e \x80 \x8C",
         "Gr\xF6\xDF"
         "e \x80 \x8C"},
        {"", 4, 4, "? and ??", "? and ??"},
    };
    for (const auto& e : cells) {
        EXPECT_EQ(data.Text(e.row, e.column, CellTextRule::Excel), e.excel)
            << e.row << "," << e.column;
        EXPECT_EQ(data.Text(e.row, e.column, CellTextRule::OpenOffice), e.openoffice)
            << e.row << "," << e.column;
    }
    const Sheet& strings = wb.sheets[2];
    EXPECT_TRUE(strings.Text(301, 1, CellTextRule::Excel) == "tail " + std::string(5000, '?'));
    EXPECT_EQ(strings.Text(100, 1, CellTextRule::Excel),
              "Label 099 " + std::string(49, '\xFF') + std::string(1, '?'));
}

// Hand-made BIFF streams for what the fixtures cannot pin down.
struct Biff {
    std::vector<std::uint8_t> s;
    void Rec(std::uint16_t type, std::vector<std::uint8_t> data) {
        testing::AddRecord(s, type, data);
    }
};

std::vector<std::uint8_t> Le16(std::uint16_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}
std::vector<std::uint8_t> Le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}
std::vector<std::uint8_t> Cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
std::vector<std::uint8_t> Bytes(std::string_view s) {
    return {s.begin(), s.end()};
}
std::vector<std::uint8_t> Utf16(std::u16string_view s) {
    std::vector<std::uint8_t> out;
    for (char16_t c : s) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}
std::vector<std::uint8_t> Cell3(int row, int col, int xf) {
    return Cat({Le16(static_cast<std::uint16_t>(row)), Le16(static_cast<std::uint16_t>(col)),
                Le16(static_cast<std::uint16_t>(xf))});
}
std::vector<std::uint8_t> F64(double v) {
    std::uint64_t b = std::bit_cast<std::uint64_t>(v);
    return Cat({Le32(static_cast<std::uint32_t>(b)), Le32(static_cast<std::uint32_t>(b >> 32))});
}

// A BIFF8 workbook of one sheet "S": globals from `globals`, cells from `cells`.
std::vector<std::uint8_t> Book8(const std::function<void(Biff&)>& globals,
                                const std::function<void(Biff&)>& cells, bool biff8 = true) {
    Biff g;
    g.Rec(0x0809, Cat({Le16(biff8 ? 0x0600 : 0x0500), Le16(0x0005), Le32(0), Le32(0), Le32(0)}));
    globals(g);
    std::size_t bs_at = g.s.size();
    g.Rec(0x0085, biff8 ? Cat({Le32(0), Le16(0), {1, 0}, Bytes("S")})
                        : Cat({Le32(0), Le16(0), {1}, Bytes("S")}));
    g.Rec(0x000A, {});
    Biff sh;
    sh.Rec(0x0809, Cat({Le16(biff8 ? 0x0600 : 0x0500), Le16(0x0010), Le32(0), Le32(0), Le32(0)}));
    cells(sh);
    sh.Rec(0x000A, {});
    (void)bs_at;
    // Every sheet entry points at the one sheet.
    for (std::size_t at = 0; at + 4 <= g.s.size();) {
        std::size_t size = g.s[at + 2] | g.s[at + 3] << 8;
        if (g.s[at] == 0x85 && g.s[at + 1] == 0)
            testing::PutLe(g.s, at + 4, g.s.size(), 4);
        at += 4 + size;
    }
    g.s.insert(g.s.end(), sh.s.begin(), sh.s.end());
    return g.s;
}

Workbook ReadBook(const std::vector<std::uint8_t>& stream, bool biff8 = true) {
    return ReadXlsFile(testing::MakeCompoundFile({{biff8 ? "Workbook" : "Book", stream}}).bytes);
}

TEST(XlsReader, SharedStringsSplitAcrossContinueRecords) {
    // String 0: "abc" + "DEF" with the second half UTF-16 after the option
    // byte; string 1: rich text (2 runs) and phonetic data (3 bytes), the runs
    // cut by a CONTINUE without an option byte; string 2 in the last record.
    auto stream = Book8(
        [](Biff& g) {
            g.Rec(0x00FC, Cat({Le32(3), Le32(3), Le16(6), {0x00}, Bytes("abc")}));
            g.Rec(0x003C, Cat({{0x01},
                               Utf16(u"D\u00C9\u0416"),
                               Le16(2),
                               {0x0C},
                               Le16(2),
                               Le32(3),
                               Bytes("xy"),
                               Le32(0x11111111),
                               Le16(0x2222)}));
            g.Rec(0x003C, Cat({Le16(0x3333), Bytes("ppp"), Le16(1), {0x01}, Utf16(u"\u20AC")}));
        },
        [](Biff& sh) {
            for (int i = 0; i < 3; ++i)
                sh.Rec(0x00FD, Cat({Cell3(i, 0, 0), Le32(i)}));
        });
    Workbook wb = ReadBook(stream);
    ASSERT_EQ(wb.sheets.size(), 1u);
    EXPECT_EQ(wb.sheets[0].Text(1, 1, CellTextRule::Excel), "abcD\xC9?");
    EXPECT_EQ(wb.sheets[0].Text(2, 1, CellTextRule::Excel), "xy");
    EXPECT_EQ(wb.sheets[0].Text(3, 1, CellTextRule::Excel), "\x80");
    // Cells refer to the shared strings: a sheet kept after its workbook is
    // gone keeps them too.
    const Sheet kept = [&] { return ReadBook(stream).sheets[0]; }();
    EXPECT_EQ(kept.At(1, 1).text, "abcD\xC9?");
    EXPECT_EQ(kept.Text(3, 1, CellTextRule::OpenOffice), "\x80");
}

TEST(XlsReader, NumberRecordsAndFormulaResults) {
    auto stream = Book8(
        [](Biff& g) {
            // XF 0 general, XF 1 a custom date format, XF 2 built-in 22.
            g.Rec(0x041E, Cat({Le16(164), Le16(10), {0}, Bytes("yyyy-mm-dd")}));
            g.Rec(0x041E, Cat({Le16(165), Le16(9), {0}, Bytes("\"d\"0.00_)")}));
            for (int f : {0, 164, 22, 165})
                g.Rec(0x00E0, Cat({Le16(0), Le16(f), Le16(0)}));
        },
        [](Biff& sh) {
            sh.Rec(0x027E, Cat({Cell3(0, 0, 0), Le32(123 << 2 | 2)}));     // integer
            sh.Rec(0x027E, Cat({Cell3(0, 1, 0), Le32(12345u << 2 | 3)}));  // /100
            sh.Rec(0x027E, Cat({Cell3(0, 2, 0), Le32(static_cast<std::uint32_t>(-5) << 2 | 2)}));
            std::uint64_t b = std::bit_cast<std::uint64_t>(2.5);
            sh.Rec(0x027E, Cat({Cell3(0, 3, 0), Le32(static_cast<std::uint32_t>(b >> 32))}));
            // MULRK row 2, columns 1..3: 7, 44196 (date), 0.5 (date/time 22).
            sh.Rec(0x00BD,
                   Cat({Le16(1), Le16(0), Le16(0), Le32(7 << 2 | 2), Le16(1), Le32(44196 << 2 | 2),
                        Le16(2),
                        Le32(static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(0.5) >> 32)),
                        Le16(2)}));
            sh.Rec(0x0203, Cat({Cell3(2, 0, 3), F64(44196)}));  // "d"0.00 is no date
            // Formulas: number, text (STRING with CONTINUE), boolean, error, empty.
            auto formula = [&](int col, std::vector<std::uint8_t> result) {
                sh.Rec(0x0006, Cat({Cell3(3, col, 0), result, Le16(0), Le32(0), Le16(0)}));
            };
            formula(0, F64(-0.001));
            formula(1, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF});
            sh.Rec(0x04BC, {0, 0, 0, 0});  // SHRFMLA between FORMULA and STRING
            sh.Rec(0x0207, Cat({Le16(4), {0}, Bytes("ab")}));
            sh.Rec(0x003C, Cat({{0x01}, Utf16(u"c\u00E9")}));
            formula(2, {1, 0, 1, 0, 0, 0, 0xFF, 0xFF});
            formula(3, {2, 0, 0x2A, 0, 0, 0, 0xFF, 0xFF});
            formula(4, {3, 0, 0, 0, 0, 0, 0xFF, 0xFF});
            sh.Rec(0x0205, Cat({Cell3(4, 0, 0), {0, 0}}));
            sh.Rec(0x0205, Cat({Cell3(4, 1, 0), {0x17, 1}}));
            // A chart embedded in the sheet: its cells are not the sheet's.
            sh.Rec(0x0809, Cat({Le16(0x0600), Le16(0x0020), Le32(0), Le32(0), Le32(0)}));
            sh.Rec(0x0203, Cat({Cell3(5, 0, 0), F64(99)}));
            sh.Rec(0x000A, {});
        });
    Workbook wb = ReadBook(stream);
    const Sheet& s = wb.sheets[0];
    const Expected cells[] = {
        {"", 1, 1, "123", "123"},
        {"", 1, 2, "123.45", "123.45"},
        {"", 1, 3, "-5", "-5"},
        {"", 1, 4, "2.5", "2.5"},
        {"", 2, 1, "7", "7"},
        {"", 2, 2, "31.12.2020", "31.12.2020"},
        {"", 2, 3, "12:00:00", "12:00:00"},
        {"", 3, 1, "44196", "44196"},
        {"", 4, 1, "-0.001", "-0.001"},
        {"", 4, 2, "abc\xE9", "abc\xE9"},
        {"", 4, 3, "True", "TRUE"},
        {"", 4, 4, "", "#N/A"},
        {"", 4, 5, "", ""},
        {"", 5, 1, "False", "FALSE"},
        {"", 5, 2, "", "#REF!"},
        {"", 6, 1, "", ""},
    };
    for (const auto& e : cells) {
        EXPECT_EQ(s.Text(e.row, e.column, CellTextRule::Excel), e.excel)
            << e.row << "," << e.column;
        EXPECT_EQ(s.Text(e.row, e.column, CellTextRule::OpenOffice), e.openoffice)
            << e.row << "," << e.column;
    }
    EXPECT_EQ(s.At(4, 5).kind, CellKind::Text);
}

TEST(XlsReader, Biff5TextsInTheWorkbookCodePage) {
    auto stream = Book8([](Biff& g) { g.Rec(0x0042, Le16(1250)); },
                        [](Biff& sh) {
                            // Windows-1250: 0x8A is S with caron (also in 1252), 0xA5 A with ogonek
                            // (not).
                            sh.Rec(0x0204, Cat({Cell3(0, 0, 0), Le16(3), {0x8A, 'x', 0xA5}}));
                        },
                        false);
    Workbook wb = ReadBook(stream, false);
    EXPECT_EQ(wb.sheets[0].name(), "S");
    EXPECT_EQ(wb.sheets[0].Text(1, 1, CellTextRule::Excel), "\x8Ax?");
}

// Double-byte code pages: a character is one "?" (Windows-1252 has none of
// them), its trail byte never read as a letter of its own; single-byte
// characters of the code page still map.
TEST(XlsReader, Biff5TextsInDoubleByteCodePages) {
    const struct {
        std::uint16_t code_page;
        std::vector<std::uint8_t> bytes;
        const char* text;
    } cases[] = {
        // "A", then U+65E5 (0x93 0xFA) and U+672C (0x96 0x7B: a trail byte "{"),
        // half-width katakana 0xB1, "z".
        {932, {'A', 0x93, 0xFA, 0x96, 0x7B, 0xB1, 'z'}, "A???z"},
        // U+4E2D as 0xD6 0xD0, then U+5B57 0xD7 0xD6.
        {936, {0xD6, 0xD0, 0xD7, 0xD6, '1'}, "??1"},
        // U+D55C 0xC7 0xD1, trail byte 0x41 "A" after a lead byte.
        {949, {0xC7, 0xD1, 0x81, 0x41, 'b'}, "??b"},
        // U+4E2D as 0xA4 0xA4; trail byte 0x40 "@".
        {950, {0xA4, 0xA4, 0xA4, 0x40, '!'}, "??!"},
        // A lead byte cut off at the end.
        {932, {'x', 0x93}, "x?"},
    };
    for (const auto& c : cases) {
        auto stream = Book8(
            [&](Biff& g) { g.Rec(0x0042, Le16(c.code_page)); },
            [&](Biff& sh) {
                sh.Rec(0x0204, Cat({Cell3(0, 0, 0),
                                    Le16(static_cast<std::uint16_t>(c.bytes.size())), c.bytes}));
            },
            false);
        Workbook wb = ReadBook(stream, false);
        EXPECT_EQ(wb.sheets[0].Text(1, 1, CellTextRule::Excel), c.text) << c.code_page;
    }
}

TEST(XlsReader, Dates1904AreShownAsTheirDay) {
    auto stream = Book8(
        [](Biff& g) {
            g.Rec(0x0022, Le16(1));
            g.Rec(0x00E0, Cat({Le16(0), Le16(14), Le16(0)}));
        },
        [](Biff& sh) {
            sh.Rec(0x0203, Cat({Cell3(0, 0, 0), F64(42734)}));
        });
    EXPECT_EQ(ReadBook(stream).sheets[0].Text(1, 1, CellTextRule::Excel), "31.12.2020");
}

TEST(XlsReader, RefusedStreams) {
    struct Case {
        const char* what;
        std::function<void(Biff&)> globals, cells;
        const char* description;
    };
    auto none = [](Biff&) {};
    const Case cases[] = {
        {"encrypted",
         [](Biff& g) {
             g.Rec(0x002F, Cat({Le16(1), std::vector<std::uint8_t>(52)}));
         },
         none, "Permission denied"},
        {"shared string out of range",
         [](Biff& g) {
             g.Rec(0x00FC, Cat({Le32(0), Le32(0)}));
         },
         [](Biff& sh) {
             sh.Rec(0x00FD, Cat({Cell3(0, 0, 0), Le32(5)}));
         },
         "Invalid file format"},
        {"sheets pointing at the same records",
         [](Biff& g) {
             // A second BOUNDSHEET with the first one's position (patched below).
             g.Rec(0x0085, Cat({Le32(0), Le16(0), {1, 0}, Bytes("T")}));
         },
         [](Biff& sh) {
             for (int i = 0; i < 200; ++i)
                 sh.Rec(0x0203, Cat({Cell3(i, 0, 0), F64(i)}));
         },
         "Invalid file format"},
        {"string longer than its record",
         [](Biff& g) {
             g.Rec(0x00FC, Cat({Le32(1), Le32(1), Le16(50), {0}, Bytes("ab")}));
         },
         none, "Invalid file format"},
    };
    for (const auto& c : cases) {
        try {
            ReadBook(Book8(c.globals, c.cells));
            ADD_FAILURE() << c.what << " was read";
        } catch (const Fault& f) {
            EXPECT_EQ(f.description(), c.description) << c.what;
        }
    }
}

}  // namespace
}  // namespace kv
