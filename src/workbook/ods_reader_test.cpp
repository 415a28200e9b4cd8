/*
 * Tests OpenDocumentParser by building content.xml text in memory, feeding it in small chunks, and
 * checking each cell's text under both the Excel and the OpenOffice cell text rule. The cases
 * cover value types and shown texts, paragraph and space elements, row, column and sheet repeats,
 * covered cells, OpenOffice.org 1.x namespaces, namespace binding by URI, and documents that must
 * be refused with a given Fault description. A parameterized test converts the fixture files to
 * CSV with an installed soffice and compares every exported field with the OpenOffice rule's text;
 * it skips when soffice is missing or does not write every sheet. A last test checks chosen cells
 * of the two fixtures loaded through LoadWorkbook.
 */
#include "workbook/ods_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "environment/fault.h"
#include "environment/test_support.h"
#include "environment/text.h"
#include "workbook/workbook_access.h"
#include "workbook/workbook_reader.h"
#include "workbook/workbook_test_support.h"

namespace kv {
namespace {

// Binds the office, table, text, draw and calcext prefixes to their OpenDocument URIs and opens
// body and spreadsheet, so a test only supplies the table elements between kOdfHead and kOdfTail.
constexpr const char* kOdfHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<office:document-content"
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
    " xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\">"
    "<office:body><office:spreadsheet>";
// Closes the three elements kOdfHead opened, innermost first.
constexpr const char* kOdfTail = "</office:spreadsheet></office:body></office:document-content>";

// A whole content.xml around the given tables.
std::string Doc(const std::string& tables) {
    return kOdfHead + tables + kOdfTail;
}
// One sheet element; the name defaults to "S" when the test does not care about it.
std::string Table(const std::string& rows, const std::string& name = "S") {
    return "<table:table table:name=\"" + name + "\">" + rows + "</table:table>";
}

// Feeds the text in pieces of `chunk` bytes, so tags, attribute values and entity references get
// cut between Feed calls, then sends an empty last piece and takes the workbook. For a 20-byte
// text and the default 7 the pieces are bytes 0-6, 7-13 and 14-19, since substr clamps the last
// one.
Workbook Parse(const std::string& xml, std::size_t chunk = 7) {
    OpenDocumentParser p;
    // Small pieces: texts and tags cut anywhere must read the same.
    for (std::size_t i = 0; i < xml.size(); i += chunk) {
        p.Feed(std::string_view(xml).substr(i, chunk), false);
    }
    p.Feed({}, true);
    return p.Take();
}

// One cell to check: 1-based row and column, then the expected text under CellTextRule::Excel and
// under CellTextRule::OpenOffice.
struct Expected {
    int row, column;
    const char* excel;
    const char* openoffice;
};

// Checks both rules for every listed cell and adds "row,column" to each failure message so the
// failing cell is named.
void ExpectCells(const Sheet& s, std::initializer_list<Expected> cells) {
    for (const auto& e : cells) {
        EXPECT_EQ(s.Text(e.row, e.column, CellTextRule::Excel), e.excel)
            << e.row << "," << e.column;
        EXPECT_EQ(s.Text(e.row, e.column, CellTextRule::OpenOffice), e.openoffice)
            << e.row << "," << e.column;
    }
}

// The Excel rule gives the stored value in its own form (1.5, 1E+20, dates as 31.12.2020, True and
// False, empty for errors), while the OpenOffice rule gives the paragraph as shown; a float cell
// whose value does not parse ("oops") reads as its text under both.
TEST(OpenDocumentParser, ValueTypesAndShownTexts) {
    const std::string rows =
        "<table:table-row>"
        "<table:table-cell office:value-type=\"float\" "
        "office:value=\"1.5\"><text:p>1.50</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"percentage\" "
        "office:value=\"0.25\"><text:p>25%</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"currency\" office:value=\"-3\"><text:p>-3.00 "
        "\xE2\x82\xAC</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"float\" "
        "office:value=\"1E+020\"><text:p>1E+020</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"float\" office:value=\"7\"/>"
        "</table:table-row><table:table-row>"
        "<table:table-cell office:value-type=\"date\" "
        "office:date-value=\"2020-12-31\"><text:p>12/31/20</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"date\" "
        "office:date-value=\"2000-01-01T12:00:00\"><text:p>x</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"time\" "
        "office:time-value=\"PT14H30M00S\"><text:p>14:30</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"boolean\" "
        "office:boolean-value=\"true\"><text:p>TRUE</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"boolean\" "
        "office:boolean-value=\"false\"><text:p>FALSE</text:p></table:table-cell>"
        "</table:table-row><table:table-row>"
        "<table:table-cell table:formula=\"of:=1/0\" office:value-type=\"string\" "
        "office:string-value=\"\" "
        "calcext:value-type=\"error\"><text:p>#DIV/0!</text:p></table:table-cell>"
        "<table:table-cell table:formula=\"of:=X()\" office:value-type=\"string\" "
        "office:string-value=\"\" "
        "calcext:value-type=\"error\"><text:p>#NAME?</text:p></table:table-cell>"
        "<table:table-cell table:formula=\"of:=A1\" office:value-type=\"string\" "
        "office:string-value=\"stored\"><text:p>shown</text:p></table:table-cell>"
        "<table:table-cell table:formula=\"of:=&quot;&quot;\"><text:p/></table:table-cell>"
        "<table:table-cell office:value-type=\"float\" "
        "office:value=\"oops\"><text:p>oops</text:p></table:table-cell>"
        "</table:table-row>";
    Workbook wb = Parse(Doc(Table(rows)));
    ASSERT_EQ(wb.sheets.size(), 1u);
    const Sheet& s = wb.sheets[0];
    ExpectCells(s, {
                       {1, 1, "1.5", "1.50"},
                       {1, 2, "0.25", "25%"},
                       {1, 3, "-3", "-3.00 \x80"},
                       {1, 4, "1E+20", "1E+020"},
                       {1, 5, "7", "7"},  // no paragraph: the general format
                       {2, 1, "31.12.2020", "12/31/20"},
                       {2, 2, "01.01.2000 12:00:00", "x"},
                       {2, 3, "14:30:00", "14:30"},
                       {2, 4, "True", "TRUE"},
                       {2, 5, "False", "FALSE"},
                       {3, 1, "", "#DIV/0!"},
                       {3, 2, "", "#NAME?"},
                       {3, 3, "stored", "shown"},
                       {3, 4, "", ""},
                       {3, 5, "oops", "oops"},
                   });
    // The error cell keeps an Error kind and the kDiv0 code even though its Excel text is empty,
    // and a formula yielding "" stays Text.
    EXPECT_EQ(s.At(3, 1).kind, CellKind::Error);
    EXPECT_EQ(s.At(3, 1).number, error_code::kDiv0);
    EXPECT_EQ(s.At(3, 4).kind, CellKind::Text);
    EXPECT_TRUE(s.At(2, 1).is_date);
}

// Paragraphs are joined by newlines, so a trailing empty paragraph leaves a trailing "\n"; text:s
// adds text:c blanks (one when absent), text:tab a tab, text:line-break a newline; spans and links
// add their text; annotation and drawing-frame text is left out; entity and character references
// are replaced.
TEST(OpenDocumentParser, ParagraphsSpacesAndWhatIsNotCellText) {
    const std::string rows =
        "<table:table-row>"
        "<table:table-cell "
        "office:value-type=\"string\"><text:p>one</text:p><text:p>two</text:p><text:p/></"
        "table:table-cell>"
        "<table:table-cell><text:p>a<text:s "
        "text:c=\"3\"/>b<text:s/>c<text:tab/>d<text:line-break/>e</text:p></table:table-cell>"
        "<table:table-cell><text:p>  raw  blanks <text:span>in <text:a>a "
        "link</text:a></text:span></text:p></table:table-cell>"
        "<table:table-cell><office:annotation><text:p>a "
        "note</text:p></office:annotation><text:p>text</text:p></table:table-cell>"
        "<table:table-cell><text:p>x<draw:frame><draw:text-box><text:p>drawn</text:p></"
        "draw:text-box></draw:frame>y</text:p></table:table-cell>"
        "<table:table-cell><text:p>&lt;&amp;&#x20AC;&#x65E5;</text:p></table:table-cell>"
        "<table:table-cell><text:p><text:s text:c=\"99999999\"/></text:p></table:table-cell>"
        "</table:table-row>";
    Workbook wb = Parse(Doc(Table(rows)));
    const Sheet& s = wb.sheets[0];
    ExpectCells(s, {
                       {1, 1, "one\ntwo\n", "one\ntwo\n"},
                       {1, 2, "a   b c\td\ne", "a   b c\td\ne"},
                       {1, 3, "  raw  blanks in a link", "  raw  blanks in a link"},
                       {1, 4, "text", "text"},
                       {1, 5, "xy", "xy"},
                       {1, 6, "<&\x80?", "<&\x80?"},
                   });
    // text:c of 99999999 gives exactly 65535 blanks rather than that many.
    EXPECT_EQ(s.Text(1, 7, CellTextRule::Excel),
              std::string(65535, ' '));  // a silly count is capped
}

// Trace of row 1, repeated as row 2: three cells of 5 fill columns 1-3, "wide" spans columns 4-5,
// the covered cell at column 5 reads "" though it holds "hidden", and "after" lands in column 6.
// Rows 3 to 1048002 are the empty repeat, so "far" sits at row 1048003, column 16000 + 1.
TEST(OpenDocumentParser, RepeatsCoveredCellsAndSheets) {
    const std::string rows =
        "<table:table-column table:number-columns-repeated=\"1024\"/>"
        "<table:table-row table:number-rows-repeated=\"2\">"
        "<table:table-cell table:number-columns-repeated=\"3\" office:value-type=\"float\" "
        "office:value=\"5\"><text:p>5</text:p></table:table-cell>"
        "<table:table-cell "
        "table:number-columns-spanned=\"2\"><text:p>wide</text:p></table:table-cell>"
        "<table:covered-table-cell><text:p>hidden</text:p></table:covered-table-cell>"
        "<table:table-cell><text:p>after</text:p></table:table-cell>"
        "</table:table-row>"
        // LibreOffice ends sheets like this: a million empty rows of 1024 cells.
        "<table:table-row table:number-rows-repeated=\"1048000\"><table:table-cell "
        "table:number-columns-repeated=\"1024\"/></table:table-row>"
        "<table:table-row><table:table-cell "
        "table:number-columns-repeated=\"16000\"/><table:table-cell><text:p>far</text:p></"
        "table:table-cell></table:table-row>";
    // A chunk of 4096 keeps the repeat test quick; the empty "Second" sheet must still count as a
    // sheet.
    Workbook wb = Parse(Doc(Table(rows, "First") + Table("", "Second") +
                            Table("<table:table-row><table:table-cell><text:p>t</text:p>"
                                  "</table:table-cell></table:table-row>",
                                  "Third")),
                        4096);
    ASSERT_EQ(wb.sheets.size(), 3u);
    EXPECT_EQ(wb.sheets[1].name(), "Second");
    const Sheet& s = wb.sheets[0];
    ExpectCells(s, {
                       {1, 3, "5", "5"},
                       {2, 1, "5", "5"},
                       {2, 4, "wide", "wide"},
                       {2, 5, "", ""},
                       {2, 6, "after", "after"},
                       {3, 1, "", ""},
                       {1048003, 16001, "far", "far"},
                   });
    // Empty repeated rows still count toward row_count, but an empty row reports no columns.
    EXPECT_EQ(s.row_count(), 1048003);
    EXPECT_EQ(s.column_count(1000), 0);
    EXPECT_EQ(wb.sheets[2].Text(1, 1, CellTextRule::Excel), "t");
}

// OpenOffice.org 1.x puts value-type and value in the table namespace and table:table straight
// under office:body, and writes text:tab-stop for a tab; a DOCTYPE with only an external
// identifier is accepted.
TEST(OpenDocumentParser, OpenOffice1Namespaces) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<!DOCTYPE office:document-content PUBLIC \"-//OpenOffice.org//DTD OfficeDocument "
        "1.0//EN\" \"office.dtd\">"
        "<office:document-content xmlns:office=\"http://openoffice.org/2000/office\""
        " xmlns:table=\"http://openoffice.org/2000/table\""
        " xmlns:text=\"http://openoffice.org/2000/text\" office:class=\"spreadsheet\">"
        "<office:body><table:table table:name=\"Old\"><table:table-row>"
        "<table:table-cell table:value-type=\"float\" "
        "table:value=\"0.5\"><text:p>0.50</text:p></table:table-cell>"
        "<table:table-cell table:value-type=\"date\" "
        "table:date-value=\"2003-06-15\"><text:p>15.06.03</text:p></table:table-cell>"
        "<table:table-cell><text:p>a<text:tab-stop/>b</text:p></table:table-cell>"
        "</table:table-row></table:table></office:body></office:document-content>";
    Workbook wb = Parse(xml);
    ASSERT_EQ(wb.sheets.size(), 1u);
    ExpectCells(wb.sheets[0],
                {{1, 1, "0.5", "0.50"}, {1, 2, "15.06.2003", "15.06.03"}, {1, 3, "a\tb", "a\tb"}});
}

// Names count by their namespace, not their prefix; declarations hold for the
// element that makes them and what it contains.
TEST(OpenDocumentParser, NamespacesByUriNotPrefix) {
    // Prefix t, not table, carries the table URI here, while table is bound to another URI, so
    // only t: elements are sheet content.
    const std::string xml =
        "<d:document-content xmlns:d=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
        " xmlns:t=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
        " xmlns:table=\"urn:example:not-a-table\">"
        "<d:body><d:spreadsheet>"
        "<t:table t:name=\"First\" xml:id=\"x\"><t:table-row>"
        "<t:table-cell d:value-type=\"float\" d:value=\"2\"/>"
        // Not the table namespace: skipped.
        "<table:table-cell d:value-type=\"float\" d:value=\"9\"/>"
        "<t:table-cell><p xmlns=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">a<s "
        "c=\"2\"/>b</p></t:table-cell>"
        // The prefix bound again inside one cell only.
        "<t:table-cell xmlns:d=\"urn:example:other\" d:value-type=\"float\" d:value=\"5\"/>"
        "<t:table-cell d:value-type=\"float\" d:value=\"6\"/>"
        "</t:table-row></t:table>"
        "</d:spreadsheet></d:body></d:document-content>";
    Workbook wb = Parse(xml);
    ASSERT_EQ(wb.sheets.size(), 1u);
    EXPECT_EQ(wb.sheets[0].name(), "First");
    // The attribute "c" has no namespace, so text:s counts one blank.
    ExpectCells(wb.sheets[0],
                {{1, 1, "2", "2"}, {1, 2, "a b", "a b"}, {1, 3, "", ""}, {1, 4, "6", "6"}});

    // Each must fail as a format error: an element with an unbound prefix, an xmlns:d="" that
    // unbinds a prefix, and an unbound prefix on an inner element.
    const char* refused[] = {
        "<office:document-content/>",  // unbound prefix
        "<d:document-content xmlns:d=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\">"
        "<d:body xmlns:d=\"\"/></d:document-content>",  // a prefix undeclared
        "<d:document-content xmlns:d=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\">"
        "<d:body><x:y/></d:body></d:document-content>",  // unbound prefix on an inner element
    };
    for (const char* xml_text : refused) {
        try {
            Parse(xml_text, 1000);
            ADD_FAILURE() << xml_text << " was read";
        } catch (const Fault& f) {
            EXPECT_EQ(f.description(), "Invalid file format") << xml_text;
        }
    }
}

// Every refused document must throw a Fault whose description is exactly the expected one; a
// document that reads at all is a failure.
TEST(OpenDocumentParser, RefusedDocuments) {
    // Three hundred unclosed spans, nested deeper than the parser accepts.
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "<text:span>";
    struct Case {
        const char* what;
        std::string xml;
        const char* description;
    };
    // The last case asks for 1048576 × 16384 = 17179869184 filled cells and is refused as "Out of
    // memory"; entity declarations, and any internal DTD subset at all, are format errors, as are
    // a document cut at 400 bytes and a zip header fed as XML.
    const Case cases[] = {
        {"not a spreadsheet",
         "<office:document-content "
         "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\">"
         "<office:body><office:text/></office:body></office:document-content>",
         "Invalid file format"},
        {"entity expansion",
         "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
         "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>" +
             Doc(Table("<table:table-row><table:table-cell><text:p>&b;</text:p></"
                       "table:table-cell></table:table-row>")),
         "Invalid file format"},
        {"internal DTD subset", "<?xml version=\"1.0\"?><!DOCTYPE d [<!ELEMENT d ANY>]><d/>",
         "Invalid file format"},
        {"deep nesting", Doc(Table("<table:table-row><table:table-cell><text:p>" + deep)),
         "Invalid file format"},
        {"cut short", Doc(Table("<table:table-row>")).substr(0, 400), "Invalid file format"},
        {"not XML", "PK\x03\x04 binary", "Invalid file format"},
        {"too many cells",
         Doc(Table("<table:table-row table:number-rows-repeated=\"1048576\">"
                   "<table:table-cell table:number-columns-repeated=\"16384\" "
                   "office:value-type=\"float\" office:value=\"1\"/></table:table-row>")),
         "Out of memory"},
    };
    for (const auto& c : cases) {
        try {
            Parse(c.xml, 1000);
            ADD_FAILURE() << c.what << " was read";
        } catch (const Fault& f) {
            EXPECT_EQ(f.description(), c.description) << c.what;
        }
    }
}

// LibreOffice's own CSV export of the fixtures ("as shown", every sheet) must
// equal what the "OpenOffice" rule reads.
std::vector<std::vector<std::string>> ParseCsv(const std::string& data) {
    // Starts with one empty row; each newline outside quotes closes the current field and opens
    // another row.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false, was_quoted = false;
    for (std::size_t i = 0; i < data.size(); ++i) {
        char c = data[i];
        if (quoted) {
            // Inside quotes a doubled quote is one literal quote, a single quote ends the quoting,
            // and anything else, newlines included, stays in the field.
            if (c == '"' && i + 1 < data.size() && data[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = was_quoted = true;
        } else if (c == ',') {
            rows.back().push_back(field);
            field.clear();
        } else if (c == '\n') {
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
        } else if (c != '\r') {
            field += c;
        }
    }
    // After a final newline the last row is empty with no pending field, so it is removed.
    // Example: a,"b""c" followed by a newline reads as the single row {a, b"c}.
    if (!field.empty() || !rows.back().empty()) {
        rows.back().push_back(field);
    } else {
        rows.pop_back();
    }
    (void)was_quoted;
    return rows;
}

class OpenDocumentAgainstLibreOffice : public ::testing::TestWithParam<const char*> {};

// Copies the fixture into a temporary folder, has soffice write one CSV file per sheet there, then
// compares each exported field with the OpenOffice rule's text and requires every cell beyond the
// export to be empty.
TEST_P(OpenDocumentAgainstLibreOffice, ShownTextsMatchItsCsvExport) {
#if defined(_WIN32)
    GTEST_SKIP() << "the LibreOffice of the build machine does not run under Wine";
#endif
    std::string soffice = WorkbookAccess::FindOffice();
    if (soffice.empty())
        GTEST_SKIP() << "LibreOffice is not installed";
    kv::testing::TempDir tmp;
    std::string source = testing::FixturePath(GetParam());
    std::string copy = tmp / GetParam();
    std::filesystem::copy_file(source, copy);
    int status = 0;
    // A profile inside the temporary folder keeps the conversion away from any user profile; the
    // exit status is not checked, a missing CSV file leads to a skip further down.
    testing::RunCommand(
        "cd " + testing::ShellQuote(tmp.path()) + " && LC_ALL=C.UTF-8 " +
            testing::ShellQuote(soffice) + " -env:UserInstallation=file://" + tmp.path() +
            "/profile --headless --convert-to "
            "'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1' " +
            testing::ShellQuote(copy) + " >/dev/null 2>&1",
        &status);
    Workbook wb;
    std::string description;
    ASSERT_TRUE(LoadWorkbook(source, wb, description)) << description;
    std::string base = std::filesystem::path(GetParam()).stem().string();
    int compared = 0;
    for (const Sheet& sheet : wb.sheets) {
        // Sheet names are held in Cp1252 while file names are UTF-8, so the name is converted to
        // find "<fixture stem>-<sheet>.csv".
        std::string csv_path = tmp / (base + "-" + Cp1252ToUtf8(sheet.name()) + ".csv");
        if (!std::filesystem::exists(csv_path)) {
            GTEST_SKIP() << "this LibreOffice does not export every sheet";
        }
        auto rows = ParseCsv(kv::testing::ReadFile(csv_path));
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                int row = static_cast<int>(r) + 1, col = static_cast<int>(c) + 1;
                std::string ours = sheet.Text(row, col, CellTextRule::OpenOffice);
                // LibreOffice drops tabs from cell texts when it loads them.
                std::erase(ours, '\t');
                // The CSV is UTF-8; it is converted to Cp1252 to compare with the sheet text.
                std::string theirs = Utf8ToCp1252(rows[r][c]);
                EXPECT_TRUE(ours == theirs)
                    << sheet.name() << " " << row << "," << col << ": [" << ours.substr(0, 60)
                    << "] vs [" << theirs.substr(0, 60) << "]";
                ++compared;
            }
        }
        // Nothing beyond what LibreOffice exports.
        for (int r = 1; r <= sheet.row_count(); ++r) {
            for (int c = 1; c <= sheet.column_count(r); ++c) {
                bool inside =
                    r <= static_cast<int>(rows.size()) && c <= static_cast<int>(rows[r - 1].size());
                if (!inside) {
                    EXPECT_EQ(sheet.Text(r, c, CellTextRule::OpenOffice), "") << r << "," << c;
                }
            }
        }
    }
    // More than 20 compared fields, so an export that is nearly empty does not pass.
    EXPECT_GT(compared, 20);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OpenDocumentAgainstLibreOffice,
                         ::testing::Values("lo.ods", "ooo1.sxc"));

// Loads both fixtures the way the program does and checks chosen cells under both rules, e.g.
// 1.5E-05 against the shown 0.000015 and 0.25 against 25.00%.
TEST(OpenDocumentFixtures, CellTextsByBothRules) {
    Workbook ods, sxc;
    std::string d;
    ASSERT_TRUE(LoadWorkbook(testing::FixturePath("lo.ods"), ods, d)) << d;
    ASSERT_TRUE(LoadWorkbook(testing::FixturePath("ooo1.sxc"), sxc, d)) << d;
    const Sheet* data = ods.FindSheet("data");
    ASSERT_NE(data, nullptr);
    ExpectCells(*data, {
                           {4, 2, "1E+20", "1E+020"},
                           {4, 3, "1.5E-05", "0.000015"},
                           {5, 2, "84", "84"},
                           {5, 3, "abcd", "abcd"},
                           {5, 4, "True", "TRUE"},
                           {5, 5, "", "#DIV/0!"},
                           {5, 7, "Name \xE9\x80", "Name \xE9\x80"},
                           {7, 2, "31.12.2020", "31.12.2020"},
                           {7, 4, "14:30:00", "14:30"},
                           {9, 2, "first line\nsecond line", "first line\nsecond line"},
                           {10, 5, "??", "??"},
                           {11, 2, "0.25", "25.00%"},
                           {11, 3, "2.5", "2.50"},
                           {13, 3, "", ""},
                       });
    // The .sxc fixture has two sheets, the first named "KVC_Global"; its cells are checked in the
    // second.
    ASSERT_EQ(sxc.sheets.size(), 2u);
    EXPECT_EQ(sxc.sheets[0].name(), "KVC_Global");
    ExpectCells(sxc.sheets[1], {
                                   {2, 2, "1000", "1000"},
                                   {3, 1,
                                    "Gr\xFC\xDF"
                                    "e",
                                    "Gr\xFC\xDF"
                                    "e"},
                                   {3, 2, "1001", "1001"},
                                   {6, 1, "two\nlines", "two\nlines"},
                                   {6, 3, "7", "7"},
                                   {6, 4, "True", "TRUE"},
                                   {7, 1, "15.06.2003", "15.06.2003"},
                                   {7, 2, "a  b\tc", "a  b\tc"},
                                   {7, 3, "spanned", "spanned"},
                               });
}

}  // namespace
}  // namespace kv
