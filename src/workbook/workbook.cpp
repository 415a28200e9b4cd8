/*
 * Stores sheet cells as compact CellSlot records: numbers are bit-cast into the 64-bit payload,
 * texts are indexes into the sheet's TextTable pool, and an optional shown text is a pool index
 * stored plus one. Each row is a span of slots inside shared blocks; PutGrowing widens a row in
 * place, within the room at the end of the last block, or by moving it to the end of the last
 * block or to a new block. Reading goes through At, which rebuilds a full Cell, or through
 * TextView, TextInto and Text, which render a cell by a CellTextRule and return held texts without
 * copying. Error codes map to and from their names, and sheets are found by name ignoring case.
 */
#include "workbook/workbook.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "environment/memory.h"
#include "environment/text.h"
#include "workbook/number_format.h"

namespace kv {

namespace {

struct ErrorName {
    int code;
    const char* text;
};
constexpr ErrorName kErrorNames[] = {
    {error_code::kNull, "#NULL!"}, {error_code::kDiv0, "#DIV/0!"}, {error_code::kValue, "#VALUE!"},
    {error_code::kRef, "#REF!"},   {error_code::kName, "#NAME?"},  {error_code::kNum, "#NUM!"},
    {error_code::kNA, "#N/A"},
};

// The payload holds the double's bits unchanged, as NumberSlot and Set stored them.
double SlotNumber(const CellSlot& s) {
    return std::bit_cast<double>(s.payload);
}

// The rule shared by CellText and Sheet::Text, over the parts of a cell; the
// text replaces `out` so that a caller reading cell after cell keeps one buffer.
void TextByRule(CellKind kind, double number, std::string_view text, bool is_date,
                const std::string_view* shown, CellTextRule rule, std::string& out) {
    // Under the OpenOffice rule a shown text wins over every kind; otherwise the kind decides.
    // Booleans read "TRUE"/"FALSE" under OpenOffice and "True"/"False" otherwise, and errors give
    // their name under OpenOffice and an empty text otherwise.
    if (rule == CellTextRule::OpenOffice && shown != nullptr) {
        out.assign(*shown);
        return;
    }
    switch (kind) {
        case CellKind::Empty:
            out.clear();
            return;
        case CellKind::Text:
            out.assign(text);
            return;
        case CellKind::Number:
            if (is_date)
                out = DateText(number);
            else
                AssignGeneralNumberText(number, out);
            return;
        case CellKind::Boolean:
            if (rule == CellTextRule::OpenOffice)
                out.assign(number != 0 ? "TRUE" : "FALSE");
            else
                out.assign(number != 0 ? "True" : "False");
            return;
        case CellKind::Error:
            if (rule == CellTextRule::OpenOffice)
                out = ErrorText(static_cast<int>(number));
            else
                out.clear();
            return;
    }
    out.clear();
}

}  // namespace

// A code not in the table gives an empty string.
std::string ErrorText(int code) {
    for (const auto& e : kErrorNames) {
        if (e.code == code)
            return e.text;
    }
    return {};
}

// The match is exact and case-sensitive; an unknown text gives -1.
int ErrorCodeOf(std::string_view text) {
    for (const auto& e : kErrorNames) {
        if (text == e.text)
            return e.code;
    }
    return -1;
}

CellSlot Sheet::NumberSlot(double value, bool is_date) {
    CellSlot s;
    s.kind = CellKind::Number;
    s.payload = std::bit_cast<std::uint64_t>(value);
    if (is_date)
        s.flags |= CellSlot::kDate;
    return s;
}

// A text that would take the pool to the 32-bit limit is stored as empty, so every end offset fits
// in 32 bits; it still gets its own index. The index is the number of end offsets minus two, which
// relies on offsets_ holding one entry before the first text.
std::uint32_t TextTable::Add(std::string_view text) {
    if (pool_.size() + text.size() >= std::numeric_limits<std::uint32_t>::max())
        text = {};
    pool_.append(text);
    offsets_.push_back(static_cast<std::uint32_t>(pool_.size()));
    return static_cast<std::uint32_t>(offsets_.size() - 2);
}

// Adds to what is already held instead of replacing it, so calls for several sheets' worth of
// texts add up.
void TextTable::Reserve(std::size_t texts, std::size_t bytes) {
    offsets_.reserve(offsets_.size() + texts);
    pool_.reserve(pool_.size() + bytes);
}

void TextTable::ShrinkToFit() {
    offsets_.shrink_to_fit();
    pool_.shrink_to_fit();
}

std::uint32_t Sheet::AddText(std::string_view text) {
    return pool_.Add(text);
}

namespace {

// Blocks start small, for the many little sheets, and double up to 1 MiB.
constexpr std::uint32_t kFirstBlockSlots = 256;
constexpr std::uint32_t kMaxBlockSlots = 65536;
// The least by which a block's made cells grow at a time, as far as its capacity allows.
constexpr std::size_t kRoomSlots = 4096;

}  // namespace

void Sheet::MakeRoom(Block& block, std::uint32_t end) {
    // Cells are made empty a run at a time, within the block's capacity (so
    // nothing moves), and only as rows reach them: the rest of a block is
    // never touched.
    if (end > block.cells.size()) {
        // Grows to at least `end` and by at least kRoomSlots, but never past the capacity, so the
        // vector never reallocates and rows in this block keep their place: size 0, capacity 256
        // and end 3 give 256 cells.
        block.cells.resize(std::min<std::size_t>(
            block.cells.capacity(), std::max<std::size_t>(end, block.cells.size() + kRoomSlots)));
    }
}

void Sheet::GrowRow(std::uint32_t row, std::uint32_t size) {
    RowSpan& r = rows_[row - 1];
    // The row already owns enough made cells; only its used length changes.
    if (size <= r.capacity) {
        r.size = size;
        return;
    }
    // The row at the end of the last block holds all the room made there, so
    // a reader filling it left to right rarely comes here, and never copies.
    if (row == tail_row_ && r.begin + size <= blocks_[r.block].cells.capacity()) {
        Block& block = blocks_[r.block];
        MakeRoom(block, r.begin + size);
        // The tail row takes every cell made in the block past its start, which is why it rarely
        // comes back here.
        r.capacity = static_cast<std::uint32_t>(block.cells.size()) - r.begin;
        block.used = r.begin + r.capacity;
        r.size = size;
        return;
    }
    // Otherwise the row moves to the end of the last block, or to a new one,
    // with room to double so that rows filled out of order move rarely. The
    // row that held the end gives back what it does not use.
    if (tail_row_ != 0) {
        RowSpan& tail = rows_[tail_row_ - 1];
        blocks_[tail.block].used = tail.begin + tail.size;
        tail.capacity = tail.size;
        tail_row_ = 0;
    }
    // A row with capacity 10 that needs 11 asks for 20, so rows filled out of order move at most
    // about log2 times.
    const std::uint32_t wanted = std::max(size, 2 * r.capacity);
    if (blocks_.empty() || blocks_.back().cells.capacity() - blocks_.back().used < wanted) {
        const std::uint32_t last =
            blocks_.empty() ? 0 : static_cast<std::uint32_t>(blocks_.back().cells.capacity());
        // A new block doubles the last block's capacity, kept between 256 and 65536 slots, but is
        // never smaller than the row needs: a first block asked for 100 gets 256, one asked for
        // 100000 gets 100000.
        const std::uint32_t slots =
            std::max(wanted, std::clamp(2 * last, kFirstBlockSlots, kMaxBlockSlots));
        std::vector<CellSlot>& cells = blocks_.emplace_back().cells;
        cells.reserve(slots);
        // The block is about to be filled: its pages in one go.
        PrefaultForWriting(cells.data(), cells.capacity() * sizeof(CellSlot));
    }
    Block& block = blocks_.back();
    const std::uint32_t begin = block.used;
    MakeRoom(block, begin + wanted);
    // The old cells are copied; their former span stays unused in its block.
    if (r.size != 0)
        std::copy_n(blocks_[r.block].cells.data() + r.begin, r.size, block.cells.data() + begin);
    r.block = static_cast<std::uint32_t>(blocks_.size() - 1);
    r.begin = begin;
    r.capacity = static_cast<std::uint32_t>(block.cells.size()) - begin;
    r.size = size;
    block.used = begin + r.capacity;
    tail_row_ = row;
}

// Rows and columns below 1 are ignored. A column past the row's end extends the row and adds the
// new cells to slots_; a column inside it just overwrites.
void Sheet::PutGrowing(int row, int column, const CellSlot& slot) {
    if (row < 1 || column < 1)
        return;
    if (row > static_cast<int>(rows_.size()))
        rows_.resize(static_cast<std::size_t>(row));
    RowSpan& r = rows_[static_cast<std::size_t>(row) - 1];
    const auto c = static_cast<std::uint32_t>(column);
    if (c > r.size) {
        slots_ += c - r.size;
        if (c <= r.capacity)
            r.size = c;
        else
            GrowRow(static_cast<std::uint32_t>(row), c);
    }
    blocks_[r.block].cells[r.begin + c - 1] = slot;
}

// A cell that is not held comes back as a default Cell; a shown text flagged as equal to the text
// is copied from it.
Cell Sheet::At(int row, int column) const {
    Cell c;
    const CellSlot* s = SlotAt(row, column);
    if (s == nullptr)
        return c;
    c.kind = s->kind;
    c.is_date = (s->flags & CellSlot::kDate) != 0;
    if (s->kind == CellKind::Text) {
        c.text = std::string(SlotText(*s));
    } else if (s->kind != CellKind::Empty) {
        c.number = SlotNumber(*s);
    }
    if ((s->flags & CellSlot::kShownIsText) != 0) {
        c.shown = c.text;
        c.has_shown = true;
    } else if (s->shown != CellSlot::kNoText) {
        c.shown = std::string(PoolText(s->shown - 1));
        c.has_shown = true;
    }
    return c;
}

std::string Sheet::Text(int row, int column, CellTextRule rule) const {
    std::string out;
    TextInto(row, column, rule, out);
    return out;
}

// Copies only when the view points somewhere other than `out`, i.e. at the sheet's own text.
void Sheet::TextInto(int row, int column, CellTextRule rule, std::string& out) const {
    const std::string_view text = TextView(row, column, rule, out);
    if (text.data() != out.data())
        out.assign(text);
}

// The result points either into the sheet's text pool or into `buffer`, so it stays valid only
// until either of them changes.
std::string_view Sheet::TextView(int row, int column, CellTextRule rule,
                                 std::string& buffer) const {
    const CellSlot* s = SlotAt(row, column);
    if (s == nullptr) {
        buffer.clear();
        return buffer;
    }
    // Texts the sheet holds as the rule gives them come back without a copy.
    const std::string_view text = s->kind == CellKind::Text ? SlotText(*s) : std::string_view();
    if (rule == CellTextRule::OpenOffice) {
        if ((s->flags & CellSlot::kShownIsText) != 0)
            return text;
        if (s->shown != CellSlot::kNoText)
            return PoolText(s->shown - 1);
    }
    if (s->kind == CellKind::Text)
        return text;
    // Text cells have returned above, so no text part is needed here.
    TextByRule(s->kind, SlotNumber(*s), {}, (s->flags & CellSlot::kDate) != 0, nullptr, rule,
               buffer);
    return buffer;
}

void Sheet::Set(int row, int column, Cell cell) {
    if (row < 1 || column < 1)
        return;
    CellSlot s;
    s.kind = cell.kind;
    if (cell.is_date)
        s.flags |= CellSlot::kDate;
    if (cell.kind == CellKind::Text) {
        s.payload = AddText(cell.text);
        // A shown text equal to the text is stored once, as a flag, instead of a second pool
        // entry.
        if (cell.has_shown && cell.shown == cell.text) {
            s.flags |= CellSlot::kShownIsText;
            cell.has_shown = false;
        }
    } else if (cell.kind != CellKind::Empty) {
        s.payload = std::bit_cast<std::uint64_t>(cell.number);
    }
    if (cell.has_shown)
        s.shown = AddText(cell.shown) + 1;
    Put(row, column, s);
}

void Sheet::SetText(int row, int column, std::string text) {
    Cell c;
    c.kind = CellKind::Text;
    c.text = std::move(text);
    Set(row, column, std::move(c));
}

// Never marks the number as a date.
void Sheet::SetNumber(int row, int column, double value) {
    Put(row, column, NumberSlot(value));
}

// Rows outside the sheet have no columns.
int Sheet::column_count(int row) const {
    if (row < 1 || row > static_cast<int>(rows_.size()))
        return 0;
    return static_cast<int>(rows_[static_cast<std::size_t>(row) - 1].size);
}

// Only the row table and the text pool shrink; cell blocks keep their capacity.
void Sheet::Compact() {
    rows_.shrink_to_fit();
    pool_.ShrinkToFit();
}

// The first sheet whose name matches ignoring case, or null when none does.
const Sheet* Workbook::FindSheet(std::string_view name) const {
    for (const auto& s : sheets) {
        if (EqualsNoCase(s.name(), name))
            return &s;
    }
    return nullptr;
}

// The shown text counts only when has_shown is set, matching how Sheet::TextView treats a slot's
// shown text.
std::string CellText(const Cell& cell, CellTextRule rule) {
    std::string_view shown = cell.shown;
    std::string out;
    TextByRule(cell.kind, cell.number, cell.text, cell.is_date, cell.has_shown ? &shown : nullptr,
               rule, out);
    return out;
}

}  // namespace kv
