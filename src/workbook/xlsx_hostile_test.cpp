// Damaged, hostile and foreign Office Open XML packages: each is read or
// refused with a fault description, never a crash, a hang or an expansion.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "environment/fault.h"
#include "environment/test_support.h"
#include "workbook/workbook_reader.h"
#include "workbook/workbook_test_support.h"
#include "workbook/xlsx_reader.h"

namespace kv {
namespace {

using Parts = std::map<std::string, std::string>;

// The reader compares element names without their prefix and never checks this namespace, so parts
// built without it, as several cases below are, read the same.
const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A package that reads: content types declare xl/workbook.xml a spreadsheet main part, the root
// relationships point at it, its one sheet "S" is tied by r:id "s1" to s.xml, and t.xml holds the
// single shared string "only". The targets "s.xml" and "t.xml" resolve against the folder "xl/" to
// xl/s.xml and xl/t.xml. `sheet_data` is the sheet's rows; by default A1 holds the number 3.
Parts GoodPackage(const std::string& sheet_data = "<row r=\"1\"><c r=\"A1\"><v>3</v></c></row>") {
    const std::string rel_ns =
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    return {
        {"[Content_Types].xml",
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
         "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>"},
        {"_rels/.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"r\" Type=\"" +
             rel_ns + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + rel_ns +
                                "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"s1\"/>"
                                "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"s1\" Type=\"" +
             rel_ns + "/worksheet\" Target=\"s.xml\"/><Relationship Id=\"t\" Type=\"" + rel_ns +
             "/sharedStrings\" Target=\"t.xml\"/></Relationships>"},
        {"xl/t.xml", std::string("<sst xmlns=\"") + kMain + "\"><si><t>only</t></si></sst>"},
        {"xl/s.xml", std::string("<worksheet xmlns=\"") + kMain + "\"><sheetData>" + sheet_data +
                         "</sheetData></worksheet>"},
    };
}

// Every call builds the same p.zip in `dir` from the parts, in the map's name order, and returns
// the archive's bytes; a failed build is reported without stopping the test.
std::string Zip(const kv::testing::TempDir& dir, const Parts& parts) {
    std::vector<testing::ZipEntry> entries;
    for (const auto& [name, text] : parts)
        entries.push_back({name, text});
    const std::string path = dir / "p.zip";
    EXPECT_TRUE(testing::MakeZip(path, entries));
    return kv::testing::ReadFile(path);
}

// "read" or the fault's description.
std::string Load(const kv::testing::TempDir& dir, const std::string& bytes,
                 const std::string& name = "case.xlsx") {
    Workbook wb;
    std::string description;
    if (LoadWorkbook(dir.Write(name, bytes), wb, description))
        return "read";
    // A refused file must leave no half-read sheets behind in the workbook.
    EXPECT_TRUE(wb.sheets.empty());
    return description;
}

TEST(XlsxHostile, RefusedAndReadPackages) {
    kv::testing::TempDir dir;
    // Takes the parts by value, so each case changes its own copy; replaces a part or adds a new
    // one.
    auto with = [](Parts p, const std::string& name, const std::string& text) {
        p[name] = text;
        return p;
    };
    // Drops one part from a copy; erasing a name that is absent leaves the copy as it was.
    auto without = [](Parts p, const std::string& name) {
        p.erase(name);
        return p;
    };
    // A package whose only sheet holds the given rows.
    auto sheet = [](const std::string& data) { return GoodPackage(data); };
    // Inside <sst> at depth 1 the deepest <x> sits at depth 301, which the case expects to lie
    // past read_limits::kMaxXmlDepth, so OnStart refuses it.
    std::string nested;
    for (int i = 0; i < 300; ++i)
        nested += "<x>";
    for (int i = 0; i < 300; ++i)
        nested += "</x>";
    // The plain refusal; only the binary-workbook case expects a more precise description.
    const std::string invalid = "Invalid file format";
    // Some expectations traced through the reader: with no _rels/.rels the main part defaults to
    // xl/workbook.xml; a root relationship targeting a .bin part is taken for a binary workbook; a
    // word document's content type is no spreadsheet type; a DOCTYPE with an internal subset is
    // refused before its entity is used; "1e999" is out of std::from_chars' range; a <c> directly
    // under sheetData is no cell at all and is skipped, so that package reads.
    const struct {
        // Names the case in a failure message.
        const char* what;
        Parts parts;
        // "read" or the exact fault description. More traces: "XFE1" sums to column 24·676 + 6·26
        // + 5 = 16385, one past the 16384 cells the next-to-last case reads; "a1" starts with no
        // upper-case letter, so it is no reference; the only shared string has index 0, so index 1
        // is out of range; an unknown t such as "zz" reads as a number.
        std::string expected;
    } cases[] = {
        {"valid", GoodPackage(), "read"},
        {"no root relationships: xl/workbook.xml", without(GoodPackage(), "_rels/.rels"), "read"},
        {"no workbook part", without(GoodPackage(), "xl/workbook.xml"), invalid},
        {"no sheet part", without(GoodPackage(), "xl/s.xml"), invalid},
        {"no relationship for the sheet", without(GoodPackage(), "xl/_rels/workbook.xml.rels"),
         invalid},
        {"a word document",
         with(GoodPackage(), "[Content_Types].xml",
              "<Types><Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
              "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"),
         invalid},
        {"a binary workbook",
         with(with(GoodPackage(), "xl/workbook.bin", "binary"), "_rels/.rels",
              "<Relationships><Relationship Id=\"r\" Type=\"x/officeDocument\" "
              "Target=\"xl/workbook.bin\"/></Relationships>"),
         "Invalid file format (a binary .xlsb workbook: save it as .xlsx)"},
        {"root not a workbook", with(GoodPackage(), "xl/workbook.xml", "<book/>"), invalid},
        {"a DTD with an entity",
         with(GoodPackage(), "xl/t.xml",
              "<!DOCTYPE sst [<!ENTITY a \"aaaaaaaaaa\">]><sst><si><t>&a;</t></si></sst>"),
         invalid},
        {"an external entity",
         with(GoodPackage(), "xl/t.xml",
              "<!DOCTYPE sst [<!ENTITY e SYSTEM \"/etc/passwd\">]><sst><si><t>&e;</t></si></sst>"),
         invalid},
        {"nesting deeper than the limit",
         with(GoodPackage(), "xl/t.xml", "<sst>" + nested + "</sst>"), invalid},
        {"not XML", with(GoodPackage(), "xl/s.xml", std::string(100, '\0')), invalid},
        {"cut XML", with(GoodPackage(), "xl/s.xml", "<worksheet><sheetData><row>"), invalid},
        {"shared string out of range", sheet("<row><c t=\"s\"><v>1</v></c></row>"), invalid},
        {"shared string not a number", sheet("<row><c t=\"s\"><v>x</v></c></row>"), invalid},
        {"reference past the last column", sheet("<row><c r=\"XFE1\"><v>1</v></c></row>"), invalid},
        {"reference past the last row", sheet("<row><c r=\"A1048577\"><v>1</v></c></row>"),
         invalid},
        {"row past the last row", sheet("<row r=\"1048577\"><c><v>1</v></c></row>"), invalid},
        {"row zero", sheet("<row r=\"0\"/>"), invalid},
        {"reference of lower-case letters", sheet("<row><c r=\"a1\"><v>1</v></c></row>"), invalid},
        {"number not a number", sheet("<row><c><v>1..2</v></c></row>"), invalid},
        {"date not a date", sheet("<row><c t=\"d\"><v>tomorrow</v></c></row>"), invalid},
        {"unknown type read as a number", sheet("<row><c t=\"zz\"><v>1</v></c></row>"), "read"},
        {"huge number", sheet("<row><c><v>1e999</v></c></row>"), invalid},
        {"cell without a row", sheet("<c><v>1</v></c>"), "read"},
        {"16384 cells without r",
         sheet("<row>" +
               [] {
                   // Cells without r each take the next column: 16384 of them end in the last
                   // column that still reads.
                   std::string s;
                   for (int i = 0; i < 16384; ++i)
                       s += "<c><v>1</v></c>";
                   return s;
               }() +
               "</row>"),
         "read"},
        {"16385 cells without r",
         sheet("<row>" +
               [] {
                   // One cell more: the 16385th finds column_ already at the limit in StartCell
                   // and the part is refused.
                   std::string s;
                   for (int i = 0; i < 16385; ++i)
                       s += "<c><v>1</v></c>";
                   return s;
               }() +
               "</row>"),
         invalid},
    };
    // All cases share one archive path and one load name; `what` tells which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(Load(dir, Zip(dir, c.parts)), c.expected) << c.what;
}

// A password-protected .xlsx is a compound file holding the encrypted package.
TEST(XlsxHostile, EncryptedPackagesAreNamed) {
    kv::testing::TempDir dir;
    // The two streams of a password-protected package; their contents are filler bytes.
    const testing::CompoundLayout cf =
        testing::MakeCompoundFile({{"EncryptionInfo", std::vector<std::uint8_t>(200, 4)},
                                   {"EncryptedPackage", std::vector<std::uint8_t>(5000, 7)}});
    const std::string bytes(cf.bytes.begin(), cf.bytes.end());
    // The same bytes are expected to be named encrypted whatever extension they carry, the old
    // binary one included.
    for (const char* name : {"secret.xlsx", "secret.xls", "secret.xlsm"})
        EXPECT_EQ(Load(dir, bytes, name),
                  "Permission denied (the workbook is encrypted with a password)")
            << name;
}

// A few kilobytes that unpack past the limit are refused while unpacking,
// whatever sizes the zip states; the limit counts all parts together.
TEST(XlsxHostile, BombsAndLyingSizes) {
    kv::testing::TempDir dir;
    // 3 MiB of blanks after the only row: the sheet unpacks to three times the 1 MiB limit used
    // below, while the archive, checked next, stays small.
    const std::string blanks(3u << 20, ' ');
    Parts bomb = GoodPackage("<row><c><v>1</v></c></row>" + blanks);
    const std::string bytes = Zip(dir, bomb);
    // Below 64 KiB packed against 3 MiB unpacked: the package is a bomb.
    EXPECT_LT(bytes.size(), 64u << 10);
    try {
        // With a 1 MiB limit, StreamPart stops once the running total of unpacked bytes passes it;
        // the fault's description reads "Out of memory".
        ReadOfficeOpenXmlBytes(bytes, 1u << 20);
        ADD_FAILURE() << "bomb was read";
    } catch (const Fault& f) {
        EXPECT_EQ(f.description(), "Out of memory");
    }
    // With 4 MiB the same bytes read, so the refusal above comes from the limit and not from
    // damage.
    EXPECT_NO_THROW(ReadOfficeOpenXmlBytes(bytes, 4u << 20));

    // Two parts of 600 KiB each: each below 1 MiB, together above.
    Parts two = GoodPackage("<row><c><v>1</v></c></row>" + std::string(600u << 10, ' '));
    // Shared strings of 600 KiB as well: neither part passes 1 MiB alone, together they reach
    // about 1.2 MiB.
    two["xl/t.xml"] = std::string("<sst>") + std::string(600u << 10, ' ') + "</sst>";
    EXPECT_THROW(ReadOfficeOpenXmlBytes(Zip(dir, two), 1u << 20), Fault);

    // The sheet's stated size far below and above what it unpacks to.
    for (std::uint32_t stated : {100u, 0xF0000000u}) {
        // 100 lies far below the 3 MiB the sheet unpacks to; 0xF0000000 lies far above every limit
        // used here.
        std::string lied = bytes;
        const std::string name = "xl/s.xml";
        // Writes `stated` little-endian into every header with signature `sig` whose name field
        // holds the sheet's name, leaving the headers of other parts as they were.
        auto patch = [&](const char* sig, std::size_t name_at, std::size_t size_at) {
            // Steps past the 4-byte signature so no header is found twice.
            for (std::size_t at = lied.find(sig); at != std::string::npos;
                 at = lied.find(sig, at + 4)) {
                if (lied.compare(at + name_at, name.size(), name) == 0) {
                    for (int i = 0; i < 4; ++i)
                        lied[at + size_at + i] = static_cast<char>(stated >> (8 * i));
                }
            }
        };
        // Local file header: the name starts at offset 30, the uncompressed size at offset 22.
        patch("PK\x03\x04", 30, 22);
        // Central directory header: the name starts at offset 46, the uncompressed size at offset
        // 24.
        patch("PK\x01\x02", 46, 24);
        // 16 MiB is far more than the sheet really unpacks to, so a small stated size must be
        // refused by the size mismatch; 0xF0000000 alone passes this limit.
        EXPECT_THROW(ReadOfficeOpenXmlBytes(lied, 16u << 20), Fault) << stated;
        // Through LoadWorkbook the lie must be refused too, whatever the description.
        EXPECT_NE(Load(dir, lied), "read") << stated;
    }
}

// A workbook whose parts are read side by side still fails as when read part
// after part: with the first fault in file order, and with the fault a part
// meets once the parts before it have used up the limit.
TEST(XlsxHostile, FaultsInSeveralPartsComeInFileOrder) {
    kv::testing::TempDir dir;
    // 400 KiB of blanks: two fit within the 1 MiB limit, three do not.
    const std::string pad(400u << 10, ' ');
    // A sheet whose elements are opened and never closed; only the final parse can refuse it.
    const std::string broken = std::string("<worksheet xmlns=\"") + kMain + "\"><sheetData><row>";
    auto sheet = [](const std::string& cells) {
        return std::string("<worksheet xmlns=\"") + kMain + "\"><sheetData>" + cells +
               "</sheetData></worksheet>";
    };
    // A sheet whose first cell is shared string 0.
    const std::string good = sheet("<row><c t=\"s\"><v>0</v></c></row>");
    struct Case {
        const char* what;
        std::string strings, s1, s2, s3;
        const char* expected;
    };
    // Parts are taken in the order shared strings, A, B, C against 1 MiB. The first case fails on
    // the unclosed <sst> before B's 1.2 MiB; the third finds no string 0 for A before B's size;
    // the fourth spends 400 KiB each on strings, A and B, so B passes the limit before C's damage
    // is met; the fifth leaves about 224 KiB after 800 KiB of strings, so A runs out before its
    // missing end tags.
    const Case cases[] = {
        {"broken shared strings, then a sheet past the limit", "<sst><si><t>a</t></si>", good,
         sheet(pad + pad + pad), good, "Invalid file format"},
        {"shared strings past the limit, then a broken sheet", "<sst>" + pad + pad + pad + "</sst>",
         broken, good, good, "Out of memory"},
        {"a shared string that is not there, then a sheet past the limit", "<sst/>", good,
         sheet(pad + pad + pad), good, "Invalid file format"},
        {"parts that fit alone but not together, then a broken sheet",
         "<sst><si><t>a</t></si>" + pad + "</sst>", sheet(pad), sheet(pad), broken,
         "Out of memory"},
        {"a sheet broken past what the parts before it left",
         "<sst><si><t>a</t></si>" + pad + pad + "</sst>", sheet(pad + pad + "<row>"), good, good,
         "Out of memory"},
        {"all well", "<sst><si><t>a</t></si>" + pad + "</sst>", good, sheet(pad), good, "read"},
    };
    const std::string rel_ns =
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    for (const Case& c : cases) {
        // Three sheets A, B, C tied to xl/s1.xml, xl/s2.xml and xl/s3.xml; GoodPackage's single
        // sheet part is removed.
        Parts parts = GoodPackage();
        parts["xl/workbook.xml"] =
            std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + rel_ns +
            "\"><sheets><sheet name=\"A\" r:id=\"s1\"/>" +
            "<sheet name=\"B\" r:id=\"s2\"/><sheet name=\"C\" r:id=\"s3\"/>" +
            "</sheets></workbook>";
        std::string rels =
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
            "relationships\"><Relationship Id=\"t\" Type=\"" +
            rel_ns + "/sharedStrings\" Target=\"t.xml\"/>";
        for (const char* s : {"s1", "s2", "s3"}) {
            rels += std::string("<Relationship Id=\"") + s + "\" Type=\"" + rel_ns +
                    "/worksheet\" Target=\"" + s + ".xml\"/>";
        }
        parts["xl/_rels/workbook.xml.rels"] = rels + "</Relationships>";
        parts.erase("xl/s.xml");
        parts["xl/t.xml"] = c.strings;
        parts["xl/s1.xml"] = c.s1;
        parts["xl/s2.xml"] = c.s2;
        parts["xl/s3.xml"] = c.s3;
        // Stays "read" unless a fault is thrown.
        std::string outcome = "read";
        try {
            const Workbook wb = ReadOfficeOpenXmlBytes(Zip(dir, parts), 1u << 20);
            // Only a read workbook gets here: sheet C's cell at (1, 1) must show the shared string
            // "a".
            EXPECT_EQ(CellText(wb.sheets.at(2).At(1, 1), CellTextRule::Excel), "a") << c.what;
        } catch (const Fault& f) {
            outcome = f.description();
        }
        EXPECT_EQ(outcome, c.expected) << c.what;
    }
}

}  // namespace
}  // namespace kv
