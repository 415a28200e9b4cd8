/*
 * Reads an Office Open XML spreadsheet package, from a file or from bytes in memory, into a
 * Workbook, or refuses it with a Fault. Each XML part is inflated by libzip block by block
 * straight into an expat buffer (StreamPart, XmlStream), and expat's callbacks drive one
 * XmlHandler per kind of part: content types, relationships, workbook, styles, shared strings and
 * sheets. ReadPackage takes the parts in a fixed order under one budget of unpacked bytes for all
 * of them, plus workbook-wide caps on cell slots and text bytes. Shared strings and sheets are
 * first read ahead on up to two threads; each is then taken in its turn only when it fits what the
 * earlier parts left, and otherwise read again alone, so the workbook and the first fault match a
 * reading one part after another.
 */
#include "workbook/xlsx_reader.h"

#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "environment/fault.h"
#include "environment/text.h"
#include "workbook/number_format.h"

namespace kv {

namespace {

// The name without its namespace prefix. These parts use one namespace per
// element name that matters, so prefixes are not resolved: that would cost a
// string per element, and writers differ only in the prefix they pick. One
// pass instead of strchr and strlen: names are a letter or a few, millions of
// them in a sheet.
std::string_view Local(const XML_Char* name) {
    // Only the first colon ends the prefix: "x:sheet" gives "sheet", "a:b:c" gives "b:c", and a
    // name without a colon comes back whole.
    const char* start = name;
    const char* p = name;
    for (; *p != '\0'; ++p) {
        if (*p == ':' && start == name)
            start = p + 1;
    }
    return {start, static_cast<std::size_t>(p - start)};
}

// Expat passes attributes as name, value pairs ending in a null name. Matching by local name lets
// "r:id" answer to "id". A missing attribute gives an empty view, which the number parsers below
// refuse.
std::string_view Attr(const XML_Char** atts, std::string_view local) {
    for (int i = 0; atts[i] != nullptr; i += 2) {
        if (Local(atts[i]) == local)
            return atts[i + 1];
    }
    return {};
}

// Only these two spellings are true; "TRUE", "0" and an empty or missing value are false.
bool IsTrue(std::string_view v) {
    return v == "1" || v == "true";
}

// A NUL-terminated attribute value as an int, as ParseInt takes it (an
// optional minus, then digits only), without measuring it first.
bool ParseIntAt(const char* p, int& out) {
    // The value grows in 64 bits and stops once it passes INT32_MAX + 1, so no digit string can
    // overflow it. INT32_MAX + 1 is let through for "-2147483648", which negates to INT32_MIN,
    // while "2147483648" fails the final check. An empty string, a lone "-", a "+", spaces or any
    // other character give false, and `out` is then left untouched.
    const bool negative = *p == '-';
    if (negative)
        ++p;
    if (*p == '\0')
        return false;
    std::int64_t v = 0;
    for (; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        v = v * 10 + (*p - '0');
        if (v > static_cast<std::int64_t>(INT32_MAX) + 1)
            return false;
    }
    v = negative ? -v : v;
    if (v > INT32_MAX)
        return false;
    out = static_cast<int>(v);
    return true;
}

// std::from_chars takes no leading "+" or spaces, and for an unsigned T no "-". The whole view
// must be consumed, so "12x" and an empty view fail, and a value outside T's range yields an error
// code and false.
template <typename T>
bool ParseInt(std::string_view v, T& out) {
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    return ec == std::errc() && p == v.data() + v.size();
}

// A description of its own, so the user learns to save the workbook as .xlsx rather than only that
// the file is invalid.
[[noreturn]] void Binary() {
    throw Fault(read_limits::kInvalidFormat,
                "Invalid file format (a binary .xlsb workbook: save it as .xlsx)");
}

// One part's XML, handed element by element to a handler. No DTD, no entity
// declarations, a bounded depth.
class XmlHandler {
  public:
    virtual ~XmlHandler() = default;
    // Called after OnStart has counted the element, so `depth` is the element's own depth: the
    // root is 1.
    virtual void Start(std::string_view name, const XML_Char** atts) = 0;
    // Called before OnEnd lowers the count, so `depth` is still the closing element's own depth,
    // the one Start saw.
    virtual void End(std::string_view name) = 0;
    // Character data goes to `text` while `capture` is set.
    bool capture = false;
    // Appended across OnText calls, as expat may split one run of text; handlers clear it where an
    // item or cell starts.
    std::string text;
    // Kept by XmlStream, never by the handlers.
    int depth = 0;
    // Set by the first element; Parse refuses a part that ends without any.
    bool seen_root = false;
};

// One expat parser for one part. Exceptions must not cross expat's C frames, so each callback
// catches what a handler throws, keeps the first, stops the parser, and Parse rethrows it. Buffer
// and Parse alternate: each Parse consumes bytes written into the last Buffer.
class XmlStream {
  public:
    explicit XmlStream(XmlHandler& handler) : handler_(handler) {
        // A null encoding lets expat follow the encoding the document declares; a parser that
        // cannot be created counts as running out of memory.
        parser_ = XML_ParserCreate(nullptr);
        if (parser_ == nullptr)
            read_limits::TooLarge();
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &OnStart, &OnEnd);
        XML_SetCharacterDataHandler(parser_, &OnText);
        XML_SetStartDoctypeDeclHandler(parser_, &OnDoctype);
        XML_SetEntityDeclHandler(parser_, &OnEntity);
        // With parameter entities never parsed, no external DTD subset is loaded.
        XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
    }
    ~XmlStream() { XML_ParserFree(parser_); }
    XmlStream(const XmlStream&) = delete;
    XmlStream& operator=(const XmlStream&) = delete;

    // A buffer of `size` bytes inside the parser, for Parse(): the part is
    // inflated straight into it instead of being copied there.
    char* Buffer(std::size_t size) {
        // The buffer belongs to the parser; a null return is reported as memory exhaustion.
        void* b = XML_GetBuffer(parser_, static_cast<int>(size));
        if (b == nullptr)
            read_limits::TooLarge();
        return static_cast<char*>(b);
    }

    // Parses the first `length` bytes of the last Buffer(); none at the end.
    void Parse(std::size_t length, bool last) {
        const XML_Bool final = last ? XML_TRUE : XML_FALSE;
        // XML_ParseBuffer works on bytes already in the parser's buffer; with none, the end is
        // signalled through XML_Parse with no data.
        XML_Status st = length > 0 ? XML_ParseBuffer(parser_, static_cast<int>(length), final)
                                   : XML_Parse(parser_, nullptr, 0, final);
        // Checked before the status: a stopped parser reports an error too, and the handler's own
        // fault, such as a size limit, must win over the generic invalid format.
        if (fault_)
            std::rethrow_exception(fault_);
        if (st != XML_STATUS_OK)
            read_limits::Invalid();
        // At the end the part must have had a root and closed every element it opened.
        if (last && (!handler_.seen_root || handler_.depth != 0))
            read_limits::Invalid();
    }

