/*
 * Tests both writer flavours against a table giving each builder, its mimetype and substrings its
 * content.xml must contain. Entries reads a built archive back with libzip as ordered name and
 * text pairs. The first test checks the raw bytes of the leading mimetype entry and then the order
 * and contents of all five entries, and the second builds one-cell workbooks through BuildSxcFile
 * and looks for the expected paragraph XML in content.xml.
 */
#include "workbook/sxc_writer.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <functional>
#include <utility>
#include <vector>

#include "workbook/writer_test_support.h"

namespace kv {
namespace {

using Builder = std::function<bool(const Workbook&, std::string&, std::string*)>;

// Test-side description of a flavour: content_parts are substrings content.xml must contain, with
// namespaces, body opening and value attributes that differ between the two layouts.
struct Flavour {
    const char* name;
    Builder build;
    const char* mimetype;
    std::vector<const char*> content_parts;
};

const Flavour kFlavours[] = {
    {"sxc",
     BuildSxcFile,
     "application/vnd.sun.xml.calc",
     {"xmlns:office=\"http://openoffice.org/2000/office\"",
      "xmlns:table=\"http://openoffice.org/2000/table\"",
      "xmlns:text=\"http://openoffice.org/2000/text\"", "<office:body><table:table ",
      "table:value-type=\"float\" table:value=\"3\"",
      "table:value-type=\"boolean\" table:boolean-value=\"true\""}},
    {"ods",
     BuildOdsFile,
     "application/vnd.oasis.opendocument.spreadsheet",
     {"xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"",
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\"",
      "<office:body><office:spreadsheet><table:table ",
      "office:value-type=\"float\" office:value=\"3\"",
      "office:value-type=\"boolean\" office:boolean-value=\"true\""}},
};

// Entry names in order and their texts, read with libzip.
std::vector<std::pair<std::string, std::string>> Entries(const std::string& bytes) {
    // Returns an empty list when the bytes cannot be opened as a zip, so callers' size assertions
    // fail instead of reading past the end.
    std::vector<std::pair<std::string, std::string>> entries;
    zip_error_t error;
    zip_error_init(&error);
    // The last-but-one argument 0 keeps libzip from freeing the buffer, which still belongs to
    // `bytes`.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        // The source is freed here only because no archive took it over.
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        // The text is sized from the stat result; if the entry cannot be opened it stays filled
        // with zero bytes of that size.
        std::string text(static_cast<std::size_t>(st.size), '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (file) {
            zip_fread(file, text.data(), st.size);
            zip_fclose(file);
        }
        entries.emplace_back(st.name, text);
    }
    zip_close(archive);
    zip_error_fini(&error);
    return entries;
}

TEST(SxcWriter, MimetypeComesFirstUncompressedThenTheParts) {
    for (const Flavour& f : kFlavours) {
        SCOPED_TRACE(f.name);
        std::string bytes, error;
        ASSERT_TRUE(f.build(writer_testing::SampleWorkbook(), bytes, &error)) << error;
        // Local header: method 0 (stored) at 8, no extra field at 28, the name
        // at 30 and the text right after, where a reader sniffs for it.
        ASSERT_GT(bytes.size(), 38u);
        EXPECT_EQ(bytes.substr(0, 4), "PK\x03\x04");
        EXPECT_EQ(bytes.substr(8, 2), std::string(2, '\0'));
        EXPECT_EQ(bytes.substr(28, 2), std::string(2, '\0'));
        EXPECT_EQ(bytes.substr(30, 8), "mimetype");
        // The name is 8 bytes long, so with no extra field the stored mimetype text begins at 30 +
        // 8 = 38.
        EXPECT_EQ(bytes.substr(38, std::string(f.mimetype).size()), f.mimetype);

        const auto entries = Entries(bytes);
        std::vector<std::string> names;
        for (const auto& e : entries)
            names.push_back(e.first);
        EXPECT_EQ(names, (std::vector<std::string>{"mimetype", "content.xml", "styles.xml",
                                                   "meta.xml", "META-INF/manifest.xml"}));
        // Asserted after the names comparison so that the indexes below are known to exist.
        ASSERT_EQ(entries.size(), 5u);
        EXPECT_EQ(entries[0].second, f.mimetype);
        for (const char* part : f.content_parts) {
            EXPECT_NE(entries[1].second.find(part), std::string::npos) << part;
        }
        // The manifest must describe the package root with the flavour's own mimetype.
        EXPECT_NE(entries[4].second.find(std::string("manifest:media-type=\"") + f.mimetype +
                                         "\" manifest:full-path=\"/\""),
                  std::string::npos);
    }
}

// Blanks that XML would fold, line breaks and characters XML reserves.
TEST(SxcWriter, WritesTextsSoThatNothingIsFolded) {
    struct Case {
        const char* text;
        const char* xml;
    };
    // Each pair is a cell text and the XML expected in content.xml: blank folding, each kind of
    // line break, reserved characters, a tab kept as a character reference and, last, conversion
    // from Windows-1252 to UTF-8.
    const Case cases[] = {
        {"a  b", "<text:p>a <text:s/>b</text:p>"},
        {"   lead", "<text:p><text:s text:c=\"3\"/>lead</text:p>"},
        {"trail ", "<text:p>trail<text:s/></text:p>"},
        {"one\ntwo\r\nthree\rfour",
         "<text:p>one</text:p><text:p>two</text:p><text:p>three</text:p><text:p>four</text:p>"},
        {"end\n", "<text:p>end</text:p><text:p/>"},
        {"a<b>&\"c\"", "<text:p>a&lt;b&gt;&amp;&quot;c&quot;</text:p>"},
        {"tab\there", "<text:p>tab&#9;here</text:p>"},
        {"caf\xe9 \x80", "<text:p>caf\xc3\xa9 \xe2\x82\xac</text:p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Workbook wb;
        wb.sheets.emplace_back("S");
        wb.sheets[0].SetText(1, 1, c.text);
        std::string bytes, error;
        ASSERT_TRUE(BuildSxcFile(wb, bytes, &error)) << error;
        const auto entries = Entries(bytes);
        ASSERT_GE(entries.size(), 2u);
        // entries[1] is content.xml, as the first test fixes the entry order.
        EXPECT_NE(entries[1].second.find(c.xml), std::string::npos) << entries[1].second;
    }
}

}  // namespace
}  // namespace kv
