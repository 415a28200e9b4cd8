/*
 * Turns a BIFF5 or BIFF8 workbook stream into a Workbook of sheets and cells, with texts converted
 * toward Windows-1252. ReadXlsFile takes the stream out of its compound file, and BiffReader walks
 * it twice over: first the globals (code page, date mode, number formats, cell formats, sheet
 * list, shared strings), then each listed sheet from its stream offset. Continued lets strings and
 * other fields run on across CONTINUE records, and ByteDecoder converts the 8-bit texts of BIFF5
 * files by the workbook's code page. Record sizes, text bytes and cell slots are checked against
 * read_limits as they grow.
 */
#include "workbook/xls_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#if __has_include(<iconv.h>)
#include <iconv.h>
// Defined only when the iconv header exists; otherwise Windows uses its own code page functions
// and other systems have no tables at all.
#define KV_HAVE_ICONV 1
#elif defined(_WIN32)
#include <windows.h>
#endif

#include "environment/text.h"
#include "workbook/compound_file.h"
#include "workbook/number_format.h"
#include "workbook/read_limits.h"

namespace kv {

namespace {

namespace rec {
constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kBof2 = 0x0009, kBof3 = 0x0209, kBof4 = 0x0409;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kFilePass = 0x002F;
constexpr std::uint16_t kCodePage = 0x0042;
constexpr std::uint16_t kDateMode = 0x0022;
constexpr std::uint16_t kFormat = 0x041E;
constexpr std::uint16_t kXf = 0x00E0;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr std::uint16_t kLabel = 0x0204;
constexpr std::uint16_t kRString = 0x00D6;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kRk = 0x027E;
constexpr std::uint16_t kMulRk = 0x00BD;
constexpr std::uint16_t kBoolErr = 0x0205;
constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kString = 0x0207;
}  // namespace rec

// Fields are little-endian: for bytes 0x34 0x12 this gives 0x1234.
std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
// Byte 7 is shifted in first, so byte 0 ends up least significant, matching the file's
// little-endian doubles on any host.
double F64(const std::uint8_t* p) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | p[i];
    return std::bit_cast<double>(bits);
}

// Bit 1 selects a 30-bit signed integer, otherwise the upper 30 bits are the top of a double whose
// low 32 bits are zero; bit 0 then divides by 100. Example: rk 0x0A gives 10 >> 2 = 2, and rk 0x0B
// gives 2 / 100 = 0.02.
double RkValue(std::uint32_t rk) {
    double v;
    if ((rk & 2) != 0) {
        v = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        v = std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32);
    }
    return (rk & 1) != 0 ? v / 100.0 : v;
}

// data points into the stream the reader holds by reference, so a Record is only usable while that
// stream lives.
struct Record {
    std::uint16_t type = 0;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t next = 0;  // stream position of the following record
};

// Mac Roman 0x80..0xFF as Unicode, for BIFF5 files written on a Mac.
constexpr char16_t kMacRoman[128] = {
    0xC4,   0xC5,   0xC7,   0xC9,   0xD1,   0xD6,  0xDC,   0xE1,   0xE0,   0xE2,   0xE4,   0xE3,
    0xE5,   0xE7,   0xE9,   0xE8,   0xEA,   0xEB,  0xED,   0xEC,   0xEE,   0xEF,   0xF1,   0xF3,
    0xF2,   0xF4,   0xF6,   0xF5,   0xFA,   0xF9,  0xFB,   0xFC,   0x2020, 0xB0,   0xA2,   0xA3,
    0xA7,   0x2022, 0xB6,   0xDF,   0xAE,   0xA9,  0x2122, 0xB4,   0xA8,   0x2260, 0xC6,   0xD8,
    0x221E, 0xB1,   0x2264, 0x2265, 0xA5,   0xB5,  0x2202, 0x2211, 0x220F, 0x3C0,  0x222B, 0xAA,
    0xBA,   0x3A9,  0xE6,   0xF8,   0xBF,   0xA1,  0xAC,   0x221A, 0x192,  0x2248, 0x2206, 0xAB,
    0xBB,   0x2026, 0xA0,   0xC0,   0xC3,   0xD5,  0x152,  0x153,  0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0xF7,   0x25CA, 0xFF,   0x178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0xB7,   0x201A, 0x201E, 0x2030, 0xC2,  0xCA,   0xC1,   0xCB,   0xC8,   0xCD,   0xCE,
    0xCF,   0xCC,   0xD3,   0xD4,   0xF8FF, 0xD2,  0xDA,   0xDB,   0xD9,   0x131,  0x2C6,  0x2DC,
    0xAF,   0x2D8,  0x2D9,  0x2DA,  0xB8,   0x2DD, 0x2DB,  0x2C7};