  private:
    // Only the first fault is kept; the stop is not resumable, so this part's parsing is over.
    void Fail(std::exception_ptr e) {
        if (!fault_)
            fault_ = std::move(e);
        XML_StopParser(parser_, XML_FALSE);
    }
    static void OnStart(void* self, const XML_Char* name, const XML_Char** atts) {
        auto* s = static_cast<XmlStream*>(self);
        try {
            // The depth limit is checked before the handler runs, so an element past it never
            // reaches Start.
            if (++s->handler_.depth > read_limits::kMaxXmlDepth)
                read_limits::Invalid();
            s->handler_.seen_root = true;
            s->handler_.Start(Local(name), atts);
        } catch (...) {
            s->Fail(std::current_exception());
        }
    }
    static void OnEnd(void* self, const XML_Char* name) {
        auto* s = static_cast<XmlStream*>(self);
        try {
            s->handler_.End(Local(name));
            --s->handler_.depth;
        } catch (...) {
            s->Fail(std::current_exception());
        }
    }
    static void OnText(void* self, const XML_Char* data, int len) {
        auto* s = static_cast<XmlStream*>(self);
        // Text outside a capturing element is dropped at once, so whitespace between cells costs
        // nothing.
        if (!s->handler_.capture || len <= 0)
            return;
        try {
            s->handler_.text.append(data, static_cast<std::size_t>(len));
            // The check follows the append, so one chunk may carry the text past the limit before
            // the part is refused.
            if (s->handler_.text.size() > read_limits::kMaxTextBytes)
                read_limits::TooLarge();
        } catch (...) {
            s->Fail(std::current_exception());
        }
    }
    // The parts carry no DTD; one with an internal subset or entity
    // declarations is refused before any entity can be expanded.
    static void OnDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*,
                          int has_internal_subset) {
        // A DOCTYPE without an internal subset passes; its external declarations are never read,
        // since parameter entity parsing is off.
        if (has_internal_subset != 0)
            static_cast<XmlStream*>(self)->Fail(
                std::make_exception_ptr(Fault(read_limits::kInvalidFormat, "Invalid file format")));
    }
    // Fires for each entity declaration and refuses the part before that entity can be expanded.
    static void OnEntity(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                         const XML_Char*, const XML_Char*, const XML_Char*) {
        static_cast<XmlStream*>(self)->Fail(
            std::make_exception_ptr(Fault(read_limits::kInvalidFormat, "Invalid file format")));
    }

    XmlHandler& handler_;
    XML_Parser parser_ = nullptr;
    // The first fault a callback met; empty while parsing goes well.
    std::exception_ptr fault_;
};

struct ZipCloser {
    // zip_discard closes the archive without writing anything back.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// Ends a reading ahead that is no longer wanted.
struct Abandoned {};

// What the parts read ahead, side by side, share: the bytes they unpacked to,
// the cells and text they hold (so that together they stay within what the
// whole file may hold), and the first part whose reading failed (the parts
// after it are not wanted).
struct SideBySide {
    explicit SideBySide(std::uint64_t unpack_left) : unpack_left(unpack_left) {}
    // A part stays wanted while every failed part comes after it; with nothing failed,
    // first_failed is the largest size_t and all parts are wanted. A relaxed load that sees an old
    // value only delays abandoning by one block.
    bool Wanted(std::size_t part) const {
        return part < first_failed.load(std::memory_order_relaxed);
    }
    void Failed(std::size_t part) {
        // Lowers first_failed to the smallest failed part. compare_exchange_weak reloads `seen`
        // when another thread got in first, and the loop ends once `seen` is at or below `part`:
        // failures of parts 3 and 1 on two threads leave 1, whichever comes first.
        std::size_t seen = first_failed.load(std::memory_order_relaxed);
        while (part < seen && !first_failed.compare_exchange_weak(seen, part)) {
        }
    }
    // Adds to a running total shared by all readings; too much fails this one.
    template <typename T>
    static void Spend(std::atomic<T>& total, T more, T limit) {
        // fetch_add returns the total before this share; shares are never given back, so once a
        // total passes its limit every later Spend on it fails as well.
        if (total.fetch_add(more, std::memory_order_relaxed) + more > limit)
            read_limits::TooLarge();
    }

    // What all parts read ahead may unpack to together: the budget left after content types,
    // relationships, workbook and styles.
    const std::uint64_t unpack_left;
    std::atomic<std::uint64_t> unpacked{0};
    // Cell slots of all readings, shared strings included.
    std::atomic<std::size_t> slots{0};
    // Text bytes of all readings, shared strings included.
    std::atomic<std::size_t> text{0};
    std::atomic<std::size_t> first_failed{std::numeric_limits<std::size_t>::max()};
};

// A reading ahead of its turn: part `part` of the ones read side by side.
struct Ahead {
    // Null when the part is read in its turn: nothing shared, nothing to abandon.
    SideBySide* all = nullptr;
    std::size_t part = 0;
};

zip_int64_t Locate(zip_t* zip, const std::string& name) {
    // Case-insensitive, as the format names parts; a negative index means the part is absent.
    return zip_name_locate(zip, name.c_str(), ZIP_FL_NOCASE);
}

// Streams the part at `index` through `handler` and returns the bytes it
// unpacked to, at most `left`.
std::uint64_t StreamPart(zip_t* zip, zip_int64_t index, XmlHandler& handler, std::uint64_t left,
                         Ahead ahead = {}) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &st) != 0)
        read_limits::Invalid();
    // The size comes from the zip's headers and may lie, so it only refuses a part early and
    // checks the unpacked total at the end.
    const bool sized = (st.valid & ZIP_STAT_SIZE) != 0;
    // A stated size above the budget is refused before anything is inflated.
    if (sized && st.size > left)
        read_limits::TooLarge();
    std::unique_ptr<zip_file_t, ZipFileCloser> file(
        zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0));
    if (!file)
        read_limits::Invalid();
    // A fresh parser per part, so no state carries over from another part.
    XmlStream stream(handler);
    // 256 KiB per read: the most a part inflates past its budget before it is refused.
    constexpr std::size_t kBlock = 1 << 18;
    std::uint64_t total = 0;
    for (;;) {
        // Checked once per block, so a reading made useless by an earlier part's failure ends
        // within a block.
        if (ahead.all != nullptr && !ahead.all->Wanted(ahead.part))
            throw Abandoned{};
        // Inflates straight into expat's own buffer, with no copy in between.
        zip_int64_t n = zip_fread(file.get(), stream.Buffer(kBlock), kBlock);
        if (n < 0)
            read_limits::Invalid();
        if (n == 0)
            break;
        total += static_cast<std::uint64_t>(n);
        // Bombs stop here whatever the headers state: with a 1 MiB budget and full 256 KiB blocks,
        // the fifth block takes the total to 1.25 MiB and ends the part.
        if (total > left)
            read_limits::TooLarge();
        // Read ahead, the same bytes also count toward what all readings share, against the same
        // budget.
        if (ahead.all != nullptr)
            SideBySide::Spend(ahead.all->unpacked, static_cast<std::uint64_t>(n), left);
        stream.Parse(static_cast<std::size_t>(n), false);
    }
    // A part that unpacks to another size than it declares is damaged.
    if (sized && total != st.size)
        read_limits::Invalid();
    // A part stating 100 bytes that unpacks to 3 MiB fails the size check just above, if libzip
    // hands over all of it; only this final parse can tell that the XML was cut short.
    stream.Parse(0, true);
    return total;
}

