// Baseline: a bare streaming read of every cell of an .ods or .sxc: libzip
// inflates content.xml, expat walks it, and each cell's value (its value
// attribute, else the text of its paragraphs) is collected, repeats counted.
// For an .xlsx: every worksheet part, each cell's <v> or <t> text collected
// (expat without namespace processing, prefixes ignored).
#include <expat.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// State that Start, End and Characters share through expat's user-data pointer. cells and bytes
// add up over the whole document, while in_cell, repeat and text are reset at each new table-cell.
struct Walk {
    long long cells = 0, bytes = 0;
    int in_cell = 0;  // depth inside a table cell
    // Taken from number-columns-repeated; it multiplies a cell's count but not its bytes.
    long repeat = 1;
    std::string text;
};

// Local name of a namespaced element or attribute ("uri\1name").
const char* Local(const char* name) {
    // strrchr takes the last separator, so a name parsed without a namespace has none and comes
    // back whole.
    const char* sep = std::strrchr(name, '\x01');
    return sep != nullptr ? sep + 1 : name;
}

void Start(void* data, const XML_Char* name, const XML_Char** attributes) {
    Walk& w = *static_cast<Walk*>(data);
    // Once inside a cell, every nested start, such as a paragraph or even another table-cell, only
    // deepens the count, so nested text joins the open cell.
    if (w.in_cell > 0) {
        ++w.in_cell;
        return;
    }
    if (std::strcmp(Local(name), "table-cell") != 0)
        return;
    // Depth 1 is the cell itself; clearing repeat and text keeps the previous cell's value out of
    // this one.
    w.in_cell = 1;
    w.repeat = 1;
    w.text.clear();
    // Expat passes attributes as a null-terminated run of name, value pairs, hence the step of 2.
    // A value attribute seeds text, and character data inside the cell is appended after it. A
    // repeat that strtol cannot read becomes 0.
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
        const char* local = Local(a[0]);
        if (std::strcmp(local, "number-columns-repeated") == 0)
            w.repeat = std::strtol(a[1], nullptr, 10);
        else if (std::strcmp(local, "value") == 0)
            w.text = a[1];
    }
}

void End(void* data, const XML_Char*) {
    Walk& w = *static_cast<Walk*>(data);
    // The cell is finished only when the depth falls back to 0. For table-cell, p, x, /p,
    // /table-cell the depth goes 1, 2, back to 1 (return), then 0 (fall through).
    if (w.in_cell == 0 || --w.in_cell > 0)
        return;
    // Empty cells are skipped. A repeated cell counts repeat times but its bytes once: repeat 3
    // with "abc" adds 3 cells and 3 bytes.
    if (!w.text.empty()) {
        w.cells += w.repeat;
        w.bytes += static_cast<long long>(w.text.size());
    }
}

// Expat may split one text run over several calls, so pieces are appended.
void Characters(void* data, const XML_Char* s, int length) {
    Walk& w = *static_cast<Walk*>(data);
    if (w.in_cell > 0)
        w.text.append(s, static_cast<std::size_t>(length));
}

// The .xlsx walk: a cell is a <c>; its value the text of its <v> or <t>.
struct SheetWalk {
    long long cells = 0, bytes = 0;
    bool in_cell = false, capture = false;
    std::string text;
};

// The .xlsx parser has no namespace processing, so names arrive as "x:c" or "c"; everything after
// the first colon is kept.
const char* Unprefixed(const char* name) {
    const char* colon = std::strchr(name, ':');
    return colon != nullptr ? colon + 1 : name;
}

// A <c> start clears the text. A <v> or <t> inside a cell turns capture on, and attributes are
// ignored.
void SheetStart(void* data, const XML_Char* name, const XML_Char**) {
    SheetWalk& w = *static_cast<SheetWalk*>(data);
    const char* local = Unprefixed(name);
    if (std::strcmp(local, "c") == 0) {
        w.in_cell = true;
        w.text.clear();
    } else if (w.in_cell && (std::strcmp(local, "v") == 0 || std::strcmp(local, "t") == 0)) {
        w.capture = true;
    }
}

