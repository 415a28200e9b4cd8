// Damaged, hostile and misnamed workbooks: each is refused with a fault
// description (or, for damage a reader cannot see, read), never a crash or a
// hang. The damaged variants are made here from the fixtures.

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <random>

#include "environment/fault.h"
#include "environment/test_support.h"
#include "workbook/ods_reader.h"
#include "workbook/workbook_reader.h"
#include "workbook/workbook_test_support.h"
#include "workbook/xls_reader.h"

namespace kv {
namespace {

// The outcome of one load through LoadWorkbook: whether it succeeded and, if not, the fault
// description it gave.
struct LoadResult {
    bool ok;
    std::string description;
};

// Writes the bytes under `name` in the temporary directory and loads them through LoadWorkbook,
// which detects the format. On refusal it also checks that the workbook holds no sheets, so a
// failed load never hands back a partly read workbook.
LoadResult LoadBytes(const kv::testing::TempDir& dir, const std::string& name,
                     std::string_view bytes) {
    std::string path = dir.Write(name, bytes);
    Workbook wb;
    LoadResult r;
    r.ok = LoadWorkbook(path, wb, r.description);
    if (!r.ok) {
        EXPECT_TRUE(wb.sheets.empty());
    }
    return r;
}

// The .xls fixtures are compound files. The rest are zip-based .ods, .sxc and .xlsx files. Every
// damaged variant below is derived from these bytes.
const char* const kFixtures[] = {
    "lo_biff8.xls", "gnumeric_biff5.xls", "writeexcel.xls", "excel95_cp932.xls",
    "lo.ods",       "ooo1.sxc",           "lo.xlsx",        "handmade.xlsx"};

// Judges by extension only. The tests use it to hold zip containers to stricter expectations than
// .xls files.
bool IsZip(const std::string& name) {
    return name.ends_with(".ods") || name.ends_with(".sxc") || name.ends_with(".xlsx");
}

TEST(DamagedInput, TruncatedFixtures) {
    kv::testing::TempDir dir;
    for (std::string name : kFixtures) {
        std::string bytes = kv::testing::ReadFile(testing::FixturePath(name));
        ASSERT_FALSE(bytes.empty()) << name;
        // Each fixture is cut at 64 evenly spaced lengths, from 0 up to 63/64 of its size. A
        // 6400-byte file is tried at 0, 100, …, 6300 bytes; the full length is never tried.
        for (int part = 0; part < 64; ++part) {
            // The multiplication comes before the division so small files still get distinct cut
            // points. Part 0 gives an empty file.
            std::size_t n = bytes.size() * static_cast<std::size_t>(part) / 64;
            LoadResult r = LoadBytes(dir, "cut_" + name, std::string_view(bytes).substr(0, n));
            // A zip loses its directory at the end; an .xls its sectors.
            if (IsZip(name) || part < 32) {
                // Zip cuts must always fail. An .xls cut past its halfway point may still read, so
                // only parts below 32 are required to be refused.
                EXPECT_FALSE(r.ok) << name << " cut to " << n;
            }
            // Whatever the outcome, any refusal must carry a non-empty description.
            if (!r.ok) {
                EXPECT_FALSE(r.description.empty());
            }
        }
    }
}

TEST(DamagedInput, BitFlippedFixtures) {
    kv::testing::TempDir dir;
    // The fixed seed repeats the same flips on every run, so a failure reproduces.
    std::mt19937 random(20261213);
    for (std::string name : kFixtures) {
        std::string bytes = kv::testing::ReadFile(testing::FixturePath(name));
        int refused = 0;
        for (int round = 0; round < 150; ++round) {
            // Each round starts from a fresh copy of the fixture, so damage never accumulates
            // across rounds.
            std::string damaged = bytes;
            // One to eight flips, each toggling one random bit at a random offset. The same offset
            // can be hit twice and flip back.
            int flips = 1 + static_cast<int>(random() % 8);
            for (int i = 0; i < flips; ++i) {
                std::size_t at = random() % damaged.size();
                damaged[at] = static_cast<char>(damaged[at] ^ (1 << (random() % 8)));
            }
            LoadResult r = LoadBytes(dir, "flip_" + name, damaged);
            if (!r.ok) {
                ++refused;
                EXPECT_FALSE(r.description.empty());
            }
        }
        // Most flips land in cell data an .xls cannot check; a zip checks its CRC.
        if (IsZip(name)) {
            // For zips, more than 100 of the 150 rounds must be refused. The .xls fixtures have no
            // such lower bound.
            EXPECT_GT(refused, 100) << name;
        }
    }
}

// A small valid .xls made byte by byte, and variants with broken chains.
std::vector<std::uint8_t> MinimalBiff() {
    // Two record sequences, each closed by an empty 0x000A record. The second holds the one value
    // that the reading test expects to see as "42".
    std::vector<std::uint8_t> s;
    auto le = [](std::initializer_list<unsigned> bytes) {
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };
    testing::AddRecord(s, 0x0809, le({0, 6, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // bs is the offset where the second record starts.
    std::size_t bs = s.size();
    testing::AddRecord(s, 0x0085, le({0, 0, 0, 0, 0, 0, 1, 0, 'S'}));
    testing::AddRecord(s, 0x000A, {});
    // The 4 bytes just past the second record's start are patched with s.size(). That is the
    // offset where the next sequence begins, which is only known once the first sequence is
    // complete.
    testing::PutLe(s, bs + 4, s.size(), 4);
    testing::AddRecord(s, 0x0809, le({0, 6, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Since << binds tighter than |, 42 << 2 | 2 is 168 | 2 = 170. The test expects the cell to
    // read back as "42".
    testing::AddRecord(s, 0x027E, le({0, 0, 0, 0, 0, 0, 42 << 2 | 2, 0, 0, 0}));
    testing::AddRecord(s, 0x000A, {});
    return s;
}

TEST(DamagedInput, CompoundFileStructures) {
    // A compound file holding a single stream named Workbook.
    testing::CompoundLayout base = testing::MakeCompoundFile({{"Workbook", MinimalBiff()}});
    {
        // The undamaged file must read first, so any refusal below comes from the damage alone.
        Workbook wb = ReadXlsFile(base.bytes);
        ASSERT_EQ(wb.sheets.size(), 1u);
        EXPECT_EQ(wb.sheets[0].Text(1, 1, CellTextRule::Excel), "42");
    }
    const std::uint32_t first = base.first_sector[0];
    const std::uint32_t last = first + 7;  // the stream takes 8 sectors (4096 bytes)
    // The FAT entry for sector n lies 4 bytes at fat + 4 * n. Directory entries are 128 bytes
    // apart, so dir + 128 is the Workbook entry that follows the root.
    const std::size_t fat = testing::CompoundLayout::kFatOffset;
    const std::size_t dir = testing::CompoundLayout::kDirOffset;
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    // The chain cases assume the stream occupies the consecutive sectors first to last.
    const Case cases[] = {
        {"chain loops back", [&](auto& f) { testing::PutLe(f, fat + 4 * last, first, 4); }},
        {"chain loops on itself", [&](auto& f) { testing::PutLe(f, fat + 4 * first, first, 4); }},
        {"chain leaves the file", [&](auto& f) { testing::PutLe(f, fat + 4 * first, 5000, 4); }},
        {"chain ends early",
         [&](auto& f) { testing::PutLe(f, fat + 4 * (first + 2), 0xFFFFFFFE, 4); }},
        {"chain hits a free sector",
         [&](auto& f) { testing::PutLe(f, fat + 4 * first, 0xFFFFFFFF, 4); }},
        {"stream longer than its chain",
         [&](auto& f) { testing::PutLe(f, dir + 128 + 0x78, 1u << 20, 4); }},
        {"directory outside the file", [&](auto& f) { testing::PutLe(f, 0x30, 999, 4); }},
        {"directory chain loops", [&](auto& f) { testing::PutLe(f, fat + 4, 1, 4); }},
        {"FAT count absurd", [&](auto& f) { testing::PutLe(f, 0x2C, 0x7FFFFFFF, 4); }},
        {"FAT sector outside the file", [&](auto& f) { testing::PutLe(f, 0x4C, 77777, 4); }},
        {"DIFAT loops",
         [&](auto& f) {
             // Claims 120 FAT sectors, which is more than the 109 header slots zeroed below. The
             // reader must therefore follow the further chain, which the last two writes point at
             // sector 0 with a huge count.
             testing::PutLe(f, 0x2C, 120, 4);
             for (int i = 0; i < 109; ++i)
                 testing::PutLe(f, 0x4C + 4 * i, 0, 4);
             testing::PutLe(f, 0x44, 0, 4);
             testing::PutLe(f, 0x48, 0x7FFFFFFF, 4);
         }},
        {"sector size unknown", [&](auto& f) { testing::PutLe(f, 0x1E, 7, 2); }},
        {"byte order mark wrong", [&](auto& f) { testing::PutLe(f, 0x1C, 0xFEFF, 2); }},
        {"directory siblings in a ring",
         [&](auto& f) {
             testing::PutLe(f, dir + 128 + 0x42, 1, 1);  // the stream becomes a storage
             testing::PutLe(f, dir + 128 + 0x48, 1, 4);  // and its own sibling
         }},
        {"root is no root", [&](auto& f) { f[dir + 0x42] = 2; }},
        {"mini stream out of range",
         [&](auto& f) { testing::PutLe(f, dir + 128 + 0x78, 100, 4); }},  // then in the mini stream
        {"no workbook stream", [&](auto& f) { f[dir + 128] = 'X'; }},
    };
    // Each case damages a fresh copy. Each must throw a Fault whose description is exactly
    // "Invalid file format"; it may not be read, and it may not fail with another description.
    for (const auto& c : cases) {
        std::vector<std::uint8_t> f = base.bytes;
        c.damage(f);
        try {
            ReadXlsFile(f);
            ADD_FAILURE() << c.what << " was read";
        } catch (const Fault& e) {
            EXPECT_EQ(e.description(), "Invalid file format") << c.what;
        }
    }
}

TEST(DamagedInput, SmallStreamsLiveInTheMiniStream) {
    // A compound file whose 200-byte workbook stream sits in the mini stream, as
    // small writers make them: root entry at sector 2 holds the mini stream,
    // sector 3 the mini FAT.
    std::vector<std::uint8_t> biff = MinimalBiff();
    // Streams under 4096 bytes belong in the mini stream, so the workbook must stay below that
    // size.
    ASSERT_LT(biff.size(), 4096u);
    testing::CompoundLayout cf = testing::MakeCompoundFile({});
    std::vector<std::uint8_t>& f = cf.bytes;
    std::vector<std::uint8_t> mini(512, 0);
    std::copy(biff.begin(), biff.end(), mini.begin());
    std::vector<std::uint8_t> minifat(512, 0xFF);
    // Mini sectors are 64 bytes, rounded up. A 200-byte stream needs (200 + 63) / 64 = 4 of them,
    // chained 0→1→2→3.
    std::size_t mini_sectors = (biff.size() + 63) / 64;
    for (std::size_t i = 0; i < mini_sectors; ++i) {
        // Entry i points to i + 1, and the last entry holds the end-of-chain mark. All other
        // entries keep the 0xFF fill.
        testing::PutLe(minifat, 4 * i, i + 1 == mini_sectors ? 0xFFFFFFFE : i + 1, 4);
    }
    f.insert(f.end(), mini.begin(), mini.end());
    f.insert(f.end(), minifat.begin(), minifat.end());
    const std::size_t fat = testing::CompoundLayout::kFatOffset;
    const std::size_t dir = testing::CompoundLayout::kDirOffset;
    // Sectors 2 and 3 each become a one-sector chain in the FAT.
    testing::PutLe(f, fat + 4 * 2, 0xFFFFFFFE, 4);
    testing::PutLe(f, fat + 4 * 3, 0xFFFFFFFE, 4);
    testing::PutLe(f, 0x3C, 3, 4);  // mini FAT
    testing::PutLe(f, 0x40, 1, 4);
    testing::PutLe(f, dir + 0x74, 2, 4);  // root: the mini stream
    testing::PutLe(f, dir + 0x78, 512, 4);
    testing::PutLe(f, dir + 0x4C, 1, 4);
    // The second directory entry is written from scratch as the Workbook stream. It gets a UTF-16
    // name, type 2, all three links set to 0xFFFFFFFF, start mini sector 0 and the stream's size.
    std::size_t e = dir + 128;
    const std::string name = "Workbook";
    for (std::size_t i = 0; i < name.size(); ++i)
        testing::PutLe(f, e + 2 * i, name[i], 2);
    // The name length is in bytes and includes the terminator: 2 * (8 + 1) = 18.
    testing::PutLe(f, e + 0x40, 2 * (name.size() + 1), 2);
    f[e + 0x42] = 2;
    testing::PutLe(f, e + 0x44, 0xFFFFFFFF, 4);
    testing::PutLe(f, e + 0x48, 0xFFFFFFFF, 4);
    testing::PutLe(f, e + 0x4C, 0xFFFFFFFF, 4);
    testing::PutLe(f, e + 0x74, 0, 4);
    testing::PutLe(f, e + 0x78, biff.size(), 4);
    Workbook wb = ReadXlsFile(f);
    ASSERT_EQ(wb.sheets.size(), 1u);
    EXPECT_EQ(wb.sheets[0].Text(1, 1, CellTextRule::Excel), "42");

    // The same with a mini chain that loops.
    testing::PutLe(f, f.size() - 512 + 4 * (mini_sectors - 1), 0, 4);
    EXPECT_THROW(ReadXlsFile(f), Fault);
}

// A one-sheet, one-row content.xml. `cells` is spliced into that row verbatim.
std::string OdsContent(const std::string& cells) {
    return "<?xml version=\"1.0\"?><office:document-content "
           "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
           "<office:spreadsheet><table:table table:name=\"S\"><table:table-row>" +
           cells +
           "</table:table-row></table:table></office:spreadsheet></office:body>"
           "</office:document-content>";
}

// Offsets of a zip entry's uncompressed-size fields: in its local header and in
// the central directory.
void SetUnpackedSize(std::string& zip, const std::string& name, std::uint32_t size) {
    // Visits every occurrence of the signature. Where the name follows the fixed header, at 30
    // bytes for a local header and 46 for a central one, it rewrites the 4-byte little-endian size
    // at size_at. Both copies change, so they agree and only the data itself disagrees with them.
    auto patch = [&](const char* sig, std::size_t name_at, std::size_t size_at) {
        // The search resumes 4 bytes further on, so the same signature is not found twice.
        for (std::size_t at = zip.find(sig); at != std::string::npos; at = zip.find(sig, at + 4)) {
            if (zip.compare(at + name_at, name.size(), name) == 0) {
                for (int i = 0; i < 4; ++i)
                    zip[at + size_at + i] = static_cast<char>(size >> (8 * i));
            }
        }
    };
    patch("PK\x03\x04", 30, 22);
    patch("PK\x01\x02", 46, 24);
}

TEST(DamagedInput, Zips) {
    kv::testing::TempDir dir;
    const std::string mime = "application/vnd.oasis.opendocument.spreadsheet";
    const std::string good = OdsContent(
        "<table:table-cell office:value-type=\"float\" office:value=\"3\"><text:p>3</text:p>"
        "</table:table-cell>");
    auto zip = [&](std::vector<testing::ZipEntry> entries) {
        std::string path = dir / "z.ods";
        EXPECT_TRUE(testing::MakeZip(path, entries));
        return kv::testing::ReadFile(path);
    };
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
    };
    std::string stored = zip({{"mimetype", mime, true}, {"content.xml", good, true}});
    std::string shorter = stored, longer = stored, huge = zip({{"content.xml", good}});
    SetUnpackedSize(shorter, "content.xml", static_cast<std::uint32_t>(good.size() - 10));
    SetUnpackedSize(longer, "content.xml", static_cast<std::uint32_t>(good.size() + 10));
    // 0xF0000000 is 4026531840 bytes, about 3.75 GiB.
    SetUnpackedSize(huge, "content.xml", 0xF0000000u);
    const Case cases[] = {
        {"valid", zip({{"mimetype", mime, true}, {"content.xml", good}}), true},
        {"valid without mimetype", zip({{"content.xml", good}}), true},
        {"no content.xml", zip({{"mimetype", mime, true}, {"styles.xml", good}}), false},
        {"a text document",
         zip({{"mimetype", "application/vnd.oasis.opendocument.text", true},
              {"content.xml", good}}),
         false},
        {"an .xlsx", zip({{"[Content_Types].xml", "<Types/>"}, {"xl/workbook.xml", "<x/>"}}),
         false},
        {"size stated too small", shorter, false},
        {"size stated too large", longer, false},
        {"size stated beyond the limit", huge, false},
        {"content not XML", zip({{"content.xml", std::string(5000, '\0')}}), false},
    };
    // Every case is loaded as "case.ods", so the extension claims OpenDocument even for the .xlsx
    // case. The failure message carries the description.
    for (const auto& c : cases) {
        LoadResult r = LoadBytes(dir, "case.ods", c.bytes);
        EXPECT_EQ(r.ok, c.ok) << c.what << ": " << r.description;
    }

    // A bomb: a few kilobytes that unpack to more than the limit (1 MiB here,
    // 1 GiB in use) are refused while unpacking, whatever the size says.
    std::string blanks(3u << 20, ' ');
    std::string bomb =
        OdsContent("<table:table-cell><text:p>x</text:p></table:table-cell>" + blanks);
    std::string path = dir / "bomb.ods";
    ASSERT_TRUE(testing::MakeZip(path, {{"content.xml", bomb}}));
    EXPECT_LT(std::filesystem::file_size(path), 64u << 10);
    try {
        ReadOpenDocumentFile(path, 1u << 20);
        ADD_FAILURE() << "bomb was read";
    } catch (const Fault& f) {
        EXPECT_EQ(f.description(), "Out of memory");
    }
    std::string lied = kv::testing::ReadFile(path);
    // Both size fields now claim 1000 bytes, so the refusal must come from the bytes actually
    // unpacked.
    SetUnpackedSize(lied, "content.xml", 1000);
    dir.Write("bomb2.ods", lied);
    EXPECT_THROW(ReadOpenDocumentFile(dir / "bomb2.ods", 1u << 20), Fault);
}

// Reads one entry in 64 KiB pieces. It returns an empty string if the archive will not open or
// lacks the entry, and a read error keeps whatever was read before it. zip_discard closes the
// read-only archive without writing.
std::string UnzipEntry(const std::string& path, const char* name) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    std::string out;
    if (z == nullptr)
        return out;
    if (zip_file_t* f = zip_fopen(z, name, 0)) {
        char buf[65536];
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0)
            out.append(buf, static_cast<std::size_t>(n));
        zip_fclose(f);
    }
    zip_discard(z);
    return out;
}

// The XML itself damaged (a zip's CRC catches most damage before it): cut,
// flipped, spliced and stuffed with hostile repeats. Either read or refused.
TEST(DamagedInput, MutatedContentXml) {
    // The parser is fed directly, so damage reaches the XML instead of being caught by the zip's
    // CRC.
    const std::string xml = UnzipEntry(testing::FixturePath("lo.ods"), "content.xml");
    ASSERT_GT(xml.size(), 10000u);
    const char* stuffing[] = {
        "<table:table-row table:number-rows-repeated=\"99999999\">",
        "<table:table-cell table:number-columns-repeated=\"2147483647\" "
        "office:value-type=\"float\" office:value=\"1\"><text:p>1</text:p></table:table-cell>",
        "</table:table>",
        "<table:table table:name=\"x\">",
        "<text:p>",
        "</text:p>",
        "<text:s text:c=\"-5\"/>",
        "<table:covered-table-cell>",
        "</table:table-cell>",
        "office:value-type=\"date\" office:date-value=\"99999-99-99T99:99\"",
        "office:value-type=\"time\" office:time-value=\"PT1e308H\"",
        "&#0;",
        "&#xFFFF;",
        "\xFF\xFE",
        "]]>",
    };
    std::mt19937 random(99);
    int read = 0;
    for (int round = 0; round < 300; ++round) {
        std::string m = xml;
        int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            std::size_t at = random() % m.size();
            // Four edits, equally likely: flip one bit, delete up to 199 characters, copy up to
            // 299 characters from elsewhere in the text, or insert a stuffing fragment.
            switch (random() % 4) {
                case 0:
                    m[at] = static_cast<char>(m[at] ^ (1 << (random() % 8)));
                    break;
                case 1:
                    m.erase(at, random() % 200);
                    break;
                case 2:
                    m.insert(at, m.substr(random() % m.size(), random() % 300));
                    break;
                default:
                    m.insert(at, stuffing[random() % std::size(stuffing)]);
                    break;
            }
        }
        try {
            OpenDocumentParser parser;
            // The text goes in as one chunk not marked final, followed by an empty final chunk,
            // before Take.
            parser.Feed(m, false);
            parser.Feed({}, true);
            parser.Take();
            ++read;
        } catch (const Fault& f) {
            EXPECT_FALSE(f.description().empty());
        }
    }
    // Many edits leave valid XML, so reads are allowed. At least one of the 300 rounds must still
    // be refused.
    EXPECT_LT(read, 300);
}

TEST(DamagedInput, WhatLiesAtThePath) {
    kv::testing::TempDir dir;
    std::string xls = kv::testing::ReadFile(testing::FixturePath("lo_biff8.xls"));
    std::string ods = kv::testing::ReadFile(testing::FixturePath("lo.ods"));
    std::string sxc = kv::testing::ReadFile(testing::FixturePath("ooo1.sxc"));
    dir.MakeDir("folder.xls");
    dir.MakeDir("sub");
    struct Case {
        std::string name, bytes;
        bool write;
        bool ok;
        const char* description;
    };
    // Extensions bind to a container family: .xls content under .ods or .sxc is refused, and so is
    // a zip under .xls. Content under the other family's extension is read, as are unknown or
    // missing extensions and an upper-case .XLS.
    const Case cases[] = {
        {"missing.xls", "", false, false, "File not found"},
        {"folder.xls", "", false, false, "Path/File access error"},
        {"empty.xls", "", true, false, "Invalid file format"},
        {"empty.sxc", "", true, false, "Invalid file format"},
        {"text.xls", "Name;Value\n", true, false, "Invalid file format"},
        {"ole2.sxc", xls, true, false, "Invalid file format"},
        {"ole2.ods", xls, true, false, "Invalid file format"},
        {"zip.xls", ods, true, false, "Invalid file format"},
        {"upper.XLS", xls, true, true, ""},
        {"sxc-as.ods", sxc, true, true, ""},
        {"no-extension", xls, true, true, ""},
        {"other.dat", ods, true, true, ""},
        {"sub\\..\\upper.XLS", "", false, true, ""},  // Windows separators
    };
    // The last case reads the file written by the upper.XLS case, so the cases must run in this
    // order.
    for (const auto& c : cases) {
        std::string path = dir / c.name;
        if (c.write)
            dir.Write(c.name, c.bytes);
        Workbook wb;
        std::string description;
        EXPECT_EQ(LoadWorkbook(path, wb, description), c.ok) << c.name;
        // A successful load leaves the description empty.
        EXPECT_EQ(description, c.description) << c.name;
    }
}

}  // namespace
}  // namespace kv
