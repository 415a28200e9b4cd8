// Input the fuzzers reach only by chance: encodings that are not what they
// claim and values of the wrong type. Each is read or refused as a damaged
// file, never anything else.
#include <gtest/gtest.h>

#include <string>

#include "environment/fault.h"
#include "workbook/ods_reader.h"

namespace kv {
namespace {

// Puts one sheet "S" with one row after the given XML declaration, with `cells` spliced into that
// row.
std::string Document(const std::string& declaration, const std::string& cells) {
    return declaration +
           "<office:document-content "
           "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">"
           "<office:body><office:spreadsheet><table:table table:name=\"S\"><table:table-row>" +
           cells + "</table:table-row></table:table></office:spreadsheet></office:body>" +
           "</office:document-content>";
}

const std::string kUtf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The parsed workbook, or the fault's description.
std::string Parse(const std::string& xml, Workbook* out = nullptr) {
    // Feeds the whole text as one final chunk. It returns "read" on success or the Fault's
    // description otherwise. `out` receives the workbook only on success, and exceptions other
    // than Fault propagate.
    try {
        OpenDocumentParser parser;
        parser.Feed(xml, true);
        Workbook wb = parser.Take();
        if (out != nullptr)
            *out = std::move(wb);
        return "read";
    } catch (const Fault& f) {
        return f.description();
    }
}

TEST(HostileInput, InvalidEncodingsAreDamagedFiles) {
    const struct {
        const char* what;
        std::string xml;
    } cases[] = {
        {"invalid UTF-8", Document(kUtf8,
                                   "<table:table-cell><text:p>a\xC3\x28</text:p>"
                                   "</table:table-cell>")},
        {"overlong UTF-8", Document(kUtf8,
                                    "<table:table-cell><text:p>\xC0\xAF</text:p>"
                                    "</table:table-cell>")},
        {"UTF-8 cut short at the end", Document(kUtf8,
                                                "<table:table-cell><text:p>\xE2\x82"
                                                "</text:p></table:table-cell>")},
        {"surrogate by reference", Document(kUtf8,
                                            "<table:table-cell><text:p>&#xD800;"
                                            "</text:p></table:table-cell>")},
        {"NUL by reference",
         Document(kUtf8, "<table:table-cell><text:p>&#0;</text:p></table:table-cell>")},
        {"unknown encoding",
         Document("<?xml version=\"1.0\" encoding=\"X-NO-SUCH\"?>", "<table:table-cell/>")},
        {"UTF-16 declared, UTF-8 given",
         Document("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", "<table:table-cell/>")},
    };
    // Each case must give exactly "Invalid file format". The cases cover bytes that are not valid
    // UTF-8, references to code points XML forbids, and declarations naming an unknown encoding or
    // one the bytes do not match.
    for (const auto& c : cases)
        EXPECT_EQ(Parse(c.xml), "Invalid file format") << c.what;
}

TEST(HostileInput, ADeclaredSingleByteEncodingIsHonoured) {
    Workbook wb;
    // The lone byte 0xE9 is not valid UTF-8, so reading it at all shows that the declaration was
    // obeyed.
    ASSERT_EQ(Parse(Document("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
                             "<table:table-cell><text:p>\xE9</text:p></table:table-cell>"),
                    &wb),
              "read");
    ASSERT_EQ(wb.sheets.size(), 1u);
    EXPECT_EQ(wb.sheets[0].Text(1, 1, CellTextRule::OpenOffice),
              "\xE9");  // e acute in Windows-1252
}

TEST(HostileInput, ValuesOfTheWrongTypeAreReadOrRefusedQuietly) {
    const char* cells[] = {
        "<table:table-cell office:value-type=\"float\" office:value=\"abc\"/>",
        "<table:table-cell office:value-type=\"float\" office:value=\"1e999999\"/>",
        "<table:table-cell office:value-type=\"float\" office:value=\"nan\"/>",
        "<table:table-cell office:value-type=\"date\" office:date-value=\"9999999-99-99\"/>",
        "<table:table-cell office:value-type=\"time\" office:time-value=\"PT99999999999H\"/>",
        "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"maybe\"/>",
        "<table:table-cell office:value-type=\"no-such-type\" office:value=\"1\"/>",
        "<table:table-cell table:number-columns-repeated=\"-5\"/>",
        "<table:table-cell table:number-columns-repeated=\"99999999999999999999\"/>",
        "<table:table-cell><text:p>a<text:s text:c=\"-1\"/>b<text:s "
        "text:c=\"99999999999\"/></text:p></table:table-cell>",
    };
    // Any of the three outcomes passes. A different description fails the test, and so does an
    // exception other than Fault escaping Parse.
    for (const char* cell : cells) {
        const std::string result = Parse(Document(kUtf8, cell));
        EXPECT_TRUE(result == "read" || result == "Invalid file format" ||
                    result == "Out of memory")
            << cell << ": " << result;
    }
}

// Thousands of prefixes, declared on the root and again on every cell: each
// cell still finds the innermost binding of the prefix it uses.
TEST(HostileInput, ManyNamespaceDeclarations) {
    const std::string table_uri = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
    std::string root_declarations;
    for (int i = 0; i < 5000; ++i)
        root_declarations +=
            " xmlns:p" + std::to_string(i) + "=\"urn:example:" + std::to_string(i) + "\"";
    std::string cells;
    for (int i = 0; i < 2000; ++i) {
        // Because 7 and 5000 share no factor, i * 7 % 5000 gives 2000 distinct prefixes: p0, p7, …
        // and p5 for i = 715.
        const std::string p = "p" + std::to_string(i * 7 % 5000);
        // Each cell binds its prefix to the table namespace on itself. Its sibling has no such
        // declaration, so it falls back to the root binding.
        cells += "<" + p + ":table-cell xmlns:" + p + "=\"" + table_uri + "\" " + p +
                 ":number-columns-repeated=\"1\"><text:p>" + std::to_string(i) + "</text:p></" + p +
                 ":table-cell>";
        // Out of scope again: not a table cell.
        cells += "<" + p + ":table-cell><text:p>x</text:p></" + p + ":table-cell>";
    }
    std::string xml = Document(kUtf8, cells);
    // The 5000 declarations go onto the root element, just before its own namespace declarations.
    xml.insert(xml.find(" xmlns:office"), root_declarations);
    Workbook wb;
    ASSERT_EQ(Parse(xml, &wb), "read");
    ASSERT_EQ(wb.sheets.size(), 1u);
    // There are 2000 columns, so only the rebound cells count. Cell i holds i, so column 1 reads
    // "0" and column 2000 reads "1999".
    EXPECT_EQ(wb.sheets[0].column_count(1), 2000);
    EXPECT_EQ(wb.sheets[0].Text(1, 1, CellTextRule::Excel), "0");
    EXPECT_EQ(wb.sheets[0].Text(1, 2000, CellTextRule::Excel), "1999");
}

}  // namespace
}  // namespace kv