// The package: parts by name (without regard to case, as the format has it),
// each streamed through a handler; all parts together may unpack to at most
// `max_unpacked` bytes.
class Package {
  public:
    // Takes ownership of `zip`: the handle is discarded with the Package.
    Package(zip_t* zip, std::uint64_t max_unpacked) : zip_(zip), left_(max_unpacked) {}

    bool Has(const std::string& name) const { return Locate(zip_.get(), name) >= 0; }

    // False when the part is missing.
    bool Stream(const std::string& name, XmlHandler& handler) {
        const zip_int64_t index = Locate(zip_.get(), name);
        if (index < 0)
            return false;
        // StreamPart refuses a part before it unpacks to more than left_, so the subtraction
        // cannot wrap.
        left_ -= StreamPart(zip_.get(), index, handler, left_);
        return true;
    }

    std::uint64_t left() const { return left_; }
    // Counts a part read ahead that fitted.
    void Spend(std::uint64_t bytes) { left_ -= bytes; }

  private:
    ZipPtr zip_;
    // Unpacked bytes still allowed for the parts not yet taken.
    std::uint64_t left_;
};

// "[Content_Types].xml": the content type of each part, by name or extension.
class ContentTypes : public XmlHandler {
  public:
    void Start(std::string_view name, const XML_Char** atts) override {
        // Only direct children of the Types root count; override names keep their leading "/", and
        // names and extensions are lowercased for lookup.
        if (depth == 1 && name != "Types")
            read_limits::Invalid();
        if (depth != 2)
            return;
        if (name == "Override") {
            overrides_.emplace_back(ToLower(std::string(Attr(atts, "PartName"))),
                                    std::string(Attr(atts, "ContentType")));
        } else if (name == "Default") {
            defaults_.emplace_back(ToLower(std::string(Attr(atts, "Extension"))),
                                   std::string(Attr(atts, "ContentType")));
        }
    }
    void End(std::string_view) override {}

    // The type of a part ("xl/workbook.xml"), or empty when none is declared.
    std::string TypeOf(const std::string& part) const {
        // An override for the exact part wins over a default for its extension: "xl/Workbook.XML"
        // is looked up as "/xl/workbook.xml", then by the extension "xml". A name without a dot
        // matches a default declared with an empty or missing Extension.
        const std::string wanted = "/" + ToLower(part);
        for (const auto& [n, type] : overrides_) {
            if (n == wanted)
                return type;
        }
        const std::size_t dot = wanted.rfind('.');
        const std::string ext = dot == std::string::npos ? std::string() : wanted.substr(dot + 1);
        for (const auto& [e, type] : defaults_) {
            if (e == ext)
                return type;
        }
        return {};
    }
    // True when any override names a binary workbook type, even for a part the package lacks.
    bool AnyBinaryWorkbook() const {
        for (const auto& [n, type] : overrides_) {
            if (type.find(".sheet.binary.") != std::string::npos)
                return true;
        }
        return false;
    }

  private:
    // ASCII letters only; other bytes are kept as they are.
    static std::string ToLower(std::string s) {
        for (char& c : s) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return s;
    }
    std::vector<std::pair<std::string, std::string>> overrides_;
    std::vector<std::pair<std::string, std::string>> defaults_;
};

struct Relationship {
    std::string id;
    std::string type;    // the last segment of the type's address ("worksheet")
    std::string target;  // the part's name, resolved
};

// The folder of a part ("xl/" for "xl/workbook.xml").
std::string FolderOf(const std::string& part) {
    // Empty for a part at the root of the package.
    const std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship's target as a part name: absolute ("/xl/a.xml") or relative
// to the source's folder, with "." and ".." folded.
std::string ResolveTarget(const std::string& folder, std::string_view target) {
    // A leading "/" makes the target absolute, from the package root; otherwise it is joined to
    // the source's folder.
    std::string joined = !target.empty() && target.front() == '/' ? std::string(target.substr(1))
                                                                  : folder + std::string(target);
    std::vector<std::string> segments;
    std::size_t start = 0;
    // The `<=` also takes the segment after the last slash; empty segments, from "//" or a final
    // "/", are dropped. ".." never climbs above the root: from "xl/", "../media/a.png" gives
    // "media/a.png" and "../../a.png" gives "a.png".
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos)
            end = joined.size();
        std::string seg = joined.substr(start, end - start);
        if (seg == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.push_back(std::move(seg));
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& s : segments) {
        if (!out.empty())
            out += '/';
        out += s;
    }
    return out;
}

// The relationships part of `part` ("xl/_rels/workbook.xml.rels").
std::string RelsOf(const std::string& part) {
    const std::string folder = FolderOf(part);
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; a root part "a.xml" gives
    // "_rels/a.xml.rels".
    return folder + "_rels/" + part.substr(folder.size()) + ".rels";
}

class Relationships : public XmlHandler {
  public:
    // `folder` is the source part's folder, against which relative targets resolve.
    explicit Relationships(std::string folder) : folder_(std::move(folder)) {}
    void Start(std::string_view name, const XML_Char** atts) override {
        if (depth == 1 && name != "Relationships")
            read_limits::Invalid();
        if (depth != 2 || name != "Relationship")
            return;
        // External targets are addresses outside the package, so they are left out instead of
        // being resolved to a part name.
        if (Attr(atts, "TargetMode") == "External")
            return;
        std::string_view type = Attr(atts, "Type");
        // Only the last segment of the type's address is kept, so "worksheet" or "sharedStrings"
        // match whatever address precedes them.
        const std::size_t slash = type.rfind('/');
        if (slash != std::string_view::npos)
            type.remove_prefix(slash + 1);
        // Duplicates are all kept in file order; ById and ByType return the first match, or null.
        list.push_back({std::string(Attr(atts, "Id")), std::string(type),
                        ResolveTarget(folder_, Attr(atts, "Target"))});
    }
    void End(std::string_view) override {}

