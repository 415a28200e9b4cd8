#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// How a cell's text is read: as Excel gives it, or as OpenOffice does (the
// text the file shows where it keeps one).
enum class CellTextRule : std::uint8_t { Excel, OpenOffice };

enum class CellKind : std::uint8_t { Empty, Text, Number, Boolean, Error };

// One cell as a reader found it. Texts are Windows-1252.
struct Cell {
    CellKind kind = CellKind::Empty;
    double number = 0.0;  // Number: the value; Boolean: 0 or 1; Error: the error code
    std::string text;     // Text: the stored text
    std::string shown;    // the text the cell shows, where the file stores one (.sxc/.ods)
    bool has_shown = false;
    bool is_date = false;  // a number formatted as a date
};

// Error codes as .xls files store them; an error read from .sxc/.ods without a
// known code keeps the text it shows.
namespace error_code {
inline constexpr int kNull = 0x00;
inline constexpr int kDiv0 = 0x07;
inline constexpr int kValue = 0x0F;
inline constexpr int kRef = 0x17;
inline constexpr int kName = 0x1D;
inline constexpr int kNum = 0x24;
inline constexpr int kNA = 0x2A;
}  // namespace error_code
// "#DIV/0!" and so on; empty for an unknown code.
std::string ErrorText(int code);
// The code of an error text, or -1.
int ErrorCodeOf(std::string_view text);

// Texts stored end to end, each known by its id (0, 1, 2... in the order added).
class TextTable {
  public:
    TextTable() { offsets_.push_back(0); }
    // Ids are 32-bit offsets; a table that would pass 4 GiB keeps an empty
    // text instead (readers stop long before, at their own limits).
    std::uint32_t Add(std::string_view text);
    // The text, or an empty one for an unknown id.
    std::string_view At(std::uint32_t id) const {
        if (static_cast<std::size_t>(id) + 1 >= offsets_.size())
            return {};
        return std::string_view(pool_).substr(offsets_[id], offsets_[id + 1] - offsets_[id]);
    }
    std::size_t count() const { return offsets_.size() - 1; }
    std::size_t bytes() const { return pool_.size(); }
    // Room for so many more texts and bytes.
    void Reserve(std::size_t texts, std::size_t bytes);
    void ShrinkToFit();

  private:
    std::string pool_;
    std::vector<std::uint32_t> offsets_;  // text i spans [offsets_[i], offsets_[i+1])
};

// Compact storage of one cell inside a sheet (16 bytes): a number (or the pool
// id of a text), the pool id of the shown text plus one (0: none), kind, flags.
struct CellSlot {
    static constexpr std::uint32_t kNoText = 0;
    static constexpr std::uint8_t kDate = 1;
    static constexpr std::uint8_t kShownIsText = 2;
    // The text's id is in the texts the sheet shares with others (an .xls
    // file's shared strings), not in its own pool.
    static constexpr std::uint8_t kSharedText = 4;

    std::uint64_t payload = 0;  // bits of the double, or the text's id
    std::uint32_t shown = kNoText;
    CellKind kind = CellKind::Empty;
    std::uint8_t flags = 0;
};