// 8-bit texts of BIFF5 files, in the workbook's code page, to Windows-1252.
class ByteDecoder {
  public:
    // Copying is deleted because the object owns an iconv descriptor that the destructor closes.
    ByteDecoder() = default;
    ByteDecoder(const ByteDecoder&) = delete;
    ByteDecoder& operator=(const ByteDecoder&) = delete;
    ~ByteDecoder() {
#ifdef KV_HAVE_ICONV
        if (cd_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd_);
#endif
    }

    // Only stores the number; the iconv descriptor is opened once, by CanDecode, for the code page
    // in force at that first call.
    void SetCodePage(std::uint16_t cp) {
        code_page_ = cp;
    }

    std::string Decode(const std::uint8_t* p, std::size_t n) {
        std::string out;
        out.reserve(n);
        switch (code_page_) {
            // These code pages leave the bytes exactly as they are.
            case 0:
            case 367:
            case 1252:
            case 1200:
                out.assign(reinterpret_cast<const char*>(p), n);
                return out;
            case 10000:
            // Bytes below 0x80 stay; the high half maps through kMacRoman, index p[i] - 0x80.
            case 32768:
                for (std::size_t i = 0; i < n; ++i) {
                    out.push_back(p[i] < 0x80 ? static_cast<char>(p[i])
                                              : CodePointToCp1252(kMacRoman[p[i] - 0x80]));
                }
                return out;
            default:
                return ViaSystemTables(p, n);
        }
    }

  private:
    // Lead bytes of the double-byte code pages (Japanese, simplified Chinese,
    // Korean, traditional Chinese).
    bool IsLeadByte(std::uint8_t b) const {
        // Only these four code pages have two-byte characters; every other one is taken one byte
        // per character.
        switch (code_page_) {
            case 932:
                return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
            case 936:
            case 949:
            case 950:
                return b >= 0x81 && b <= 0xFE;
            default:
                return false;
        }
    }

    // Through the system's tables of the code page (iconv, or Windows' own);
    // the bytes as they are where it has none.
    std::string ViaSystemTables(const std::uint8_t* p, std::size_t n) {
        std::string out;
        // Without tables the bytes are copied unconverted, so non-ASCII bytes keep their original
        // code page values.
        if (!CanDecode()) {
            out.assign(reinterpret_cast<const char*>(p), n);
            return out;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (p[i] < 0x80) {
                out.push_back(static_cast<char>(p[i]));
                continue;
            }
            // Character by character, so one bad byte costs one "?". A lead
            // byte of a double-byte code page takes its trail byte along,
            // which may look like ASCII.
            const std::size_t width = IsLeadByte(p[i]) && i + 1 < n ? 2 : 1;
            char in[2] = {static_cast<char>(p[i]), width == 2 ? static_cast<char>(p[i + 1]) : '\0'};
            i += width - 1;
            char32_t cp = 0;
            out.push_back(DecodeCharacter(in, width, cp) ? CodePointToCp1252(cp) : '?');
        }
        return out;
    }

    bool CanDecode() {
#ifdef KV_HAVE_ICONV
        // tried_ makes a failed iconv_open happen only once, so later texts do not retry it. The
        // name is built as "CP" plus the number, e.g. 936 gives "CP936".
        if (!tried_) {
            tried_ = true;
            std::string name = "CP" + std::to_string(code_page_);
            cd_ = iconv_open("UTF-32LE", name.c_str());
        }
        return cd_ != reinterpret_cast<iconv_t>(-1);
#elif defined(_WIN32)
        // On Windows decoding is possible exactly when the system knows the code page.
        return ::IsValidCodePage(code_page_) != 0;
#else
        return false;
#endif
    }

