/*
 * Checks the byte-per-character text helpers against tables of cases. The tables cover case
 * folding and case-insensitive search, blank trimming, and the Windows-1252 and UTF-8 conversions
 * with their "?" replacements. They also cover the choice between the two encodings for settings
 * values, and integer text. Where a conversion has an inverse, each row is run both ways, so one
 * row fixes the forward and the backward mapping together.
 */
#include "environment/text.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

// Each row checks ToUpper, ToLower and EqualsNoCase at once. The rows cover plain ASCII, the
// accented upper half and the letters that Windows-1252 places among the bytes 0x80 to 0x9F.
TEST(CaseFolding, CoversWindows1252Letters) {
    struct Case {
        std::string lower, upper;
    } cases[] = {
        {"abcxyz", "ABCXYZ"},
        {"\xE0\xE9\xEF\xF1\xF6\xFE", "\xC0\xC9\xCF\xD1\xD6\xDE"},  // à é ï ñ ö þ
        {"\x9A\x9C\x9E\xFF", "\x8A\x8C\x8E\x9F"},                  // š œ ž ÿ
    };
    // Both directions are checked because a letter's upper form must fold back to that same
    // letter, not merely to some lower-case byte.
    for (const auto& c : cases) {
        EXPECT_EQ(ToUpper(c.lower), c.upper);
        EXPECT_EQ(ToLower(c.upper), c.lower);
        EXPECT_TRUE(EqualsNoCase(c.lower, c.upper));
    }
    // Characters without a case partner stay as they are.
    const std::string unchanged = "09 _-[]@\xF7\xD7\xDF\xB5\x80\xA0";  // ÷ × ß µ € nbsp
    EXPECT_EQ(ToUpper(unchanged), unchanged);
    EXPECT_EQ(ToLower(unchanged), unchanged);
}

TEST(CaseFolding, CompareAndFindWithoutRegardToCase) {
    EXPECT_TRUE(EqualsNoCase("KVC-Global", "kvc-GLOBAL"));
    EXPECT_FALSE(EqualsNoCase("abc", "abcd"));
    // Folding pairs a letter only with its own case partner, so "a" and the byte 0xE1 stay
    // unequal.
    EXPECT_FALSE(EqualsNoCase("a", "\xE1"));
    EXPECT_TRUE(StartsWithNoCase("PG5=21265", "pg5="));
    EXPECT_FALSE(StartsWithNoCase("PG", "pg5="));
    EXPECT_TRUE(EndsWithNoCase("plant.XLS", ".xls"));
    EXPECT_FALSE(EndsWithNoCase("xls", ".xls"));

    // Each row gives the first and the last hit. An empty `what` is found at 0 first and at the
    // text's size last, as std::string find and rfind do. Hits may overlap: "aaa" with "AA" gives
    // 0 and 1.
    struct Find {
        std::string s, what;
        std::size_t first, last;
    } cases[] = {
        {"a -CMP b -cmp", " -cmp", 1, 8},
        {"abc", "x", std::string::npos, std::string::npos},
        {"ab", "abc", std::string::npos, std::string::npos},
        {"aaa", "AA", 0, 1},
        {"abc", "", 0, 3},
        {"", "", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindNoCase(c.s, c.what), c.first) << c.s << "|" << c.what;
        EXPECT_EQ(FindLastNoCase(c.s, c.what), c.last) << c.s << "|" << c.what;
    }
    EXPECT_EQ(FindNoCase("abcabc", "ABC", 1), 3u);
    // A start past the end finds nothing, not even the empty text: 4 is beyond size 3, so the
    // result is npos.
    EXPECT_EQ(FindNoCase("abc", "", 4), std::string::npos);
}

TEST(Trim, RemovesBlanksOnly) {
    EXPECT_EQ(Trim("  a b  "), "a b");
    EXPECT_EQ(TrimRight("  a  "), "  a");
    // Only the blank counts as a blank here, so the tabs survive.
    EXPECT_EQ(Trim("\ta\t"), "\ta\t");
    EXPECT_EQ(Trim("   "), "");
    // The in-place form gives the same result on every case.
    for (std::string_view text : {"  a b  ", "\ta\t", "   ", "", "x", " x", "x "}) {
        // TrimInPlace must agree with Trim on every edge: all blanks, empty, and a blank on one
        // side only.
        std::string s(text);
        TrimInPlace(s);
        EXPECT_EQ(s, Trim(text)) << "\"" << text << "\"";
    }
}

TEST(Cp1252, EveryByteSurvivesTheRoundTrip) {
    // All 256 byte values are included, NUL and the unassigned ones too, so the round trip shows
    // that no two bytes share a UTF-8 form.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const std::string utf8 = Cp1252ToUtf8(all);
    EXPECT_EQ(Utf8ToCp1252(utf8), all);
    // The single code point mapping is checked byte by byte as well, apart from the string
    // conversion.
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(CodePointToCp1252(Cp1252ToCodePoint(static_cast<unsigned char>(b))),
                  static_cast<char>(b))
            << b;
    }
}

