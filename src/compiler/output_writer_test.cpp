/*
 * Checks the PG5 text that BuildOutputText and WriteOutputText produce from small hand-made
 * application definitions and sheet results, compared line by line in CR LF form. Most tests start
 * from the Pumps sheet of PumpsExample, change one part, then compare the whole text or search for
 * an expected run of lines. LargePumps makes a sheet big enough for several output blocks, so the
 * block tests can check block sizes, that the joined blocks equal the one-string text, and that a
 * sink returning false stops the output at once. The last two tests cover the header timestamp and
 * reading epoch seconds.
 */
#include "compiler/output_writer.h"

#include <gtest/gtest.h>

#include <optional>

#include <string>
#include <string_view>
#include <vector>

#include "compiler/compile_test_support.h"
#include "environment/fault.h"

namespace kv {
namespace {

// Puts CR LF after every line, the last included, so expectations end the way the written file's
// lines do.
std::string Lines(std::initializer_list<std::string> lines) {
    std::string s;
    for (const auto& l : lines)
        s += l + "\r\n";
    return s;
}

// The header's separator line: two semicolons and 78 dashes, 80 characters in all, as the first
// test checks.
const std::string kRule = ";;" + std::string(78, '-');

// Fixed header values, so the header lines compare as constant text.
OutputHeader Header() {
    return OutputHeader{"3.0.000", "2026-12-13  10:20:30", "Plant.xls", "Pumps.ravo", "1.2"};
}

// An application definition with the compile's results.
struct Compiled {
    ApplicationDefinition app;
    std::vector<SheetResult> sheets;
};

// Wrappers that take the definition and its results from one Compiled value; the optional view and
// last-sheet pointer are passed on unchanged.
std::string BuildOutputText(const Compiled& c, const OutputHeader& header,
                            CompileView* view = nullptr, std::string* last_sheet = nullptr) {
    return kv::BuildOutputText(c.app, c.sheets, header, view, last_sheet);
}
bool WriteOutputText(const Compiled& c, const OutputHeader& header, const OutputSink& sink,
                     CompileView* view = nullptr, std::string* last_sheet = nullptr) {
    return kv::WriteOutputText(c.app, c.sheets, header, sink, view, last_sheet);
}

// Sheet Pumps with two call lines ,A1,10 and ,A2,20 and text 0 in call line 1.
Compiled PumpsExample() {
    Compiled c;
    // Data points are addressed from 1 here: dp_nbr 1 with dp[1], and the result's dp_index 1 ties
    // the sheet to that data point.
    c.app.dp_nbr = 1;
    DataPoint& dp = c.app.dp[1];
    dp.data_table_name = "Pumps";
    dp.macro_name = "PumpCtl";
    dp.macro_version = 2;
    SheetResult& sheet = c.sheets.emplace_back();
    sheet.dp_index = 1;
    // Two call lines, reached through the 1-based Line(1) and Line(2).
    sheet.lines.resize(2);
    sheet.Line(1).params = ",A1,10";
    sheet.Line(2).params = ",A2,20";
    sheet.Line(1).texts.symbols[0] = "TxtP1";
    // The backslash splits this body into the two quoted lines "Pump 1" and "Room 3" of the
    // expected text.
    sheet.Line(1).texts.bodies[0] = "Pump 1\\Room 3";
    return c;
}

TEST(BuildOutputText, HeaderAndThePumpsExample) {
    const std::string text = BuildOutputText(PumpsExample(), Header());
    // Expected layout: header block, two blank lines, the sheet heading with a star line as long
    // as ";;Sheet Pumps", the text symbol definition with one quoted line per part, one blank
    // line, then each call as macro name, "(", macro version and the params, which bring their own
    // leading comma.
    EXPECT_EQ(
        text,
        Lines({kRule,
               ";; File genereted by TARVEL Configurator version 3.0.000      2026-12-13  10:20:30",
               ";;", ";; Plant.xls compiled with application file Pumps.ravo version 1.2", kRule,
               "", "", ";;Sheet Pumps", ";;***********", "TxtP1\tEQU\tX", "TEXT\tTxtP1\t\"\"",
               "\t\t\t\"Pump 1\"", "\t\t\t\"Room 3\"", "", "PumpCtl(2,A1,10)",
               "PumpCtl(2,A2,20)"}));
    EXPECT_EQ(kRule.size(), 80u);
}

TEST(BuildOutputText, GlobalPartsAndSheetFrame) {
    Compiled c = PumpsExample();
    ApplicationDefinition& app = c.app;
    app.global_include_file = "Global.inc";
    app.start_macro_count = 2;
    app.start_macros[1] = "Start1";
    app.start_macros[2] = "Start2";
    app.end_macro_count = 2;
    app.end_macros[1] = "End1";
    app.end_macros[2] = "End2";
    DataPoint& dp = app.dp[1];
    dp.include_file = "Pumps.inc";
    dp.before_macro_count = 2;
    dp.before_macro[0] = "B0";
    dp.before_macro[1] = "B1";
    dp.after_macro_count = 1;
    dp.after_macro[0] = "A0";
    c.sheets[0].Line(1).texts = CallText{};
    // The extra parameter with the i flag gets the 0-based call line number appended (Mode0,
    // Mode1); the other stays constant.
    dp.macro_plus_count = 2;
    dp.macro_plus[0] = "Mode";
    dp.macro_plus_i[0] = true;
    dp.macro_plus[1] = "K";
    const std::string text = BuildOutputText(c, Header());
    // The second rule is the one followed by a blank line; skipping it and its two CR LF leaves
    // the text after the header.
    const std::string body = text.substr(text.find(kRule + "\r\n\r\n", 10) + kRule.size() + 4);
    // Each before macro is followed by a blank line, the after macro too; the texts were cleared,
    // so no text definitions appear.
    EXPECT_EQ(body, Lines({"$include Global.inc",
                           "",
                           "Start1",
                           "Start2",
                           "",
                           "",
                           ";;Sheet Pumps",
                           ";;***********",
                           "$include Pumps.inc",
                           "",
                           "B0",
                           "",
                           "B1",
                           "",
                           "PumpCtl(2,A1,10,Mode0,K)",
                           "PumpCtl(2,A2,20,Mode1,K)",
                           "A0",
                           "",
                           "End1",
                           "End2"}));
}

TEST(BuildOutputText, OnlyCompiledSheetsAndEmptyMacroName) {
    Compiled c = PumpsExample();
    // Data point 2 has no sheet result and must not appear; data point 3 has a result but no macro
    // name, so only its text definitions are written and no calls.
    c.app.dp_nbr = 3;
    c.app.dp[2].data_table_name = "Missing";
    DataPoint& third = c.app.dp[3];
    third.data_table_name = "NoCalls";
    // The RAM flag of text symbol 1 turns its definition into "EQU RAM X".
    third.text_symbol_ram[1] = true;
    SheetResult& sheet = c.sheets.emplace_back();
    sheet.dp_index = 3;
    sheet.lines.resize(1);
    sheet.Line(1).texts.symbols[1] = "S";
    sheet.Line(1).texts.bodies[1] = "t";
    const std::string text = BuildOutputText(c, Header());
    EXPECT_EQ(text.find("Missing"), std::string::npos);
    EXPECT_NE(text.find(Lines({"", ";;Sheet NoCalls", ";;*************", "S\tEQU\tRAM X",
                               "TEXT\tS\t\"\"", "\t\t\t\"t\"", ""})),
              std::string::npos);
    // With no calls after the last text definition the text ends in a blank line.
    EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
}

TEST(BuildOutputText, TextBodiesAreCutAtBackslashes) {
    struct Case {
        const char* body;
        std::vector<std::string> parts;
    };
    // Traced: a trailing backslash adds no empty last line, two backslashes give an empty middle
    // line, a leading one an empty first line, and a lone backslash one empty line.
    for (const Case& c : {Case{"a\\", {"a"}}, Case{"a\\\\b", {"a", "", "b"}},
                          Case{"\\b", {"", "b"}}, Case{"one", {"one"}}, Case{"\\", {""}}}) {
        Compiled compiled = PumpsExample();
        compiled.sheets[0].Line(1).texts.bodies[0] = c.body;
        std::string expected = "TEXT\tTxtP1\t\"\"\r\n";
        for (const auto& p : c.parts)
            expected += "\t\t\t\"" + p + "\"\r\n";
        expected += "\r\nPumpCtl";
        EXPECT_NE(BuildOutputText(compiled, Header()).find(expected), std::string::npos) << c.body;
    }
}

TEST(BuildOutputText, IndexedPassesPerOccurrence) {
    Compiled c = PumpsExample();
    DataPoint& dp = c.app.dp[1];
    dp.indexed_count = 1;
    dp.macro_idx_start = "Loop";
    dp.macro_idx_end = "EndLoop";
    SheetResult& sheet = c.sheets[0];
    // Two occurrences, 3 and 5; each call line carries one indexed part per occurrence, in the
    // same order.
    sheet.occurrences = {{3, "3"}, {5, "5"}};
    sheet.Line(1).indexed = {"3,x", "5,y"};
    sheet.Line(2).indexed = {"3,z", "5,w"};
    // One pass per occurrence: a comment with pass number and index, the start macro with the
    // index, the call lines with that occurrence's part appended, the end macro and two blank
    // lines.
    const std::string text = BuildOutputText(c, Header());
    // Text definitions in the first pass only.
    EXPECT_NE(text.find(Lines({"",
                               ";;Indexed loop 1  Index = 3",
                               "Loop(3)",
                               "TxtP1\tEQU\tX",
                               "TEXT\tTxtP1\t\"\"",
                               "\t\t\t\"Pump 1\"",
                               "\t\t\t\"Room 3\"",
                               "",
                               "PumpCtl(2,A1,10,3,x)",
                               "PumpCtl(2,A2,20,3,z)",
                               "EndLoop(3)",
                               "",
                               "",
                               ";;Indexed loop 2  Index = 5",
                               "Loop(5)",
                               "PumpCtl(2,A1,10,5,y)",
                               "PumpCtl(2,A2,20,5,w)",
                               "EndLoop(5)",
                               "",
                               ""})),
              std::string::npos)
        << text;

    // A call line without the part of an occurrence: inconsistent results.
    sheet.Line(2).indexed.pop_back();
    EXPECT_THROW(BuildOutputText(c, Header()), Fault);
}

TEST(BuildOutputText, ProgressFollowsTheSheets) {
    testing::RecordingCompileView view;
    std::string last;
    BuildOutputText(PumpsExample(), Header(), &view, &last);
    // With two call lines progress ends at 4, with 12000 in the block test at 12002: the number of
    // call lines plus two.
    EXPECT_EQ(view.progress_max, 4);
    EXPECT_EQ(view.progress_value, 4);
    EXPECT_EQ(last, "Pumps");
}

// Sheet Pumps with enough call lines for several output blocks; every 1000th
// line defines a text.
Compiled LargePumps(std::string* body) {
    // 12000 lines of about 270 bytes each make a few megabytes, at least three blocks of
    // kOutputBlockBytes.
    constexpr int kLines = 12000;
    Compiled c = PumpsExample();
    SheetResult& sheet = c.sheets[0];
    sheet.lines.assign(kLines, CallLine{});
    for (int l = 1; l <= kLines; ++l) {
        const std::string n = std::to_string(l);
        sheet.Line(l).params = ",A" + n + "," + std::string(250, 'p');
        if (l % 1000 == 0) {
            sheet.Line(l).texts.symbols[0] = "Txt" + n;
            sheet.Line(l).texts.bodies[0] = "Pump " + n;
            *body += Lines({"Txt" + n + "\tEQU\tX", "TEXT\tTxt" + n + "\t\"\"",
                            "\t\t\t\"Pump " + n + "\"", ""});
        }
        *body += Lines({"PumpCtl(2" + sheet.Line(l).params + ")"});
    }
    return c;
}

TEST(WriteOutputText, BlocksOfAboutOneMegabyteJoinToTheText) {
    std::string body;
    const Compiled app = LargePumps(&body);
    std::vector<std::string> blocks;
    testing::RecordingCompileView view;
    std::string last;
    EXPECT_TRUE(WriteOutputText(
        app, Header(),
        [&blocks](std::string_view block) {
            blocks.emplace_back(block);
            return true;
        },
        &view, &last));
    ASSERT_GE(blocks.size(), 3u);
    std::string joined;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // A call line here is at most a few hundred bytes, so a block handed on right after
        // passing the size stays within a thousand bytes above it.
        if (i + 1 < blocks.size()) {
            // Handed on at the first call line that passes the block size.
            EXPECT_GE(blocks[i].size(), kOutputBlockBytes) << i;
            EXPECT_LT(blocks[i].size(), kOutputBlockBytes + 1000) << i;
        }
        joined += blocks[i];
    }
    EXPECT_EQ(joined, BuildOutputText(app, Header()));
    const std::string sheet = Lines({"", ";;Sheet Pumps", ";;***********"});
    ASSERT_NE(joined.find(sheet), std::string::npos);
    // EXPECT_TRUE with == keeps a mismatch from printing megabytes of text; equality also shows
    // that nothing follows the last call line, as there are no after or end macros.
    EXPECT_TRUE(joined.substr(joined.find(sheet) + sheet.size()) == body);
    EXPECT_EQ(view.progress_value, 12002);
    EXPECT_EQ(last, "Pumps");
}

TEST(WriteOutputText, AFailingSinkStopsTheOutput) {
    std::string body;
    const Compiled app = LargePumps(&body);
    int blocks = 0;
    // A first run with an accepting sink counts the blocks, so the last case can fail on the final
    // block.
    WriteOutputText(app, Header(), [&blocks](std::string_view) {
        ++blocks;
        return true;
    });
    for (int fail_at : {1, 2, blocks}) {
        int calls = 0;
        EXPECT_FALSE(WriteOutputText(app, Header(), [&](std::string_view) {
            // Returns true until call number fail_at, which fails; exactly fail_at calls show the
            // writer stops at the first false.
            return ++calls < fail_at;
        })) << fail_at;
        EXPECT_EQ(calls, fail_at);
    }
    // A small output goes in one block at the end.
    int calls = 0;
    // Output smaller than one block reaches the sink once, at the end, as the whole text; the
    // sink's false still makes the write fail.
    EXPECT_FALSE(WriteOutputText(PumpsExample(), Header(), [&](std::string_view block) {
        EXPECT_EQ(block, BuildOutputText(PumpsExample(), Header()));
        ++calls;
        return false;
    }));
    EXPECT_EQ(calls, 1);
}

TEST(DateTimeFromEpoch, ReadsWholeSecondsAsUtc) {
    struct Case {
        const char* epoch;
        std::optional<std::string> shown;
    };
    // Only plain decimal digits are read; an empty string, a sign, a fraction, a blank before or a
    // character after, a year past four digits and a number too big all give no value.
    const Case cases[] = {
        {"0", "1970-01-01  00:00:00"},
        {"1765584000", "2025-12-13  00:00:00"},
        {"1798761599", "2026-12-31  23:59:59"},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"1.5", std::nullopt},
        {" 1765584000", std::nullopt},
        {"1765584000x", std::nullopt},
        {"253402300800", std::nullopt},  // the year 10000
        {"9999999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto t = DateTimeFromEpoch(c.epoch);
        EXPECT_EQ(t ? std::optional<std::string>(HeaderTimestamp(*t)) : std::nullopt, c.shown)
            << c.epoch;
    }
}

TEST(HeaderTimestamp, FixedFormat) {
    // Every field is zero-padded to two digits, the year to four, with two blanks between date and
    // time.
    EXPECT_EQ(HeaderTimestamp(DateTime{2027, 1, 2, 3, 4, 5}), "2027-01-02  03:04:05");
}

}  // namespace
}  // namespace kv
