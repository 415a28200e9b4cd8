#include "workbook/xls_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "environment/atomic_file.h"
#include "environment/text.h"
#include "workbook/compound_file_writer.h"
#include "workbook/writing_checks.h"

namespace kv {

namespace {

// Record types.
constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kCodepage = 0x0042;
constexpr std::uint16_t kWindow1 = 0x003D;
constexpr std::uint16_t kFont = 0x0031;
constexpr std::uint16_t kXf = 0x00E0;
constexpr std::uint16_t kStyle = 0x0293;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kExtSst = 0x00FF;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kDimensions = 0x0200;
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kBoolErr = 0x0205;
constexpr std::uint16_t kWindow2 = 0x023E;

constexpr std::size_t kMaxRecordData = 8224;
// Excel expects the Workbook stream in the big-block part of the compound file.
constexpr std::size_t kMinStreamSize = 4096;
// The cell format every cell uses: the first one after the 15 style formats.
constexpr std::uint16_t kCellXf = 15;

void PutU8(std::string& out, unsigned v) {
    out.push_back(static_cast<char>(v & 0xFF));
}
void PutU16(std::string& out, unsigned v) {
    PutU8(out, v);
    PutU8(out, v >> 8);
}
void PutU32(std::string& out, std::uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}
void PutF64(std::string& out, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    PutU32(out, static_cast<std::uint32_t>(bits));
    PutU32(out, static_cast<std::uint32_t>(bits >> 32));
}
void PatchU16(std::string& out, std::size_t at, unsigned v) {
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void PatchU32(std::string& out, std::size_t at, std::uint32_t v) {
    PatchU16(out, at, v & 0xFFFF);
    PatchU16(out, at + 2, v >> 16);
}

void Record(std::string& out, std::uint16_t type, const std::string& data) {
    PutU16(out, type);
    PutU16(out, static_cast<unsigned>(data.size()));
    out += data;
}

// A Windows-1252 text as UTF-16 code units; every Windows-1252 character lies
// in the basic plane.
struct UnicodeText {
    std::vector<std::uint16_t> units;
    bool compressed = true;  // every unit fits in 8 bits (Latin-1)
};

UnicodeText ToUnicode(std::string_view text) {
    UnicodeText u;
    u.units.reserve(text.size());
    for (char c : text) {
        const char32_t cp = Cp1252ToCodePoint(static_cast<unsigned char>(c));
        u.units.push_back(static_cast<std::uint16_t>(cp));
        if (cp > 0xFF)
            u.compressed = false;
    }
    return u;
}

void PutUnits(std::string& out, const UnicodeText& u, std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i) {
        if (u.compressed) {
            PutU8(out, u.units[i]);
        } else {
            PutU16(out, u.units[i]);
        }
    }
}

// A short text with an 8-bit length (sheet and font names).
void PutShortString(std::string& out, std::string_view text) {
    const UnicodeText u = ToUnicode(text);
    PutU8(out, static_cast<unsigned>(u.units.size()));
    PutU8(out, u.compressed ? 0 : 1);
    PutUnits(out, u, 0, u.units.size());
}

std::string BofData(unsigned kind) {
    std::string d;
    PutU16(d, 0x0600);  // BIFF8
    PutU16(d, kind);    // 0x0005 globals, 0x0010 worksheet
    PutU16(d, 0x0DBB);  // build
    PutU16(d, 0x07CC);  // year
    PutU32(d, 0);       // file history
    PutU32(d, 0x06);    // lowest version that can read all records
    return d;
}

std::string FontData() {
    std::string d;
    PutU16(d, 200);     // 10 pt in twips
    PutU16(d, 0);       // no italic, strike-out ...
    PutU16(d, 0x7FFF);  // automatic colour
    PutU16(d, 400);     // normal weight
    PutU16(d, 0);       // no super/subscript
    PutU8(d, 0);        // no underline
    PutU8(d, 0);        // family
    PutU8(d, 0);        // character set
    PutU8(d, 0);
    PutShortString(d, "Arial");
    return d;
}

std::string XfData(bool style, unsigned used_attributes) {
    std::string d;
    PutU16(d, 0);                        // font
    PutU16(d, 0);                        // number format: General
    PutU16(d, style ? 0xFFF5 : 0x0001);  // locked; a style has no parent, a cell the Normal style
    PutU8(d, 0x20);                      // aligned general, bottom
    PutU8(d, 0);                         // no rotation
    PutU8(d, 0);                         // no indent
    PutU8(d, used_attributes);
    PutU32(d, 0);       // no borders
    PutU32(d, 0);       // no borders, no fill
    PutU16(d, 0x20C0);  // fill colours: system window text and background
    return d;
}

std::string Window1Data() {
    std::string d;
    PutU16(d, 0x01E0);
    PutU16(d, 0x005A);
    PutU16(d, 0x3FCF);
    PutU16(d, 0x2A4E);
    PutU16(d, 0x0038);  // scroll bars and sheet tabs shown
    PutU16(d, 0);       // first sheet active
    PutU16(d, 0);       // first tab shown
    PutU16(d, 1);       // one sheet selected
    PutU16(d, 0x0258);  // tab bar width
    return d;
}

std::string Window2Data(bool first) {
    std::string d;
    // Grid, headers, zeros, default header colour, outline symbols; the first
    // sheet also selected and shown.
    PutU16(d, first ? 0x06B6 : 0x00B6);
    PutU16(d, 0);     // top row
    PutU16(d, 0);     // left column
    PutU32(d, 0x40);  // grid colour: automatic
    PutU16(d, 0);     // page break preview zoom: default
    PutU16(d, 0);     // normal zoom: default
    PutU32(d, 0);
    return d;
}

// The shared string table: each distinct text once, in order of first use.
class StringTable {
  public:
    std::uint32_t Add(const std::string& text) {
        ++total_;
        auto [it, added] = index_.emplace(text, static_cast<std::uint32_t>(texts_.size()));
        if (added)
            texts_.push_back(&it->first);
        return it->second;
    }