// Any end other than </c> turns capture off. Several <t> runs in one cell therefore join into one
// text, and each non-empty cell counts once.
void SheetEnd(void* data, const XML_Char* name) {
    SheetWalk& w = *static_cast<SheetWalk*>(data);
    const char* local = Unprefixed(name);
    if (std::strcmp(local, "c") == 0) {
        w.in_cell = false;
        if (!w.text.empty()) {
            ++w.cells;
            w.bytes += static_cast<long long>(w.text.size());
        }
    } else {
        w.capture = false;
    }
}

void SheetCharacters(void* data, const XML_Char* s, int length) {
    SheetWalk& w = *static_cast<SheetWalk*>(data);
    if (w.capture)
        w.text.append(s, static_cast<std::size_t>(length));
}

// One SheetWalk and one buffer serve every worksheet part, so the totals cover the whole workbook.
// WalkSheets owns z and discards it before printing.
int WalkSheets(zip_t* z, const char* path) {
    SheetWalk walk;
    std::vector<char> buffer(1 << 16);
    int rc = 0;
    // rc == 0 in the loop condition stops at the first part with an XML error.
    for (zip_int64_t i = 0; rc == 0 && i < zip_get_num_entries(z, 0); ++i) {
        const std::string name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
        // rfind at position 0 is a prefix test, and the size check keeps compare inside the
        // string. Only .xml parts under xl/worksheets/ pass.
        if (name.rfind("xl/worksheets/", 0) != 0 || name.size() < 4 ||
            name.compare(name.size() - 4, 4, ".xml") != 0)
            continue;
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        if (f == nullptr)
            return 1;
        // Each part gets a fresh parser, because a parser that has had its final call cannot take
        // a new document.
        XML_Parser p = XML_ParserCreate(nullptr);
        XML_SetUserData(p, &walk);
        XML_SetElementHandler(p, SheetStart, SheetEnd);
        XML_SetCharacterDataHandler(p, SheetCharacters);
        zip_int64_t n;
        while ((n = zip_fread(f, buffer.data(), buffer.size())) > 0) {
            if (XML_Parse(p, buffer.data(), static_cast<int>(n), XML_FALSE) != XML_STATUS_OK) {
                rc = 1;
                break;
            }
        }
        // The empty final call with XML_TRUE lets expat report a document cut short.
        if (rc == 0 && XML_Parse(p, nullptr, 0, XML_TRUE) != XML_STATUS_OK)
            rc = 1;
        XML_ParserFree(p);
        zip_fclose(f);
    }
    zip_discard(z);
    std::printf("%s: %lld cells, %lld value bytes%s\n", path, walk.cells, walk.bytes,
                rc != 0 ? " (XML error)" : "");
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: baseline_expat file.ods|file.sxc|file.xlsx\n");
        return 2;
    }
    int error = 0;
    zip_t* z = zip_open(argv[1], ZIP_RDONLY, &error);
    if (z == nullptr) {
        std::fprintf(stderr, "%s: cannot open\n", argv[1]);
        return 1;
    }
    // It is taken as an .xlsx only when content.xml is absent and [Content_Types].xml is present;
    // anything else goes the content.xml way.
    if (zip_name_locate(z, "content.xml", 0) < 0 &&
        zip_name_locate(z, "[Content_Types].xml", 0) >= 0) {
        return WalkSheets(z, argv[1]);
    }
    zip_file_t* f = zip_fopen(z, "content.xml", 0);
    if (f == nullptr) {
        std::fprintf(stderr, "%s: no content.xml\n", argv[1]);
        return 1;
    }
    Walk walk;
    // '\x01' as the namespace separator is the one Local searches for.
    XML_Parser p = XML_ParserCreateNS(nullptr, '\x01');
    XML_SetUserData(p, &walk);
    XML_SetElementHandler(p, Start, End);
    XML_SetCharacterDataHandler(p, Characters);
    std::vector<char> buffer(1 << 16);
    zip_int64_t n;
    int rc = 0;
    while ((n = zip_fread(f, buffer.data(), buffer.size())) > 0) {
        if (XML_Parse(p, buffer.data(), static_cast<int>(n), XML_FALSE) != XML_STATUS_OK) {
            rc = 1;
            break;
        }
    }
    if (rc == 0 && XML_Parse(p, nullptr, 0, XML_TRUE) != XML_STATUS_OK)
        rc = 1;
    XML_ParserFree(p);
    zip_fclose(f);
    zip_discard(z);
    std::printf("%lld cells, %lld value bytes%s\n", walk.cells, walk.bytes,
                rc != 0 ? " (XML error)" : "");
    return rc;
}