    // One character (`width` bytes) as a code point; false when the code page
    // has none for these bytes.
    bool DecodeCharacter(char* in, std::size_t width, char32_t& cp) {
#ifdef KV_HAVE_ICONV
        char u[8];
        char* ip = in;
        char* op = u;
        std::size_t il = width, ol = sizeof u;
        // Resets the descriptor's shift state, so each character is converted on its own, whatever
        // came before.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // Four bytes left of eight means exactly one UTF-32 unit came out; a failed or incomplete
        // conversion returns -1.
        if (iconv(cd_, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || ol != 4)
            return false;
        // The fourth, most significant byte is left out: three bytes already cover every code
        // point up to 0x10FFFF.
        cp = static_cast<std::uint8_t>(u[0]) | static_cast<std::uint8_t>(u[1]) << 8 |
             static_cast<std::uint8_t>(u[2]) << 16;
        return true;
#elif defined(_WIN32)
        wchar_t w[2];
        // MB_ERR_INVALID_CHARS makes bytes without a mapping fail instead of becoming a default
        // character; requiring exactly one unit also rejects characters that need a surrogate
        // pair.
        const int got = ::MultiByteToWideChar(code_page_, MB_ERR_INVALID_CHARS, in,
                                              static_cast<int>(width), w, 2);
        if (got != 1)
            return false;
        cp = w[0];
        return true;
#else
        return false;
#endif
    }

    // Stays 1252 when the globals hold no CODEPAGE record.
    std::uint16_t code_page_ = 1252;
#ifdef KV_HAVE_ICONV
    bool tried_ = false;
    iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
#endif
};

// Reads across a record and the CONTINUE records that follow it. Characters of
// a BIFF8 string split at a record boundary go on after one option byte that
// says whether the rest is compressed (8-bit) or UTF-16.
class Continued {
  public:
    // Each segment is a pointer and a length: the record body first, then each CONTINUE body in
    // stream order.
    explicit Continued(std::vector<std::pair<const std::uint8_t*, std::size_t>> segments)
        : segments_(std::move(segments)) {}

    // Empty or used-up segments are skipped first, so a trailing empty CONTINUE counts as the end.
    bool AtEnd() {
        SkipEmpty();
        return seg_ >= segments_.size();
    }

    // Plain reads cross segment boundaries with no option byte; only UnicodeBody treats a boundary
    // inside a string's characters specially.
    std::uint8_t U8() {
        SkipEmpty();
        if (seg_ >= segments_.size())
            read_limits::Invalid();
        return segments_[seg_].first[pos_++];
    }
    std::uint16_t U16v() {
        std::uint16_t lo = U8();
        return static_cast<std::uint16_t>(lo | U8() << 8);
    }
    std::uint32_t U32v() {
        std::uint32_t lo = U16v();
        return lo | static_cast<std::uint32_t>(U16v()) << 16;
    }
    // Takes what is left of each segment in turn: skipping 10 bytes with 4 left here takes those
    // 4, then 6 from the next segment.
    void Skip(std::uint64_t n) {
        while (n > 0) {
            SkipEmpty();
            if (seg_ >= segments_.size())
                read_limits::Invalid();
            std::size_t avail = segments_[seg_].second - pos_;
            std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(avail, n));
            pos_ += take;
            n -= take;
        }
    }