TEST(Cp1252, ConvertsToUtf8) {
    // The NUL row builds its strings with an explicit length, because a plain literal would end
    // the string before the byte.
    struct Case {
        std::string cp1252, utf8;
    } cases[] = {
        {"abc", "abc"},
        {"\xE9", "\xC3\xA9"},      // é
        {"\x80", "\xE2\x82\xAC"},  // €
        {"\x99", "\xE2\x84\xA2"},  // ™
        {"\x9F", "\xC5\xB8"},      // Ÿ
        {"\x81", "\xC2\x81"},      // unassigned: the C1 control of that number
        {std::string("\0", 1), std::string("\0", 1)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8);
        EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252);
    }
}

// A valid sequence that Windows-1252 cannot hold becomes one "?", however many bytes it has. Each
// byte of an invalid sequence becomes its own "?". After a lead byte without its continuation, the
// next byte is read afresh, which is why the result reads "?(".
TEST(Cp1252, MissingCharactersAndInvalidUtf8BecomeQuestionMarks) {
    struct Case {
        const char* name;
        std::string utf8, cp1252;
    } cases[] = {
        {"CJK", "\xE4\xB8\xAD", "?"},
        {"four-byte character", "a\xF0\x9F\x98\x80z", "a?z"},
        {"U+0080 has no byte of its own", "\xC2\x80", "?"},
        {"truncated sequence", "\xC3", "?"},
        {"missing continuation", "\xC3(", "?("},
        {"Latin-1 bytes given as UTF-8", "\xE9t\xE9", "?t?"},
        {"stray continuation", "\x80\xBF", "??"},
        {"overlong form", "\xC0\xAF", "??"},
        {"overlong three bytes", "\xE0\x80\xAF", "???"},
        {"surrogate", "\xED\xA0\x80", "???"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"F5..FF never lead", "\xF8\x88\x80\x80\x80", "?????"},
        {"FE FF", "\xFE\xFF", "??"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252) << c.name;
}

TEST(Utf8, ValidityFollowsTheSequenceRules) {
    // The invalid forms are the ones Utf8ToCp1252 turns into "?" above.
    for (std::string valid : {"", "plain", "pl\xC3\xA4nt\xE2\x82\xAC", "\xD0\x94\xE4\xB8\xAD",
                              "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"}) {
        EXPECT_TRUE(IsValidUtf8(valid)) << valid;
    }
    // These invalid forms mirror the "?" rows above. "ok" followed by a cut sequence shows that an
    // incomplete tail makes the whole text invalid.
    for (std::string invalid : {"\xC3", "\xC3(", "\xE9t\xE9", "\x80", "\xC0\xAF", "\xE0\x80\xAF",
                                "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFE", "ok\xE2\x82"}) {
        EXPECT_FALSE(IsValidUtf8(invalid)) << invalid;
    }
}

// The choice is made once for the whole text. In the last row the first two bytes form a valid
// sequence but the third does not, so all three are taken as Windows-1252, and each becomes a
// two-byte sequence.
TEST(Cp1252OrUtf8, ReadsUtf8WhereTheBytesAreUtf8) {
    struct Case {
        const char* name;
        std::string bytes, utf8;
    } cases[] = {
        {"plain ASCII", "w 1.xls", "w 1.xls"},
        {"Windows-1252", "pl\xE4nt\x80 1.xls", "pl\xC3\xA4nt\xE2\x82\xAC 1.xls"},
        {"UTF-8", "pl\xC3\xA4nt\xE2\x82\xAC 1.xls", "pl\xC3\xA4nt\xE2\x82\xAC 1.xls"},
        {"UTF-8 Windows-1252 lacks", "\xD0\x94\\\xE4\xB8\xAD.xls", "\xD0\x94\\\xE4\xB8\xAD.xls"},
        {"not valid UTF-8 throughout", "\xC3\xA4\xE4", "\xC3\x83\xC2\xA4\xC3\xA4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cp1252OrUtf8ToUtf8(c.bytes), c.utf8) << c.name;
}

TEST(Cp1252OrUtf8, WritesWindows1252WhereItReadsBack) {
    struct Case {
        const char* name;
        std::string utf8, bytes;
    } cases[] = {
        {"plain ASCII", "w 1.xls", "w 1.xls"},
        {"Windows-1252 can hold it", "pl\xC3\xA4nt\xE2\x82\xAC 1.xls", "pl\xE4nt\x80 1.xls"},
        {"Cyrillic", "\xD0\x94\xD0\xB0\\w.xls", "\xD0\x94\xD0\xB0\\w.xls"},
        {"CJK beside a Windows-1252 letter", "\xC3\xA4\xE4\xB8\xAD", "\xC3\xA4\xE4\xB8\xAD"},
        // "Ã¤" as Windows-1252 bytes (C3 A4) would read back as UTF-8 "ä".
        {"Windows-1252 that reads as UTF-8", "\xC3\x83\xC2\xA4", "\xC3\x83\xC2\xA4"},
    };
    // Each row is also read back, so writing and reading are checked as inverses. In the CJK row
    // one character has no byte, so the whole text stays UTF-8; the encoding is never mixed
    // character by character.
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToCp1252OrUtf8(c.utf8), c.bytes) << c.name;
        EXPECT_EQ(Cp1252OrUtf8ToUtf8(c.bytes), c.utf8) << c.name;
    }
}

TEST(IntText, WritesIntegers) {
    EXPECT_EQ(IntText(0), "0");
    EXPECT_EQ(IntText(-12), "-12");
    // The largest 32-bit value prints as plain digits, without grouping.
    EXPECT_EQ(IntText(2147483647), "2147483647");
}

}  // namespace
}  // namespace kv
