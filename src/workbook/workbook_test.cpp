/*
 * Unit tests for cells, sheets and workbooks. They cover the Excel and OpenOffice text rules on
 * each cell kind, storing cells and reading them back through a Sheet, pooled text ids, fill order
 * against shared storage blocks, case-insensitive sheet lookup and the error-code table. Each test
 * checks values written one way against those read another way.
 */
#include "workbook/workbook.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// has_shown is set only when shown is given, so a null shown leaves the cell with no displayed
// text and the rules fall back on the kind and number.
Cell Make(CellKind kind, double number, std::string text = {}, const char* shown = nullptr,
          bool is_date = false) {
    Cell c;
    c.kind = kind;
    c.number = number;
    c.text = std::move(text);
    if (shown != nullptr) {
        c.shown = shown;
        c.has_shown = true;
    }
    c.is_date = is_date;
    return c;
}

// Both rules on every kind of cell, through CellText and through a sheet
// (which stores cells compactly and must give the same texts back).
TEST(CellText, RulesForEveryKind) {
    struct Case {
        Cell cell;
        const char* excel;
        const char* openoffice;
    };
    // The rows show where the rules part. Excel ignores shown text and gives "" for every error,
    // while OpenOffice prefers the shown text. For example, 0.25 shown as "25%" reads "0.25" under
    // Excel and "25%" under OpenOffice.
    const Case cases[] = {
        {Make(CellKind::Empty, 0), "", ""},
        {Make(CellKind::Text, 0, " text "), " text ", " text "},
        {Make(CellKind::Text, 0, "stored", "shown"), "stored", "shown"},
        {Make(CellKind::Number, 1234.5), "1234.5", "1234.5"},
        {Make(CellKind::Number, 0.25, {}, "25%"), "0.25", "25%"},
        {Make(CellKind::Number, 44196, {}, nullptr, true), "31.12.2020", "31.12.2020"},
        {Make(CellKind::Number, 44196, {}, "2020-12-31", true), "31.12.2020", "2020-12-31"},
        {Make(CellKind::Boolean, 1), "True", "TRUE"},
        {Make(CellKind::Boolean, 0), "False", "FALSE"},
        {Make(CellKind::Boolean, 1, {}, "WAHR"), "True", "WAHR"},
        {Make(CellKind::Error, error_code::kDiv0), "", "#DIV/0!"},
        {Make(CellKind::Error, error_code::kNA), "", "#N/A"},
        {Make(CellKind::Error, -1, {}, "Err:502"), "", "Err:502"},
        {Make(CellKind::Error, 99), "", ""},
    };
    Sheet sheet("S");
    int row = 0;
    for (const auto& c : cases) {
        ++row;
        EXPECT_EQ(CellText(c.cell, CellTextRule::Excel), c.excel) << row;
        EXPECT_EQ(CellText(c.cell, CellTextRule::OpenOffice), c.openoffice) << row;
        // All 14 cells go into column 2 of rows 1 to 14 before any is read back, so a later Set
        // that disturbs an earlier row is caught.
        sheet.Set(row, 2, c.cell);
    }
    row = 0;
    for (const auto& c : cases) {
        ++row;
        EXPECT_EQ(sheet.Text(row, 2, CellTextRule::Excel), c.excel) << row;
        EXPECT_EQ(sheet.Text(row, 2, CellTextRule::OpenOffice), c.openoffice) << row;
        Cell back = sheet.At(row, 2);
        EXPECT_EQ(back.kind, c.cell.kind) << row;
        EXPECT_EQ(back.text, c.cell.text) << row;
        EXPECT_EQ(back.has_shown, c.cell.has_shown) << row;
        EXPECT_EQ(back.shown, c.cell.shown) << row;
        EXPECT_EQ(back.is_date, c.cell.is_date) << row;
        if (c.cell.kind != CellKind::Text) {
            EXPECT_EQ(back.number, c.cell.number) << row;
        }
    }
}

TEST(Sheet, CellsOutsideAndOverwritten) {
    Sheet s("S");
    s.SetText(2, 3, "a");
    s.SetNumber(2, 3, 7);  // replaces the text
    // Row 0 and column -4 lie outside the sheet and are expected to be dropped, so only row 2
    // counts: row_count is 2 and row 1 has no columns.
    s.Set(0, 1, Make(CellKind::Number, 1));
    s.Set(1, -4, Make(CellKind::Number, 1));
    EXPECT_EQ(s.Text(2, 3, CellTextRule::Excel), "7");
    EXPECT_EQ(s.At(2, 3).kind, CellKind::Number);
    EXPECT_EQ(s.row_count(), 2);
    EXPECT_EQ(s.column_count(1), 0);
    EXPECT_EQ(s.column_count(2), 3);
    EXPECT_EQ(s.At(2, 2).kind, CellKind::Empty);
    EXPECT_EQ(s.At(3, 1).kind, CellKind::Empty);
    EXPECT_EQ(s.Text(0, 0, CellTextRule::Excel), "");
    EXPECT_EQ(s.Text(1 << 30, 1 << 30, CellTextRule::OpenOffice), "");
}