    // A BIFF8 unicode string: `count` characters (the length field already
    // read), then option flags; appends Windows-1252 text to `out`.
    void UnicodeBody(std::uint32_t count, std::string& out) {
        // Flag 0x08 adds a 16-bit count of formatting runs and 0x04 a 32-bit size of extra data;
        // both are read before the characters and skipped after them.
        std::uint8_t flags = U8();
        std::uint16_t runs = (flags & 0x08) != 0 ? U16v() : 0;
        std::uint32_t ext = (flags & 0x04) != 0 ? U32v() : 0;
        bool wide = (flags & 0x01) != 0;
        out.reserve(out.size() + count);
        char16_t high = 0;
        // count is in characters, not bytes, so a wide character consumes two bytes and one count.
        while (count > 0) {
            // Only at a used-up segment with characters still owed; the new segment's first byte
            // sets the width for the rest, and an empty following segment cannot hold that byte.
            if (seg_ < segments_.size() && pos_ >= segments_[seg_].second) {
                // A string that goes on in the next CONTINUE: option byte first.
                ++seg_;
                pos_ = 0;
                if (seg_ >= segments_.size() || segments_[seg_].second == 0) {
                    read_limits::Invalid();
                }
                wide = (segments_[seg_].first[pos_++] & 0x01) != 0;
                continue;
            }
            if (seg_ >= segments_.size())
                read_limits::Invalid();
            const std::uint8_t* p = segments_[seg_].first;
            std::size_t end = segments_[seg_].second;
            if (wide) {
                if (pos_ + 2 > end)
                    read_limits::Invalid();
                char16_t u = static_cast<char16_t>(p[pos_] | p[pos_ + 1] << 8);
                pos_ += 2;
                // A high surrogate is held back; with the low one after it the pair becomes one
                // "?", and a high one followed by anything else adds its own "?" first.
                if (u >= 0xD800 && u < 0xDC00) {
                    high = u;
                } else if (u >= 0xDC00 && u < 0xE000) {
                    out.push_back('?');  // a pair: outside Windows-1252 anyway
                    high = 0;
                } else {
                    if (high != 0)
                        out.push_back('?');
                    high = 0;
                    out.push_back(CodePointToCp1252(u));
                }
            } else {
                // 8-bit characters: a run of ASCII goes across at once.
                const std::size_t n = std::min<std::size_t>(count, end - pos_);
                std::size_t ascii = 0;
                while (ascii < n && p[pos_ + ascii] < 0x80)
                    ++ascii;
                if (ascii > 0) {
                    out.append(reinterpret_cast<const char*>(p + pos_), ascii);
                    pos_ += ascii;
                    count -= static_cast<std::uint32_t>(ascii);
                    // The run already lowered count, so the loop must not also do it below.
                    continue;
                }
                // An 8-bit character's byte is taken as a code point from 0 to 255.
                out.push_back(CodePointToCp1252(p[pos_++]));
            }
            --count;
        }
        // A high surrogate ending the text still leaves a "?".
        if (high != 0)
            out.push_back('?');
        // Each run takes 4 bytes: 2 runs and 10 bytes of extra data skip 18 bytes, possibly across
        // segments.
        Skip(static_cast<std::uint64_t>(runs) * 4 + ext);
    }

  private:
    void SkipEmpty() {
        while (seg_ < segments_.size() && pos_ >= segments_[seg_].second) {
            ++seg_;
            pos_ = 0;
        }
    }

    std::vector<std::pair<const std::uint8_t*, std::size_t>> segments_;
    std::size_t seg_ = 0;
    std::size_t pos_ = 0;
};

class BiffReader {
  public:
    // The stream is held by reference and must outlive the reader; biff8 is only a starting value,
    // which the globals' BOF replaces for versions 0x0600 and 0x0500.
    BiffReader(const std::vector<std::uint8_t>& stream, bool biff8) : s_(stream), biff8_(biff8) {}

    Workbook Read() {
        ReadGlobals();
        // Whether a format is a date is asked for every number cell: once per
        // cell format here instead.
        xf_is_date_.reserve(xf_formats_.size());
        // One entry per XF, in XF order: a format index with its own FORMAT text is judged by that
        // text, any other by the built-in table.
        for (std::uint16_t f : xf_formats_) {
            auto it = formats_.find(f);
            xf_is_date_.push_back(it != formats_.end() ? IsDateFormatText(it->second)
                                                       : IsBuiltInDateFormat(f));
        }
        Workbook wb;
        for (const auto& bs : boundsheets_) {
            Sheet sheet(bs.name);
            // Each sheet gets the same shared-string table, which LABELSST cells refer to by
            // index.
            sheet.ShareTexts(sst_);
            // Sheets of kind 2 are still listed, but as empty sheets whose records are never read.
            if (bs.kind != 2)
                ReadSheet(bs.position, sheet);
            // The finished sheet's counts join the running totals, so CheckBudget limits all
            // sheets together and not each one alone.
            sheet.Compact();
            done_slots_ += sheet.slot_count();
            done_text_ += sheet.text_bytes();
            wb.sheets.push_back(std::move(sheet));
        }
        return wb;
    }

  private:
    struct BoundSheet {
        std::uint32_t position;
        std::uint8_t kind;
        std::string name;
    };

    // False only when not even the 4-byte header fits, which callers treat as the end of the
    // stream; a header whose body would run past the end goes to read_limits::Invalid.
    bool RecordAt(std::size_t pos, Record& r) const {
        if (pos + 4 > s_.size())
            return false;
        r.type = U16(s_.data() + pos);
        r.size = U16(s_.data() + pos + 2);
        if (pos + 4 + r.size > s_.size())
            read_limits::Invalid();
        r.data = s_.data() + pos + 4;
        r.next = pos + 4 + r.size;
        return true;
    }