// One sheet: its name and its cells by 1-based row and column. Each row is a
// dense span of compact cells in a few large blocks shared by all rows, so a
// reader filling rows in order stores every cell once, without a vector per
// row that grows and is copied; texts live in one pool per sheet, or in a
// table the sheets of a file share.
class Sheet {
  public:
    explicit Sheet(std::string name = {}) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }

    // The cell at (row, column), or an empty cell outside what the file holds.
    Cell At(int row, int column) const;
    // The cell's text by the cell-text rule, without building a Cell.
    std::string Text(int row, int column, CellTextRule rule) const;
    // The same into `out`, reusing its storage (cells are read by the million).
    void TextInto(int row, int column, CellTextRule rule, std::string& out) const;
    // The same text without a copy where the sheet stores it as it is (a text
    // cell, a shown text); otherwise made in `buffer`. The view lasts while the
    // sheet and the buffer do.
    std::string_view TextView(int row, int column, CellTextRule rule, std::string& buffer) const;
    void Set(int row, int column, Cell cell);
    // Convenience for tests and writers.
    void SetText(int row, int column, std::string text);
    void SetNumber(int row, int column, double value);

    int row_count() const { return static_cast<int>(rows_.size()); }
    int column_count(int row) const;

    // Readers' fast path: texts go to the pool once and several cells may share
    // one id.
    std::uint32_t AddText(std::string_view text);
    void Put(int row, int column, const CellSlot& slot) {
        // Inline for the common case, a cell within the room its row has.
        if (row >= 1 && column >= 1 && row <= static_cast<int>(rows_.size())) {
            RowSpan& r = rows_[static_cast<std::size_t>(row) - 1];
            const auto c = static_cast<std::uint32_t>(column);
            if (c <= r.capacity) {
                if (c > r.size) {
                    slots_ += c - r.size;
                    r.size = c;
                }
                blocks_[r.block].cells[r.begin + c - 1] = slot;
                return;
            }
        }
        PutGrowing(row, column, slot);
    }
    const CellSlot* SlotAt(int row, int column) const {
        if (row < 1 || column < 1 || row > static_cast<int>(rows_.size()))
            return nullptr;
        const RowSpan& r = rows_[static_cast<std::size_t>(row) - 1];
        if (static_cast<std::uint32_t>(column) > r.size)
            return nullptr;
        return blocks_[r.block].cells.data() + r.begin + (column - 1);
    }
    std::string_view PoolText(std::uint32_t id) const { return pool_.At(id); }
    // Texts that cells flagged kSharedText refer to; the sheet keeps them alive.
    void ShareTexts(std::shared_ptr<const TextTable> texts) { shared_ = std::move(texts); }
    // Cells allocated (the dense width of every row) and bytes of text held in
    // the sheet's own pool.
    std::size_t slot_count() const { return slots_; }
    std::size_t text_bytes() const { return pool_.bytes(); }
    // Gives back spare capacity once a reader has finished the sheet.
    void Compact();

    static CellSlot NumberSlot(double value, bool is_date = false);

  private:
    // A row's cells: blocks_[block][begin .. begin+size), with room for
    // `capacity` before the row must move.
    struct RowSpan {
        std::uint32_t block = 0;
        std::uint32_t begin = 0;
        std::uint32_t size = 0;
        std::uint32_t capacity = 0;
    };
    // Room for cells; `used` of them belong to rows. The vector never grows
    // past the capacity the block was made with.
    struct Block {
        std::vector<CellSlot> cells;
        std::uint32_t used = 0;
    };
    static void MakeRoom(Block& block, std::uint32_t end);
    void GrowRow(std::uint32_t row, std::uint32_t size);
    void PutGrowing(int row, int column, const CellSlot& slot);

    std::string name_;
    std::vector<RowSpan> rows_;  // rows_[row-1]
    std::vector<Block> blocks_;
    std::uint32_t tail_row_ = 0;  // the row holding the end of the last block, or 0
    std::string_view SlotText(const CellSlot& s) const {
        if ((s.flags & CellSlot::kSharedText) != 0)
            return shared_ != nullptr ? shared_->At(static_cast<std::uint32_t>(s.payload))
                                      : std::string_view();
        return pool_.At(static_cast<std::uint32_t>(s.payload));
    }

    TextTable pool_;
    std::shared_ptr<const TextTable> shared_;
    std::size_t slots_ = 0;
};

// Sheets in file order.
struct Workbook {
    std::vector<Sheet> sheets;
    // First sheet whose name matches without regard to case, or nullptr.
    const Sheet* FindSheet(std::string_view name) const;
};

// Cell text by the cell-text rule.
//   Excel: text as stored; a number in general format, a date-formatted one as
//   DateText; booleans "True"/"False"; errors and empty cells empty.
//   OpenOffice: the shown text where the file stores one, else as Excel but with
//   booleans "TRUE"/"FALSE" and errors as shown ("#DIV/0!").
std::string CellText(const Cell& cell, CellTextRule rule);

}  // namespace kv