    // SST and its CONTINUE records, then EXTSST, appended to `out`; a text that
    // does not fit in a record goes on in the next with a fresh option byte.
    void Write(std::string& out) const {
        std::size_t record_start = 0;
        auto begin_record = [&](std::uint16_t type) {
            record_start = out.size();
            PutU16(out, type);
            PutU16(out, 0);
        };
        auto end_record = [&] {
            PatchU16(out, record_start + 2, static_cast<unsigned>(out.size() - record_start - 4));
        };
        auto space = [&] { return kMaxRecordData - (out.size() - record_start - 4); };

        const std::size_t per_bucket = BucketSize();
        std::vector<std::pair<std::uint32_t, std::uint16_t>> buckets;

        begin_record(kSst);
        PutU32(out, total_);
        PutU32(out, static_cast<std::uint32_t>(texts_.size()));
        for (std::size_t i = 0; i < texts_.size(); ++i) {
            const UnicodeText u = ToUnicode(*texts_[i]);
            const std::size_t unit_size = u.compressed ? 1 : 2;
            // The length and option byte stay together with the first character.
            const std::size_t head = 3 + (u.units.empty() ? 0 : unit_size);
            if (space() < head) {
                end_record();
                begin_record(kContinue);
            }
            if (i % per_bucket == 0) {
                buckets.emplace_back(static_cast<std::uint32_t>(out.size()),
                                     static_cast<std::uint16_t>(out.size() - record_start));
            }
            PutU16(out, static_cast<unsigned>(u.units.size()));
            PutU8(out, u.compressed ? 0 : 1);
            std::size_t done = 0;
            while (done < u.units.size()) {
                std::size_t n = std::min(u.units.size() - done, space() / unit_size);
                if (n == 0) {
                    end_record();
                    begin_record(kContinue);
                    PutU8(out, u.compressed ? 0 : 1);
                    continue;
                }
                PutUnits(out, u, done, n);
                done += n;
            }
        }
        end_record();

        std::string ext;
        PutU16(ext, static_cast<unsigned>(per_bucket));
        for (const auto& [position, offset] : buckets) {
            PutU32(ext, position);
            PutU16(ext, offset);
            PutU16(ext, 0);
        }
        Record(out, kExtSst, ext);
    }

  private:
    // Texts per EXTSST bucket: at least 8, and at most 128 buckets.
    std::size_t BucketSize() const {
        std::size_t size = (texts_.size() + 127) / 128;
        return size < 8 ? 8 : size;
    }