    // The record and the CONTINUE records right after it; `next` moves past them.
    std::vector<std::pair<const std::uint8_t*, std::size_t>> WithContinues(const Record& r,
                                                                           std::size_t& next) {
        // Collection stops at the first record that is not CONTINUE or at the end of the stream,
        // so `next` always lands on a record not yet read.
        std::vector<std::pair<const std::uint8_t*, std::size_t>> segs{{r.data, r.size}};
        Record c;
        next = r.next;
        while (RecordAt(next, c) && c.type == rec::kContinue) {
            segs.emplace_back(c.data, c.size);
            next = c.next;
        }
        return segs;
    }

    // The globals' BOF says how texts are stored in the whole stream. A sheet's
    // BOF does not: Excel 95 writes 0x0600 in its sheets' BOFs although their
    // texts are 8-bit, as in its globals.
    void ReadBof(const Record& r, bool globals) {
        // BOFs of older formats are refused outright, whether in the globals or in a sheet.
        if (r.type == rec::kBof2 || r.type == rec::kBof3 || r.type == rec::kBof4) {
            read_limits::Invalid();  // Excel 2 to 4 files are not read
        }
        if (r.type != rec::kBof || r.size < 4)
            read_limits::Invalid();
        if (!globals)
            return;
        // Versions other than 0x0600 and 0x0500 keep the biff8 value the caller gave.
        std::uint16_t version = U16(r.data);
        if (version == 0x0600)
            biff8_ = true;
        if (version == 0x0500)
            biff8_ = false;
        // The globals BOF's second field must hold 0x0005, otherwise the stream is refused.
        if (U16(r.data + 2) != 0x0005)
            read_limits::Invalid();
    }

    // A short BIFF5 string (8-bit length) or BIFF8 one (8-bit length, flags).
    std::string ShortString(const std::uint8_t* p, std::size_t n) {
        if (n < 1)
            read_limits::Invalid();
        // The first byte is the character count, not a byte count, in both formats.
        std::uint8_t count = p[0];
        if (!biff8_) {
            if (1 + static_cast<std::size_t>(count) > n)
                read_limits::Invalid();
            return bytes_.Decode(p + 1, count);
        }
        // A Continued over this record alone, so a name longer than the record goes to
        // read_limits::Invalid instead of reading further.
        Continued c({{p + 1, n - 1}});
        std::string out;
        c.UnicodeBody(count, out);
        return out;
    }