    const Relationship* ById(std::string_view id) const {
        for (const auto& r : list) {
            if (r.id == id)
                return &r;
        }
        return nullptr;
    }
    const Relationship* ByType(std::string_view type) const {
        for (const auto& r : list) {
            if (r.type == type)
                return &r;
        }
        return nullptr;
    }

    std::vector<Relationship> list;

  private:
    std::string folder_;
};

class WorkbookPart : public XmlHandler {
  public:
    struct Entry {
        std::string name;  // Windows-1252
        std::string rel_id;
    };
    // The root must be a workbook. workbookPr is taken at any depth, and "sheet" only between the
    // "sheets" tags at depth 2.
    void Start(std::string_view name, const XML_Char** atts) override {
        if (depth == 1) {
            if (name != "workbook")
                read_limits::Invalid();
            return;
        }
        if (name == "workbookPr") {
            // Each workbookPr sets or clears the 1904 date system; the last one wins.
            date1904 = IsTrue(Attr(atts, "date1904"));
        } else if (name == "sheet" && in_sheets_) {
            // The list keeps the workbook's order, which is the order sheets are read and stored.
            // The local name "id" finds the r:id attribute; without it rel_id is empty and finds
            // no relationship unless one has an empty Id.
            sheets.push_back({Utf8ToCp1252(Attr(atts, "name")), std::string(Attr(atts, "id"))});
        } else if (name == "sheets" && depth == 2) {
            in_sheets_ = true;
        }
    }
    void End(std::string_view name) override {
        // `depth` is still 2 here, since End runs before the count drops.
        if (name == "sheets" && depth == 2)
            in_sheets_ = false;
    }

    bool date1904 = false;
    std::vector<Entry> sheets;

  private:
    bool in_sheets_ = false;
};

// "styles.xml": which cell formats show dates or times.
class StylesPart : public XmlHandler {
  public:
    void Start(std::string_view name, const XML_Char** atts) override {
        // Every element at depth 2 sets both flags, so only depth-3 children of numFmts and
        // cellXfs are taken; the xf elements of cellStyleXfs are ignored.
        if (depth == 2) {
            in_xfs_ = name == "cellXfs";
            in_formats_ = name == "numFmts";
            return;
        }
        if (depth != 3)
            return;
        if (in_formats_ && name == "numFmt") {
            int id = 0;
            // A later numFmt with the same id replaces the earlier; one with an unparsable id is
            // skipped.
            if (ParseInt(Attr(atts, "numFmtId"), id))
                custom_[id] = IsDateFormatText(Attr(atts, "formatCode"));
        } else if (in_xfs_ && name == "xf") {
            // The position in xf_formats_ is the style index a cell's s attribute names.
            int id = 0;
            // An unparsable numFmtId counts as format 0.
            if (!ParseInt(Attr(atts, "numFmtId"), id))
                id = 0;
            xf_formats_.push_back(id);
        }
    }
    void End(std::string_view) override {
        if (depth == 2)
            in_xfs_ = in_formats_ = false;
    }

    // For each cell format, by style index: the custom format's own verdict when one has that id,
    // even a built-in id, else whether the built-in id is a date format.
    std::vector<bool> DateFormats() const {
        std::vector<bool> out;
        out.reserve(xf_formats_.size());
        for (int id : xf_formats_) {
            auto it = custom_.find(id);
            out.push_back(it != custom_.end() ? it->second : IsBuiltInDateFormat(id));
        }
        return out;
    }

  private:
    bool in_xfs_ = false;
    bool in_formats_ = false;
    std::unordered_map<int, bool> custom_;
    std::vector<int> xf_formats_;
};

// -1 for anything but a hexadecimal digit.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A text of a cell or shared string, as Windows-1252, into `out`.
void CellTextInto(std::string_view utf8, std::string& out, std::string& scratch) {
    // Only text holding "_x" can carry an escape; other text converts directly, and `scratch`
    // keeps its capacity between calls.
    if (utf8.find("_x") == std::string_view::npos) {
        Utf8ToCp1252Into(utf8, out);
        return;
    }
    scratch = UnescapeOfficeText(utf8);
    Utf8ToCp1252Into(scratch, out);
}

// "sharedStrings.xml": each string item's text, its runs joined, its phonetic
// runs left out.
class SharedStringsPart : public XmlHandler {
  public:
    // Items are appended to `table`, which the sheets later index.
    explicit SharedStringsPart(TextTable& table) : table_(table) {}
    void Start(std::string_view name, const XML_Char** atts) override {
        if (depth == 1) {
            if (name != "sst")
                read_limits::Invalid();
            std::size_t count = 0;
            // A hint only: a lying count costs no more than the limit.
            if (ParseInt(Attr(atts, "uniqueCount"), count))
                table_.Reserve(std::min<std::size_t>(count, 1u << 20), 0);
            return;
        }
        // Each <si> at depth 2 starts an item and clears the text; every <t> inside it, at any
        // depth, appends, so the runs of a rich string join.
        if (depth == 2 && name == "si") {
            text.clear();
            in_item_ = true;
        } else if (in_item_ && name == "rPh") {
            // Text below a phonetic run is skipped until the rPh element closes.
            phonetic_depth_ = depth;
        } else if (in_item_ && phonetic_depth_ == 0 && name == "t") {
            capture = true;
        }
    }
    void End(std::string_view name) override {
        // `depth` is never 0 in End, so this branch is taken only when the rPh element itself
        // closes.
        if (depth == phonetic_depth_) {
            phonetic_depth_ = 0;
        } else if (name == "t") {
            capture = false;
        } else if (depth == 2 && in_item_) {
            // The end of an item: its text is converted, checked against the text and count caps,
            // then added.
            in_item_ = false;
            CellTextInto(text, converted_, scratch_);
            // Checked before Add, so the table never passes the caps: an item taking the table's
            // bytes past kMaxTextBytes, or any item once count() reaches kMaxCellSlots, is
            // refused.
            if (table_.bytes() + converted_.size() > read_limits::kMaxTextBytes ||
                table_.count() >= read_limits::kMaxCellSlots) {
                read_limits::TooLarge();
            }
            table_.Add(converted_);
        }
    }

  private:
    TextTable& table_;
    bool in_item_ = false;
    // Depth of the open rPh element, 0 outside one.
    int phonetic_depth_ = 0;
    std::string converted_;
    std::string scratch_;
};