    std::map<std::string, std::uint32_t> index_;
    std::vector<const std::string*> texts_;
    std::uint32_t total_ = 0;
};

void SetError(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
}

// Cells that an .xls sheet cannot hold.
bool CheckXlsLimits(const Workbook& workbook, std::string* error) {
    for (const Sheet& sheet : workbook.sheets) {
        for (int row = 1; row <= sheet.row_count(); ++row) {
            for (int column = 1; column <= sheet.column_count(row); ++column) {
                const Cell& cell = sheet.At(row, column);
                if (cell.kind == CellKind::Empty)
                    continue;
                const std::string where = "Sheet \"" + sheet.name() + "\", row " + IntText(row) +
                                          ", column " + IntText(column);
                if (row > kXlsMaxRows || column > kXlsMaxColumns) {
                    SetError(error, where + ": beyond the last row or column of an .xls sheet");
                    return false;
                }
                if (cell.kind == CellKind::Text && cell.text.size() > kXlsMaxTextLength) {
                    SetError(error, where + ": text longer than 32767 characters");
                    return false;
                }
            }
        }
    }
    return true;
}

void CellHead(std::string& d, int row, int column) {
    PutU16(d, static_cast<unsigned>(row - 1));
    PutU16(d, static_cast<unsigned>(column - 1));
    PutU16(d, kCellXf);
}

// One worksheet substream, BOF to EOF.
std::string SheetStream(const Sheet& sheet, bool first, StringTable& strings) {
    int first_row = 0, last_row = 0, first_column = 0, last_column = 0;
    bool any = false;
    for (int row = 1; row <= sheet.row_count(); ++row) {
        for (int column = 1; column <= sheet.column_count(row); ++column) {
            if (sheet.At(row, column).kind == CellKind::Empty)
                continue;
            if (!any) {
                first_row = last_row = row;
                first_column = last_column = column;
                any = true;
            }
            last_row = row;
            first_column = std::min(first_column, column);
            last_column = std::max(last_column, column);
        }
    }

    std::string out;
    Record(out, kBof, BofData(0x0010));
    std::string dim;
    PutU32(dim, any ? static_cast<std::uint32_t>(first_row - 1) : 0);
    PutU32(dim, any ? static_cast<std::uint32_t>(last_row) : 0);
    PutU16(dim, any ? static_cast<unsigned>(first_column - 1) : 0);
    PutU16(dim, any ? static_cast<unsigned>(last_column) : 0);
    PutU16(dim, 0);
    Record(out, kDimensions, dim);

    for (int row = 1; row <= sheet.row_count(); ++row) {
        for (int column = 1; column <= sheet.column_count(row); ++column) {
            const Cell& cell = sheet.At(row, column);
            std::string d;
            switch (cell.kind) {
                case CellKind::Empty:
                    continue;
                case CellKind::Text:
                    CellHead(d, row, column);
                    PutU32(d, strings.Add(cell.text));
                    Record(out, kLabelSst, d);
                    break;
                case CellKind::Number:
                    CellHead(d, row, column);
                    PutF64(d, cell.number);
                    Record(out, kNumber, d);
                    break;
                case CellKind::Boolean:
                case CellKind::Error:
                    CellHead(d, row, column);
                    if (cell.kind == CellKind::Boolean) {
                        PutU8(d, cell.number != 0 ? 1 : 0);
                        PutU8(d, 0);
                    } else {
                        PutU8(d, cell.number >= 0 && cell.number <= 255
                                     ? static_cast<unsigned>(cell.number)
                                     : 0x2A);  // #N/A for a code outside the byte
                        PutU8(d, 1);
                    }
                    Record(out, kBoolErr, d);
                    break;
            }
        }
    }
    Record(out, kWindow2, Window2Data(first));
    Record(out, kEof, {});
    return out;
}

// The BIFF8 Workbook stream: the globals, then one substream per sheet.
std::string WorkbookStream(const Workbook& workbook) {
    StringTable strings;
    std::vector<std::string> sheet_streams;
    for (std::size_t i = 0; i < workbook.sheets.size(); ++i) {
        sheet_streams.push_back(SheetStream(workbook.sheets[i], i == 0, strings));
    }

    std::string out;
    Record(out, kBof, BofData(0x0005));
    std::string codepage;
    PutU16(codepage, 1200);  // texts are Unicode
    Record(out, kCodepage, codepage);
    Record(out, kWindow1, Window1Data());
    // Font index 4 is never used in BIFF, so five records give fonts 0 to 5.
    for (int i = 0; i < 5; ++i)
        Record(out, kFont, FontData());
    Record(out, kXf, XfData(true, 0));
    for (int i = 1; i < 15; ++i)
        Record(out, kXf, XfData(true, 0xF4));
    Record(out, kXf, XfData(false, 0));
    std::string style;
    PutU16(style, 0x8000);  // built-in style of format 0
    PutU8(style, 0);        // "Normal"
    PutU8(style, 0xFF);
    Record(out, kStyle, style);

    std::vector<std::size_t> offset_fields;
    for (const Sheet& sheet : workbook.sheets) {
        std::string d;
        PutU32(d, 0);  // stream offset of the sheet's BOF, set below
        PutU16(d, 0);  // visible worksheet
        PutShortString(d, sheet.name());
        offset_fields.push_back(out.size() + 4);
        Record(out, kBoundSheet, d);
    }
    strings.Write(out);
    Record(out, kEof, {});

    for (std::size_t i = 0; i < sheet_streams.size(); ++i) {
        PatchU32(out, offset_fields[i], static_cast<std::uint32_t>(out.size()));
        out += sheet_streams[i];
    }
    if (out.size() < kMinStreamSize)
        out.resize(kMinStreamSize, '\0');
    return out;
}

// The stream wrapped in an OLE2 compound file, all in memory.
bool CompoundFile(const std::string& stream, std::string& bytes, std::string* error) {
    const bool ok = BuildCompoundFile("Workbook", stream, bytes);
    if (!ok)
        SetError(error, "The compound file could not be built.");
    return ok;
}

}  // namespace

bool BuildXlsFile(const Workbook& workbook, std::string& bytes, std::string* error) {
    bytes.clear();
    if (!CheckWorkbookForWriting(workbook, kXlsMaxSheetNameLength, error))
        return false;
    if (!CheckXlsLimits(workbook, error))
        return false;
    try {
        return CompoundFile(WorkbookStream(workbook), bytes, error);
    } catch (const std::bad_alloc&) {
        SetError(error, "Not enough memory to build the workbook.");
        return false;
    }
}

bool WriteXlsWorkbook(const Workbook& workbook, const std::string& path, std::string* error,
                      FileSystemOps& ops) {
    std::string bytes;
    if (!BuildXlsFile(workbook, bytes, error))
        return false;
    return WriteFileAtomically(path, bytes, error, ops);
}

}  // namespace kv