    // A string with a 16-bit length (LABEL, RSTRING, FORMAT, STRING bodies).
    std::string LongString(std::vector<std::pair<const std::uint8_t*, std::size_t>> segs) {
        Continued c(std::move(segs));
        std::uint16_t count = c.U16v();
        std::string out;
        if (biff8_) {
            c.UnicodeBody(count, out);
        } else {
            // BIFF5 bytes are gathered across CONTINUE boundaries first, so the decoder sees a
            // double-byte character whole even when a boundary splits it.
            std::string raw;
            raw.reserve(count);
            for (std::uint16_t i = 0; i < count; ++i)
                raw.push_back(static_cast<char>(c.U8()));
            out = bytes_.Decode(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
        }
        return out;
    }

    void ReadGlobals() {
        Record r;
        // A stream shorter than one record header is refused.
        if (!RecordAt(0, r))
            read_limits::Invalid();
        ReadBof(r, true);
        std::size_t pos = r.next;
        for (;;) {
            if (!RecordAt(pos, r))
                read_limits::Invalid();  // no EOF: cut short
            // pos already points past this record; ReadSst may move it further, past the CONTINUE
            // records of the SST.
            pos = r.next;
            switch (r.type) {
                case rec::kEof:
                    return;
                case rec::kFilePass:
                    throw Fault(fault::kPermissionDenied,
                                fault::Description(fault::kPermissionDenied));
                case rec::kCodePage:
                    if (r.size >= 2)
                        bytes_.SetCodePage(U16(r.data));
                    break;
                case rec::kDateMode:
                    // Only the value 1 selects the 1904 date system; PutNumber uses this flag for
                    // date cells.
                    if (r.size >= 2)
                        date1904_ = U16(r.data) == 1;
                    break;
                case rec::kFormat:
                    if (r.size >= 3) {
                        std::uint16_t index = U16(r.data);
                        std::string text;
                        if (biff8_) {
                            text = LongString({{r.data + 2, r.size - 2}});
                        } else {
                            // The BIFF5 length byte is clamped to what the record holds: with
                            // r.size 10 and a length of 20 only 7 bytes are decoded.
                            std::size_t n = std::min<std::size_t>(r.data[2], r.size - 3);
                            text = bytes_.Decode(r.data + 3, n);
                        }
                        formats_[index] = std::move(text);
                    }
                    break;
                case rec::kXf:
                    // Every XF record adds one entry, even a short one (as format 0), so the
                    // vector's index stays the XF number that cell records use.
                    xf_formats_.push_back(r.size >= 4 ? U16(r.data + 2) : 0);
                    break;
                case rec::kBoundSheet:
                    if (r.size >= 7) {
                        BoundSheet bs;
                        bs.position = U32(r.data);
                        bs.kind = r.data[5];
                        // The entry holds the sheet's BOF offset in the stream, its kind in byte 5
                        // and its name from byte 6.
                        bs.name = ShortString(r.data + 6, r.size - 6);
                        // Sheets of kind 6 are left out of the workbook entirely.
                        if (bs.kind != 6)
                            boundsheets_.push_back(std::move(bs));
                    }
                    break;
                case rec::kSst:
                    ReadSst(r, pos);
                    break;
                default:
                    break;
            }
        }
    }

    void ReadSst(const Record& r, std::size_t& next) {
        if (r.size < 8)
            read_limits::Invalid();
        // The unique-string count sits at offset 4; the first four bytes are not used here.
        std::uint32_t unique = U32(r.data + 4);
        auto segs = WithContinues(r, next);
        // The 8-byte header is cut off the first segment, so Continued starts at the first string.
        segs[0].first += 8;
        segs[0].second -= 8;
        // Each character takes at least a byte of the records: their size
        // bounds the texts.
        std::size_t record_bytes = 0;
        for (const auto& seg : segs)
            record_bytes += seg.second;
        Continued c(std::move(segs));
        if (sst_ == nullptr)
            sst_ = std::make_shared<TextTable>();
        TextTable* sst = sst_.get();
        // The declared count may be wrong; the data decides, the count only caps.
        sst->Reserve(std::min<std::uint32_t>(unique, 1u << 20),
                     std::min(record_bytes, read_limits::kMaxTextBytes));
        std::string text;
        // Reading stops at whichever comes first, the declared count or the end of the data;
        // strings after the declared count are not read.
        while (sst->count() < unique && !c.AtEnd()) {
            std::uint16_t count = c.U16v();
            text.clear();
            c.UnicodeBody(count, text);
            // This budget counts shared-string bytes over every SST record in the globals, not
            // just this one.
            text_budget_ += text.size();
            if (text_budget_ > read_limits::kMaxTextBytes)
                read_limits::TooLarge();
            sst->Add(text);
        }
    }

    // An XF number with no XF record counts as no date.
    bool IsDateXf(std::uint16_t xf) const { return xf < xf_is_date_.size() && xf_is_date_[xf]; }

    // The finished sheets' totals plus the current sheet's, so any one cell can push the whole
    // workbook over a limit.
    void CheckBudget(const Sheet& sheet) const {
        if (done_slots_ + sheet.slot_count() > read_limits::kMaxCellSlots ||
            done_text_ + sheet.text_bytes() > read_limits::kMaxTextBytes) {
            read_limits::TooLarge();
        }
    }

    void PutNumber(Sheet& sheet, int row, int col, std::uint16_t xf, double v) {
        bool date = IsDateXf(xf);
        // A 1904-system date serial is moved onto the 1900 system's count by adding 1462 days;
        // numbers in non-date formats are stored unchanged.
        if (date && date1904_)
            v += 1462.0;
        Put(sheet, row, col, Sheet::NumberSlot(v, date));
    }
    void PutText(Sheet& sheet, int row, int col, std::string_view text) {
        CellSlot slot;
        slot.kind = CellKind::Text;
        slot.payload = sheet.AddText(text);
        Put(sheet, row, col, slot);
    }
    void PutValue(Sheet& sheet, int row, int col, CellKind kind, double v) {
        CellSlot slot;
        slot.kind = kind;
        slot.payload = std::bit_cast<std::uint64_t>(v);
        Put(sheet, row, col, slot);
    }
    void Put(Sheet& sheet, int row, int col, const CellSlot& slot) {
        // Cells beyond the column limit are dropped silently instead of failing the file; rows are
        // not limited here.
        if (col > read_limits::kMaxColumns)
            return;
        sheet.Put(row, col, slot);
        CheckBudget(sheet);
    }

    void ReadSheet(std::uint32_t position, Sheet& sheet) {
        Record r;
        if (!RecordAt(position, r))
            read_limits::Invalid();
        ReadBof(r, false);
        std::size_t pos = r.next;
        // Starts at 1 for the sheet's own BOF; each nested BOF raises it and each EOF lowers it,
        // so the loop ends at the EOF that matches the sheet's BOF.
        int depth = 1;
        int pending_row = 0, pending_col = 0;  // a formula waiting for its STRING
        while (depth > 0) {
            if (!RecordAt(pos, r))
                read_limits::Invalid();
            // Sheets do not share records: sheet entries that point into each
            // other would read the stream over and over.
            sheet_bytes_ += r.next - pos;
            // The total of all sheets' records may not exceed the stream's size, which bounds the
            // work however the sheet offsets overlap.
            if (sheet_bytes_ > s_.size())
                read_limits::Invalid();
            pos = r.next;
            if (r.type == rec::kBof || r.type == rec::kBof2 || r.type == rec::kBof3 ||
                r.type == rec::kBof4) {
                ++depth;
                continue;
            }
            if (r.type == rec::kEof) {
                --depth;
                continue;
            }
            if (depth > 1)
                continue;  // an embedded chart
            // The STRING record's CONTINUEs are consumed too; its text is used only when a formula
            // is waiting, otherwise it is dropped.
            if (r.type == rec::kString) {
                std::size_t next = pos;
                auto segs = WithContinues(r, next);
                pos = next;
                if (pending_row > 0)
                    PutText(sheet, pending_row, pending_col, LongString(segs));
                pending_row = 0;
                continue;
            }
            // Every remaining record read here starts with row, column and XF, 6 bytes in all.
            if (r.size < 6)
                continue;
            // The file counts rows and columns from 0, the model from 1.
            int row = U16(r.data) + 1;
            int col = U16(r.data + 2) + 1;
            std::uint16_t xf = U16(r.data + 4);
            switch (r.type) {
                case rec::kNumber:
                    if (r.size >= 14)
                        PutNumber(sheet, row, col, xf, F64(r.data + 6));
                    // Each cell record clears the waiting formula, so a STRING is taken only when
                    // it comes before any other cell record.
                    pending_row = 0;
                    break;
                case rec::kRk:
                    if (r.size >= 10)
                        PutNumber(sheet, row, col, xf, RkValue(U32(r.data + 6)));
                    pending_row = 0;
                    break;
                case rec::kMulRk: {
                    // After the 4 bytes of row and first column come 6-byte entries (XF, RK) and a
                    // 2-byte last column: a record of 18 bytes gives (18 - 6) / 6 = 2 cells.
                    std::size_t n = (r.size - 6) / 6;
                    for (std::size_t i = 0; i < n; ++i) {
                        const std::uint8_t* p = r.data + 4 + 6 * i;
                        PutNumber(sheet, row, col + static_cast<int>(i), U16(p),
                                  RkValue(U32(p + 2)));
                    }
                    pending_row = 0;
                    break;
                }
                case rec::kLabelSst: {
                    if (r.size < 10)
                        break;
                    std::uint32_t index = U32(r.data + 6);
                    // An index outside the table, or a LABELSST with no SST at all, makes the file
                    // invalid.
                    if (sst_ == nullptr || index >= sst_->count())
                        read_limits::Invalid();
                    // The sheet refers to the shared string instead of a copy.
                    CellSlot slot;
                    slot.kind = CellKind::Text;
                    slot.flags = CellSlot::kSharedText;
                    slot.payload = index;
                    Put(sheet, row, col, slot);
                    pending_row = 0;
                    break;
                }
                case rec::kLabel:
                case rec::kRString: {
                    // Long texts go on in CONTINUE records (Gnumeric writes them).
                    std::size_t next = pos;
                    auto segs = WithContinues(r, next);
                    pos = next;
                    // The row, column and XF header is cut off, so LongString starts at the 16-bit
                    // length.
                    segs[0].first += 6;
                    segs[0].second -= 6;
                    PutText(sheet, row, col, LongString(std::move(segs)));
                    pending_row = 0;
                    break;
                }
                case rec::kBoolErr:
                    if (r.size >= 8) {
                        // Byte 6 holds the value and byte 7 says whether it is an error code or a
                        // boolean.
                        bool error = r.data[7] != 0;
                        PutValue(sheet, row, col, error ? CellKind::Error : CellKind::Boolean,
                                 r.data[6]);
                    }
                    pending_row = 0;
                    break;
                case rec::kFormula:
                    // Cleared first, so a short FORMULA record never leaves an earlier formula
                    // waiting for a STRING.
                    pending_row = 0;
                    if (r.size < 14)
                        break;
                    ReadFormula(sheet, row, col, xf, r.data + 6, pending_row, pending_col);
                    break;
                default:
                    break;
            }
        }
    }

    void ReadFormula(Sheet& sheet, int row, int col, std::uint16_t xf, const std::uint8_t* result,
                     int& pending_row, int& pending_col) {
        // The 8-byte result is a double unless its last two bytes are both 0xFF; then byte 0 gives
        // the result's type.
        if (result[6] != 0xFF || result[7] != 0xFF) {
            PutNumber(sheet, row, col, xf, F64(result));
            return;
        }
        switch (result[0]) {
            case 0:  // text, in the STRING record that follows
                pending_row = row;
                pending_col = col;
                // An empty text is stored at once, so the cell stays a text even when no STRING
                // record follows; a STRING later replaces it.
                PutText(sheet, row, col, {});
                break;
            case 1:
                // Byte 2 holds the value; any nonzero byte becomes 1.
                PutValue(sheet, row, col, CellKind::Boolean, result[2] != 0 ? 1 : 0);
                break;
            case 2:
                PutValue(sheet, row, col, CellKind::Error, result[2]);
                break;
            default:  // 3: an empty text
                PutText(sheet, row, col, {});
                break;
        }
    }

    const std::vector<std::uint8_t>& s_;
    bool biff8_;
    bool date1904_ = false;
    ByteDecoder bytes_;
    std::map<std::uint16_t, std::string> formats_;
    std::vector<std::uint16_t> xf_formats_;
    std::vector<bool> xf_is_date_;
    std::vector<BoundSheet> boundsheets_;
    std::shared_ptr<TextTable> sst_;  // shared strings, which sheets refer to
    // Bytes of shared strings so far, checked against read_limits::kMaxTextBytes in ReadSst.
    std::size_t text_budget_ = 0;
    std::size_t done_slots_ = 0;
    std::size_t done_text_ = 0;
    std::size_t sheet_bytes_ = 0;  // records read in all sheets
};

}  // namespace