// A cell reference ("AB12") as row and column; false when it is not one or lies
// outside a sheet.
bool ParseReference(const char* ref, int& row, int& column) {
    // Letters count in bijective base 26: "A" is 1, "Z" 26, "AB" 1·26 + 2 = 28. The check after
    // each letter keeps a long run of letters from overflowing col.
    std::size_t i = 0;
    int col = 0;
    while (ref[i] >= 'A' && ref[i] <= 'Z') {
        col = col * 26 + (ref[i] - 'A' + 1);
        if (col > read_limits::kMaxColumns)
            return false;
        ++i;
    }
    // Letters must be followed by digits: "12" and "AB" alone are refused.
    if (i == 0 || ref[i] == '\0')
        return false;
    int r = 0;
    // The row must run from 1 to kMaxRows: "A0", "A-1" and "A1x" are refused.
    if (!ParseIntAt(ref + i, r) || r < 1 || r > read_limits::kMaxRows)
        return false;
    row = r;
    column = col;
    return true;
}

// One worksheet's cells. Read in its turn, the sheet knows the shared strings
// and what the parts before it hold; read ahead, it keeps the cell and text
// limits together with the other readings and notes the highest shared string
// it uses, for its turn to check.
class SheetPart : public XmlHandler {
  public:
    // In turn: `shared_count` is the real number of shared strings and the *_before counts are
    // what the earlier parts already hold.
    SheetPart(Sheet& sheet, const std::vector<bool>& date_formats, bool date1904,
              std::size_t shared_count, std::size_t slots_before, std::size_t text_before)
        : sheet_(sheet),
          date_formats_(date_formats),
          date1904_(date1904),
          shared_count_(shared_count),
          slots_before_(slots_before),
          text_before_(text_before) {}
    // Read ahead: any shared index is accepted for now and only recorded in shared_end_, and the
    // caps are kept through `all` rather than through counts from before.
    SheetPart(Sheet& sheet, const std::vector<bool>& date_formats, bool date1904, SideBySide& all)
        : SheetPart(sheet, date_formats, date1904, std::numeric_limits<std::size_t>::max(), 0, 0) {
        all_ = &all;
    }

    void Start(std::string_view name, const XML_Char** atts) override {
        // Inside a cell only its own <v> and <is>, one level down, and the <t> of an inline string
        // matter; a phonetic run within the inline string is skipped whole.
        if (cell_depth_ != 0) {
            if (phonetic_depth_ != 0)
                return;
            if (name == "v" && depth == cell_depth_ + 1) {
                capture = true;
                has_value_ = true;
            } else if (name == "is" && depth == cell_depth_ + 1) {
                inline_depth_ = depth;
                has_value_ = true;
            } else if (inline_depth_ != 0 && name == "rPh") {
                phonetic_depth_ = depth;
            } else if (inline_depth_ != 0 && name == "t") {
                capture = true;
            }
            return;
        }
        // The root may be any of the four sheet kinds; anything else is refused.
        if (depth == 1) {
            if (name != "worksheet" && name != "chartsheet" && name != "dialogsheet" &&
                name != "macrosheet")
                read_limits::Invalid();
        } else if (name == "sheetData" && depth == 2) {
            // sheetData counts only as a child of the root; rows are counted afresh from it.
            data_depth_ = depth;
            row_ = 0;
        } else if (data_depth_ != 0 && name == "row" && depth == data_depth_ + 1) {
            // Looked up here, not with Attr, to keep the raw NUL-terminated value that ParseIntAt
            // takes.
            const char* r = nullptr;
            for (int i = 0; atts[i] != nullptr && r == nullptr; i += 2) {
                if (Local(atts[i]) == "r")
                    r = atts[i + 1];
            }
            // A row without r follows the previous one: r="5" then a row without r give rows 5 and
            // 6; a first row without r is 1.
            if (r == nullptr || *r == '\0') {
                ++row_;
            } else if (!ParseIntAt(r, row_)) {
                read_limits::Invalid();
            }
            // Counted or explicit, the row must lie within the sheet: r="0" is refused, as is any
            // row past kMaxRows.
            if (row_ < 1 || row_ > read_limits::kMaxRows)
                read_limits::Invalid();
            // Cells without r start over at column 1 in each row.
            column_ = 0;
        } else if (data_depth_ != 0 && name == "c" && depth == data_depth_ + 2) {
            // A <c> counts only as a child of a row.
            StartCell(atts);
        }
    }

    void End(std::string_view name) override {
        // Outside a cell only the end of a row and the end of sheetData matter.
        if (cell_depth_ == 0) {
            if (depth == data_depth_ + 1 && data_depth_ != 0 && name == "row") {
                // The caps are checked at each row end, so one row's cells may pass them before
                // the part is refused.
                CheckBudget();
            } else if (depth == data_depth_) {
                data_depth_ = 0;
            }
            return;
        }
        // Inside a cell the phonetic run's end is checked first, then the cell's own, then the
        // inline string's.
        if (depth == phonetic_depth_) {
            phonetic_depth_ = 0;
        } else if (depth == cell_depth_) {
            EndCell();
        } else if (depth == inline_depth_) {
            inline_depth_ = 0;
            capture = false;
        } else if (name == "v" || name == "t") {
            capture = false;
        }
    }

  private:
    void StartCell(const XML_Char** atts) {
        // Per-cell state restarts here, so nothing carries over from the previous cell.
        cell_depth_ = depth;
        // Without a t attribute the cell is a number.
        type_ = 'n';
        xf_ = 0;
        has_value_ = false;
        text.clear();
        bool placed = false;
        for (int i = 0; atts[i] != nullptr; i += 2) {
            std::string_view a = Local(atts[i]);
            const char* v = atts[i + 1];
            if (a == "r") {
                int r = 0;
                // An r sets both row and column, so later cells without r continue from it; a
                // malformed or out-of-sheet reference refuses the part.
                if (!ParseReference(v, r, column_))
                    read_limits::Invalid();
                row_ = r;
                placed = true;
            } else if (a == "t") {
                type_ = TypeCode(v);
            } else if (a == "s") {
                // An unparsable style index falls back to 0.
                if (!ParseIntAt(v, xf_))
                    xf_ = 0;
            }
        }
        if (!placed) {
            // A cell without r needs a row and a free column: the tests read 16384 such cells in a
            // row and refuse the 16385th.
            if (row_ < 1 || column_ >= read_limits::kMaxColumns)
                read_limits::Invalid();
            ++column_;
        }
    }

    // The t attribute: n(umber), s(hared string), str (formula text), i(nline
    // string), b(oolean), e(rror), d(ate).
    static char TypeCode(const char* value) {
        const std::string_view t = value;
        if (t == "s")
            return 's';
        if (t == "str")
            return 't';
        if (t == "inlineStr")
            return 'i';
        if (t == "b")
            return 'b';
        if (t == "e")
            return 'e';
        if (t == "d")
            return 'd';
        // Any other value, such as "zz", reads as a number.
        return 'n';
    }