TEST(Sheet, SharedTextIdsServeRepeatedCells) {
    Sheet s("S");
    CellSlot slot;
    slot.kind = CellKind::Text;
    // One AddText id put into 100 slots stores the four bytes of "same" once. text_bytes stays 4
    // while slot_count reaches 100, and an id never added reads as empty.
    slot.payload = s.AddText("same");
    slot.flags = CellSlot::kShownIsText;
    for (int c = 1; c <= 100; ++c)
        s.Put(1, c, slot);
    EXPECT_EQ(s.text_bytes(), 4u);
    EXPECT_EQ(s.Text(1, 100, CellTextRule::OpenOffice), "same");
    EXPECT_EQ(s.slot_count(), 100u);
    EXPECT_EQ(s.PoolText(12345), "");
}

// Rows share storage blocks; whatever order the cells come in, each row must
// keep its own cells when rows grow past one another and move.
TEST(Sheet, CellsSurviveAnyFillOrder) {
    constexpr int kRows = 300, kColumns = 40;
    auto value = [](int r, int c) { return r * 1000.0 + c; };
    struct Order {
        const char* name;
        std::vector<std::pair<int, int>> cells;
    };
    // These are four orders over the same 300 by 40 cells: row by row, column by column, the exact
    // reverse, and the first 20 columns of every row before the other 20.
    std::vector<Order> orders{{"rows", {}}, {"columns", {}}, {"backwards", {}}, {"halves", {}}};
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kColumns; ++c) {
            orders[0].cells.emplace_back(r, c);
            orders[2].cells.emplace_back(kRows + 1 - r, kColumns + 1 - c);
        }
    }
    for (int c = 1; c <= kColumns; ++c) {
        for (int r = 1; r <= kRows; ++r)
            orders[1].cells.emplace_back(r, c);
    }
    // Half of every row, then the rest of every row.
    for (int half : {0, kColumns / 2}) {
        for (int r = 1; r <= kRows; ++r) {
            for (int c = half + 1; c <= half + kColumns / 2; ++c)
                orders[3].cells.emplace_back(r, c);
        }
    }
    for (const Order& order : orders) {
        Sheet s("S");
        for (auto [r, c] : order.cells)
            s.SetNumber(r, c, value(r, c));
        // The copy is taken after Compact and the original is then changed at (1,1), so any
        // storage still shared between the two shows up in the checks.
        s.Compact();
        const Sheet copy = s;
        s.SetNumber(1, 1, -1);  // the copy keeps its own cells
        ASSERT_EQ(copy.row_count(), kRows) << order.name;
        EXPECT_EQ(s.slot_count(), static_cast<std::size_t>(kRows * kColumns)) << order.name;
        for (int r = 1; r <= kRows; ++r) {
            ASSERT_EQ(copy.column_count(r), kColumns) << order.name << " row " << r;
            for (int c = 1; c <= kColumns; ++c)
                ASSERT_EQ(copy.At(r, c).number, value(r, c)) << order.name << " " << r << "," << c;
        }
        EXPECT_EQ(s.At(1, 1).number, -1);
    }
}

TEST(Workbook, FindSheetWithoutRegardToCase) {
    Workbook wb;
    wb.sheets.emplace_back("Données");
    wb.sheets.emplace_back("Data");
    wb.sheets.emplace_back("data");
    // Lookup ignores case and returns the first match, so "DATA" finds "Data" at index 1 ahead of
    // "data".
    EXPECT_EQ(wb.FindSheet("DATA"), &wb.sheets[1]);
    EXPECT_EQ(wb.FindSheet("missing"), nullptr);
}

TEST(ErrorText, KnownCodesBothWays) {
    for (int code : {0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A}) {
        // Each listed code must come back unchanged through ErrorText and then ErrorCodeOf.
        // Unknown text gives -1, and an unlisted code such as 3 gives empty text.
        EXPECT_EQ(ErrorCodeOf(ErrorText(code)), code);
    }
    EXPECT_EQ(ErrorCodeOf("#WHAT?"), -1);
    EXPECT_EQ(ErrorText(3), "");
}

}  // namespace
}  // namespace kv