// Reads a bare BIFF stream already taken out of its compound file; biff8 is the starting guess
// that the globals' BOF may change.
Workbook ReadBiffStream(const std::vector<std::uint8_t>& stream, bool biff8) {
    return BiffReader(stream, biff8).Read();
}

Workbook ReadXlsFile(std::vector<std::uint8_t> file_bytes) {
    std::vector<std::uint8_t> stream;
    bool biff8 = true;
    {
        // The compound file lives only inside this block, so it is gone before the stream is
        // parsed.
        CompoundFile cf(std::move(file_bytes));
        // A "Workbook" stream starts out as BIFF8 and a "Book" stream as BIFF5; the version in the
        // globals' BOF decides in the end.
        if (!cf.TakeStream("Workbook", stream)) {
            biff8 = false;
            if (!cf.TakeStream("Book", stream)) {
                // An .xlsx saved with a password: the package is encrypted
                // inside a compound file.
                std::vector<std::uint8_t> info;
                if (cf.ReadStream("EncryptionInfo", info)) {
                    throw Fault(fault::kPermissionDenied,
                                "Permission denied (the workbook is encrypted with a password)");
                }
                // A compound file with neither workbook stream nor encryption info is not a
                // workbook.
                read_limits::Invalid();
            }
        }
    }
    return ReadBiffStream(stream, biff8);
}

}  // namespace kv