    // Only space, newline, tab and carriage return are trimmed.
    static std::string_view Trimmed(std::string_view v) {
        while (!v.empty() &&
               (v.front() == ' ' || v.front() == '\n' || v.front() == '\t' || v.front() == '\r'))
            v.remove_prefix(1);
        while (!v.empty() &&
               (v.back() == ' ' || v.back() == '\n' || v.back() == '\t' || v.back() == '\r'))
            v.remove_suffix(1);
        return v;
    }

    void EndCell() {
        // The state resets first, so the next cell starts clean even when this one stores nothing.
        cell_depth_ = 0;
        inline_depth_ = 0;
        capture = false;
        if (!has_value_)
            return;  // a formatted cell without a value, or a formula never computed
        CellSlot slot;
        switch (type_) {
            case 'n': {
                std::string_view v = Trimmed(text);
                // An empty <v/> stores no cell.
                if (v.empty())
                    return;
                double d = 0;
                // The whole trimmed text must be a number: "1..2" stops early and "1e999" is out
                // of range, and either refuses the part.
                auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
                if (ec != std::errc() || p != v.data() + v.size())
                    read_limits::Invalid();
                // The style index marks a date only when it names an existing cell format; a
                // negative or too large index gives a plain number. 1462 days separate the 1904
                // system's day zero from the 1900 system's, so a 1904 date is stored in the 1900
                // count: 1.0 becomes 1463.0.
                const bool date = xf_ >= 0 &&
                                  static_cast<std::size_t>(xf_) < date_formats_.size() &&
                                  date_formats_[static_cast<std::size_t>(xf_)];
                // A time alone (below one day) is the same in both date systems.
                if (date && date1904_ && d >= 1.0)
                    d += 1462.0;
                slot = Sheet::NumberSlot(d, date);
                break;
            }
            case 's': {
                std::uint32_t id = 0;
                // In turn, an index at or past the number of shared strings refuses the part: with
                // one string, "1" does. Read ahead, shared_count_ is the largest size_t, so only
                // shared_end_ records the index, and the turn rereads a sheet whose shared_end_
                // passes the strings there are.
                if (!ParseInt(Trimmed(text), id) || id >= shared_count_)
                    read_limits::Invalid();
                shared_end_ = std::max<std::size_t>(shared_end_, std::size_t{id} + 1);
                slot.kind = CellKind::Text;
                slot.flags = CellSlot::kSharedText;
                // The slot holds the index; the table reaches the sheet later through ShareTexts.
                slot.payload = id;
                break;
            }
            case 't':
            case 'i':
                // Formula text and inline strings go to the sheet's own text, converted as shared
                // strings are.
                CellTextInto(text, converted_, scratch_);
                slot.kind = CellKind::Text;
                slot.payload = sheet_.AddText(converted_);
                break;
            case 'b':
                slot.kind = CellKind::Boolean;
                // A boolean is kept as the bits of 1.0 or 0.0; anything but "1" or "true" is
                // false.
                slot.payload = std::bit_cast<std::uint64_t>(IsTrue(Trimmed(text)) ? 1.0 : 0.0);
                break;
            case 'e':
                slot.kind = CellKind::Error;
                slot.payload =
                    std::bit_cast<std::uint64_t>(static_cast<double>(ErrorCodeOf(Trimmed(text))));
                break;
            case 'd': {
                // A date cell holds ISO text; text that is no date, such as "tomorrow", refuses
                // the part.
                std::optional<double> d = ParseIsoDate(Trimmed(text));
                if (!d)
                    read_limits::Invalid();
                slot = Sheet::NumberSlot(*d, true);
                break;
            }
            default:
                return;
        }
        sheet_.Put(row_, column_, slot);
    }

    void CheckBudget() {
        // Read ahead, only what the sheet gained since the last check is added to the shared
        // totals, so each slot and byte counts once however many rows pass.
        if (all_ != nullptr) {
            SideBySide::Spend(all_->slots, sheet_.slot_count() - counted_slots_,
                              read_limits::kMaxCellSlots);
            SideBySide::Spend(all_->text, sheet_.text_bytes() - counted_text_,
                              read_limits::kMaxTextBytes);
            counted_slots_ = sheet_.slot_count();
            counted_text_ = sheet_.text_bytes();
            return;
        }
        // In turn, what the parts before hold plus this whole sheet, against the workbook-wide
        // caps.
        if (slots_before_ + sheet_.slot_count() > read_limits::kMaxCellSlots ||
            text_before_ + sheet_.text_bytes() > read_limits::kMaxTextBytes) {
            read_limits::TooLarge();
        }
    }

    Sheet& sheet_;
    const std::vector<bool>& date_formats_;
    const bool date1904_;
    // How many shared strings an in-turn reading may index; the largest size_t when read ahead.
    const std::size_t shared_count_;
    // Slots and text bytes the shared strings and earlier sheets hold; 0 when read ahead.
    const std::size_t slots_before_;
    const std::size_t text_before_;
    // Set only when read ahead.
    SideBySide* all_ = nullptr;
    // Slots and bytes already added to all_'s totals.
    std::size_t counted_slots_ = 0;
    std::size_t counted_text_ = 0;
    std::size_t shared_end_ = 0;

    // Depth of the open sheetData, 0 outside; cell_depth_, inline_depth_ and phonetic_depth_
    // likewise mark the open cell, inline string and phonetic run.
    int data_depth_ = 0;
    int cell_depth_ = 0;
    int inline_depth_ = 0;
    int phonetic_depth_ = 0;
    // The current row number, 0 before the first row.
    int row_ = 0;
    // The last column used in the current row, 0 at its start.
    int column_ = 0;
    char type_ = 'n';
    int xf_ = 0;
    bool has_value_ = false;
    std::string converted_;
    std::string scratch_;

  public:
    // The budget once more, for a sheet that ends without a row end.
    void Finish() { CheckBudget(); }
    // One past the highest shared string a cell uses (0: none).
    std::size_t shared_end() const { return shared_end_; }
};

bool IsSpreadsheetType(std::string_view type) {
    // Exact matches only: the workbook and template main types, their macro-enabled forms and the
    // macro-enabled add-in.
    static constexpr std::string_view kTypes[] = {
        "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
        "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml",
        "application/vnd.ms-excel.sheet.macroEnabled.main+xml",
        "application/vnd.ms-excel.template.macroEnabled.main+xml",
        "application/vnd.ms-excel.addin.macroEnabled.main+xml",
    };
    for (std::string_view t : kTypes) {
        if (t == type)
            return true;
    }
    return false;
}

bool EndsWith(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// The shared strings and the sheets, read ahead of their turn on two threads
// (this one and a helper with its own handle on the package), each part by
// whichever thread is free. Then each part's turn comes in file order and
// takes the reading only when it ended well and fits what the parts before it
// left (unpacked size, cells, text, the shared strings it uses); any other part
// is read once more in its turn, alone, so that a file gives the same workbook
// and the same error as when read part after part.
class ReadAhead {
  public:
    struct Part {
        const Relationship* relationship = nullptr;  // none: not read ahead
        bool read = false;                           // ended well (or is missing)
        // True when the part exists in the package and was read.
        bool present = false;
        // Spent from the budget only when the part is taken.
        std::uint64_t unpacked = 0;
        // Moved into the workbook when taken.
        std::optional<Sheet> sheet;
        // Counted before Compact, for the caps of the turn.
        std::size_t slots = 0;
        std::size_t text = 0;
        std::size_t shared_end = 0;
    };

    // parts_[0]: the shared strings; parts_[1 + i]: sheet i.
    ReadAhead(std::uint64_t unpack_left, const WorkbookPart& book,
              const std::vector<bool>& date_formats)
        : all_(unpack_left), book_(book), date_formats_(date_formats) {
        // A part is read ahead only once ReadPackage sets its relationship.
        parts_.resize(1 + book.sheets.size());
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    // A helper still running is stopped by marking part 0 failed, which makes every part unwanted:
    // its reading throws Abandoned at the next block and its Claim returns before the join.
    ~ReadAhead() {
        if (helper_.joinable()) {
            all_.Failed(0);
            helper_.join();
        }
    }

    std::vector<Part>& parts() { return parts_; }
    // Shared, so the one table can be handed to the workbook's sheets.
    const std::shared_ptr<TextTable>& strings() const { return strings_; }

    // Reads on this thread and, when `second` opens, on a helper; returns
    // when all readings have ended.
    void Run(zip_t* mine, const std::function<zip_t*()>& second) {
        // The helper reads through its own handle; no archive handle is used by two threads.
        ZipPtr theirs(second());
        if (theirs) {
            // Without a thread, this thread reads every part alone.
            try {
                // `theirs` outlives the helper: it is closed only when Run returns, after the join
                // below.
                helper_ = std::thread([this, zip = theirs.get()] { Claim(zip); });
            } catch (const std::system_error&) {
            }
        }
        Claim(mine);
        if (helper_.joinable())
            helper_.join();
    }

  private:
    void Claim(zip_t* zip) {
        for (;;) {
            // Each index is handed out once across both threads, in order.
            const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
            // Once an index is unwanted so is every higher one, as first_failed only falls, so the
            // loop can stop.
            if (i >= parts_.size() || !all_.Wanted(i))
                return;
            // A part without a relationship stays unread for its turn.
            if (parts_[i].relationship == nullptr)
                continue;
            try {
                Read(zip, i);
            } catch (const Abandoned&) {
                return;
            } catch (...) {
                all_.Failed(i);
            }
        }
    }

    void Read(zip_t* zip, std::size_t i) {
        Part& p = parts_[i];
        const zip_int64_t index = Locate(zip, p.relationship->target);
        // A missing part counts as read but not present.
        if (index >= 0) {
            if (i == 0) {
                SharedStringsPart handler(*strings_);
                // A failed reading leaves strings_ partly filled; the turn then reads into a fresh
                // table.
                p.unpacked = StreamPart(zip, index, handler, all_.unpack_left, {&all_, i});
                strings_->ShrinkToFit();
                // Strings count toward the shared totals only after the whole part has been read.
                all_.slots.fetch_add(strings_->count(), std::memory_order_relaxed);
                all_.text.fetch_add(strings_->bytes(), std::memory_order_relaxed);
            } else {
                p.sheet.emplace(book_.sheets[i - 1].name);
                SheetPart handler(*p.sheet, date_formats_, book_.date1904, all_);
                p.unpacked = StreamPart(zip, index, handler, all_.unpack_left, {&all_, i});
                // Checks the caps for any cells after the last row end.
                handler.Finish();
                p.slots = p.sheet->slot_count();
                p.text = p.sheet->text_bytes();
                p.shared_end = handler.shared_end();
                p.sheet->Compact();
            }
            p.present = true;
        }
        // Reached only when no fault was thrown.
        p.read = true;
    }

    SideBySide all_;
    const WorkbookPart& book_;
    const std::vector<bool>& date_formats_;
    std::vector<Part> parts_;
    std::shared_ptr<TextTable> strings_ = std::make_shared<TextTable>();
    std::atomic<std::size_t> next_{0};
    std::thread helper_;
};

Workbook ReadPackage(zip_t* zip, std::uint64_t max_unpacked,
                     const std::function<zip_t*()>& open_again) {
    // The Package owns the handle from here.
    Package package(zip, max_unpacked);
    ContentTypes types;
    // Without content types the file is no package.
    if (!package.Stream("[Content_Types].xml", types))
        read_limits::Invalid();

    Relationships root("");
    // With no root relationships the main part defaults to xl/workbook.xml; with them it must name
    // an officeDocument.
    std::string main_part = "xl/workbook.xml";
    if (package.Stream("_rels/.rels", root)) {
        const Relationship* doc = root.ByType("officeDocument");
        if (doc == nullptr)
            read_limits::Invalid();
        main_part = doc->target;
    }
    const std::string main_type = types.TypeOf(main_part);
    // A .bin main part, a binary main type, or a declared binary workbook while the main part is
    // missing are all taken for .xlsb: a root relationship to "xl/workbook.bin" gives the binary
    // description.
    if (EndsWith(main_part, ".bin") || main_type.find(".sheet.binary.") != std::string::npos ||
        (types.AnyBinaryWorkbook() && !package.Has(main_part))) {
        Binary();
    }
    // An undeclared type is let through; a declared one must be a spreadsheet type, so a word
    // document is refused.
    if (!main_type.empty() && !IsSpreadsheetType(main_type))
        read_limits::Invalid();

    WorkbookPart book;
    // The workbook part itself must exist.
    if (!package.Stream(main_part, book))
        read_limits::Invalid();
    // A missing relationships part leaves the list empty, and any sheet then fails to resolve
    // below.
    Relationships rels(FolderOf(main_part));
    package.Stream(RelsOf(main_part), rels);

    // The cell formats come first: the sheets read ahead need them. Small, they
    // are read here, ahead of the shared strings, and taken in their turn like
    // the rest; when they fail, nothing is read ahead.
    const Relationship* strings_rel = rels.ByType("sharedStrings");
    const Relationship* styles_rel = rels.ByType("styles");
    std::vector<bool> date_formats;
    bool styles_read = false;
    std::uint64_t styles_unpacked = 0;
    // Streamed directly, not through the Package, so the budget is charged only when the styles
    // are taken in their turn; any fault is swallowed here and met again then.
    if (styles_rel != nullptr) {
        try {
            StylesPart part;
            // A missing styles part counts as read, with no date formats.
            if (package.Has(styles_rel->target)) {
                styles_unpacked =
                    StreamPart(zip, Locate(zip, styles_rel->target), part, package.left());
                date_formats = part.DateFormats();
            }
            styles_read = true;
        } catch (...) {
        }
    }

    // Read ahead gets what remains after the styles.
    ReadAhead ahead(package.left() - styles_unpacked, book, date_formats);
    // When the styles failed, nothing is read ahead: every relationship stays null and all parts
    // are read in turn.
    if (styles_read || styles_rel == nullptr) {
        ahead.parts()[0].relationship = strings_rel;
        for (std::size_t i = 0; i < book.sheets.size(); ++i)
            ahead.parts()[1 + i].relationship = rels.ById(book.sheets[i].rel_id);
        ahead.Run(zip, open_again);
    }

    // With no shared-strings relationship the table stays empty, and any t="s" cell is refused.
    auto shared = std::make_shared<TextTable>();
    if (strings_rel != nullptr) {
        const ReadAhead::Part& p = ahead.parts()[0];
        // Taken when the reading ahead ended well and fits what is left; otherwise read again
        // here, so a fault in it is the first thrown. A missing part read ahead comes with 0 bytes
        // and an empty table.
        if (p.read && p.unpacked <= package.left()) {
            package.Spend(p.unpacked);
            shared = ahead.strings();
        } else {
            SharedStringsPart part(*shared);
            package.Stream(strings_rel->target, part);
            shared->ShrinkToFit();
        }
    }
    if (styles_rel != nullptr) {
        // In turn the styles follow the shared strings; a reread that fails now throws.
        if (styles_read && styles_unpacked <= package.left()) {
            package.Spend(styles_unpacked);
        } else {
            StylesPart part;
            if (package.Stream(styles_rel->target, part))
                date_formats = part.DateFormats();
        }
    }

    Workbook workbook;
    workbook.sheets.reserve(book.sheets.size());
    // Shared strings count against the same slot and text caps as the sheets.
    std::size_t done_slots = shared->count();
    std::size_t done_text = shared->bytes();
    for (std::size_t i = 0; i < book.sheets.size(); ++i) {
        const Relationship* r = rels.ById(book.sheets[i].rel_id);
        // A sheet whose r:id names no relationship refuses the package.
        if (r == nullptr)
            read_limits::Invalid();
        ReadAhead::Part& p = ahead.parts()[1 + i];
        // A sheet read ahead is taken only when it ended well, exists, fits the budget left, uses
        // only strings the table has and keeps the totals within the caps; otherwise it is read
        // again here, where a failing condition throws. With 400 KiB each of strings, A and B
        // against 1 MiB, B no longer fits the 224 KiB left, and its reread is refused as out of
        // memory.
        if (p.read && p.present && p.unpacked <= package.left() &&
            p.shared_end <= shared->count() && done_slots + p.slots <= read_limits::kMaxCellSlots &&
            done_text + p.text <= read_limits::kMaxTextBytes) {
            package.Spend(p.unpacked);
            workbook.sheets.push_back(std::move(*p.sheet));
            // Leaves the emptied optional unset.
            p.sheet.reset();
        } else {
            workbook.sheets.emplace_back(book.sheets[i].name);
            SheetPart part(workbook.sheets.back(), date_formats, book.date1904, shared->count(),
                           done_slots, done_text);
            // A missing sheet part refuses the package.
            if (!package.Stream(r->target, part))
                read_limits::Invalid();
            part.Finish();
            workbook.sheets.back().Compact();
        }
        Sheet& sheet = workbook.sheets.back();
        // Every sheet shares the one strings table, read ahead or not.
        sheet.ShareTexts(shared);
        done_slots += sheet.slot_count();
        done_text += sheet.text_bytes();
    }
    return workbook;
}

}  // namespace

// Replaces each "_xHHHH_" escape by the character it codes, in UTF-8: "_x0041_" gives "A". With
// anything but four hex digits between "_x" and "_", the text is copied as it stands.
std::string UnescapeOfficeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // `i + 6 < size` keeps text[i + 6] in range; an escape is seven characters.
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
            int a = HexDigit(text[i + 2]), b = HexDigit(text[i + 3]);
            int c = HexDigit(text[i + 4]), d = HexDigit(text[i + 5]);
            if (a >= 0 && b >= 0 && c >= 0 && d >= 0) {
                const auto cp = static_cast<char32_t>((a << 12) | (b << 8) | (c << 4) | d);
                // Halves of a pair are outside Windows-1252 anyway.
                if (cp >= 0xD800 && cp <= 0xDFFF) {
                    out.push_back('?');
                } else {
                    AppendUtf8(cp, out);
                }
                // With the loop's ++i this skips all seven characters.
                i += 6;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// Any zip holding a "[Content_Types].xml" part, in any case, passes; no part is read and no
// consistency check is made.
bool IsOfficeOpenXmlPackage(const std::string& path) {
    int err = 0;
    std::unique_ptr<zip_t, ZipCloser> zip(zip_open(path.c_str(), ZIP_RDONLY, &err));
    return zip && zip_name_locate(zip.get(), "[Content_Types].xml", ZIP_FL_NOCASE) >= 0;
}

Workbook ReadOfficeOpenXmlFile(const std::string& path, std::uint64_t max_unpacked) {
    int err = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency on open, so a damaged directory
    // is refused before any part is read.
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (zip == nullptr)
        read_limits::Invalid();
    // Reopens the same path for the helper; `path` is captured by reference, which holds since
    // ReadPackage returns before this function does.
    return ReadPackage(zip, max_unpacked, [&path] {
        int again = 0;
        return zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &again);
    });
}

Workbook ReadOfficeOpenXmlBytes(std::string_view bytes, std::uint64_t max_unpacked) {
    zip_error_t error;
    zip_error_init(&error);
    // The source reads the caller's bytes in place and never frees them (freep is 0), so `bytes`
    // must stay alive until ReadPackage returns.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        read_limits::TooLarge();
    }
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    zip_error_fini(&error);
    // On failure the source is still the caller's to free; on success the archive owns it.
    if (zip == nullptr) {
        zip_source_free(source);
        read_limits::Invalid();
    }
    // Captures the view, not the bytes: the second handle reads the same memory.
    return ReadPackage(zip, max_unpacked, [bytes]() -> zip_t* {
        zip_error_t again;
        zip_error_init(&again);
        zip_source_t* second = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &again);
        zip_t* z = second != nullptr
                       ? zip_open_from_source(second, ZIP_RDONLY | ZIP_CHECKCONS, &again)
                       : nullptr;
        // Only a source no archive took is freed here.
        if (z == nullptr && second != nullptr)
            zip_source_free(second);
        zip_error_fini(&again);
        return z;
    });
}

}  // namespace kv
