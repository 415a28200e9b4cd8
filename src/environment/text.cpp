/*
 * Single-byte text helpers built around Windows-1252. They cover trimming of spaces, case mapping
 * and case-insensitive search, and conversion between Windows-1252 and UTF-8. Every conversion
 * goes through code points: Cp1252ToCodePoint and CodePointToCp1252 work on one byte, while
 * AppendUtf8 and Utf8SequenceAt work on one UTF-8 sequence. On top of these sit UTF-8 validation,
 * a choice of encoding that survives a round trip, and line-break normalisation.
 */
#include "environment/text.h"

#include <array>

namespace kv {
namespace {

// Unicode code points of Windows-1252 bytes 0x80..0x9F; 0 marks an unassigned byte
// (mapped to the C1 control of the same number, as Windows does).
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

// Only the space character is trimmed; tabs and other white space stay.
std::string TrimRight(std::string_view s) {
    std::size_t e = s.size();
    while (e > 0 && s[e - 1] == ' ')
        --e;
    return std::string(s.substr(0, e));
}

std::string Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ')
        ++b;
    while (e > b && s[e - 1] == ' ')
        --e;
    return std::string(s.substr(b, e - b));
}

// Trimming the right end first leaves less to shift when the leading spaces are erased.
void TrimInPlace(std::string& s) {
    std::size_t e = s.size();
    while (e > 0 && s[e - 1] == ' ')
        --e;
    s.resize(e);
    std::size_t b = 0;
    while (b < s.size() && s[b] == ' ')
        ++b;
    s.erase(0, b);
}

// Case mapping is one Windows-1252 byte at a time; for example 0xE9 - 32 gives 0xC9, and bytes
// with no partner come back unchanged.
char ToUpperChar(char ch) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z')
        return static_cast<char>(c - 32);
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<char>(c - 32);
    if (c == 0x9A)
        return static_cast<char>(0x8A);  // š
    if (c == 0x9C)
        return static_cast<char>(0x8C);  // œ
    if (c == 0x9E)
        return static_cast<char>(0x8E);  // ž
    if (c == 0xFF)
        return static_cast<char>(0x9F);  // ÿ
    return ch;
}

// This is the exact inverse of ToUpperChar's mappings, for example 0xC9 + 32 gives 0xE9.
char ToLowerChar(char ch) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'A' && c <= 'Z')
        return static_cast<char>(c + 32);
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<char>(c + 32);
    if (c == 0x8A)
        return static_cast<char>(0x9A);
    if (c == 0x8C)
        return static_cast<char>(0x9C);
    if (c == 0x8E)
        return static_cast<char>(0x9E);
    if (c == 0x9F)
        return static_cast<char>(0xFF);
    return ch;
}

std::string ToUpper(std::string_view s) {
    std::string out(s);
    ToUpperInPlace(out);
    return out;
}

std::string ToLower(std::string_view s) {
    std::string out(s);
    ToLowerInPlace(out);
    return out;
}

void ToUpperInPlace(std::string& s) {
    for (char& c : s)
        c = ToUpperChar(c);
}

void ToLowerInPlace(std::string& s) {
    for (char& c : s)
        c = ToLowerChar(c);
}

// Both sides are folded to upper case byte by byte, so strings of different length never match.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ToUpperChar(a[i]) != ToUpperChar(b[i]))
            return false;
    }
    return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

// An empty search text is found at from when from is within the string, otherwise at npos.
std::size_t FindNoCase(std::string_view s, std::string_view what, std::size_t from) {
    if (what.empty())
        return from <= s.size() ? from : std::string::npos;
    if (what.size() > s.size())
        return std::string::npos;
    for (std::size_t i = from; i + what.size() <= s.size(); ++i) {
        if (EqualsNoCase(s.substr(i, what.size()), what))
            return i;
    }
    return std::string::npos;
}

std::size_t FindLastNoCase(std::string_view s, std::string_view what) {
    if (what.size() > s.size())
        return std::string::npos;
    // The search starts at the last position where what still fits and moves down to 0; an empty
    // what is found at s.size().
    for (std::size_t i = s.size() - what.size() + 1; i-- > 0;) {
        if (EqualsNoCase(s.substr(i, what.size()), what))
            return i;
    }
    return std::string::npos;
}

// A zero entry in the table yields the byte's own value, so every byte maps to some code point.
char32_t Cp1252ToCodePoint(unsigned char c) {
    if (c >= 0x80 && c <= 0x9F) {
        char32_t cp = kHigh[c - 0x80];
        return cp ? cp : c;
    }
    return c;
}

// ASCII and 0xA0..0xFF map to the same byte; other code points are looked up in the table, and
// anything not found becomes '?'.
char CodePointToCp1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<char>(cp);
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == cp)
            return static_cast<char>(0x80 + i);
    }
    // This lets a code point produced from an unassigned byte turn back into that byte, so the
    // round trip with Cp1252ToCodePoint holds.
    if (cp >= 0x80 && cp <= 0x9F && kHigh[cp - 0x80] == 0)
        return static_cast<char>(cp);
    return '?';
}

// Encodes one code point as 1 to 4 bytes; for example U+00E9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80
// | 0x29).
void AppendUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string Cp1252ToUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 4);
    for (char ch : s)
        AppendUtf8(Cp1252ToCodePoint(static_cast<unsigned char>(ch)), out);
    return out;
}

std::string Utf8ToCp1252(std::string_view s) {
    std::string out;
    Utf8ToCp1252Into(s, out);
    return out;
}

void Utf8ToCp1252Into(std::string_view s, std::string& out) {
    out.clear();
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            // A run of ASCII at once: most text is nothing else.
            std::size_t j = i + 1;
            while (j < s.size() && static_cast<unsigned char>(s[j]) < 0x80)
                ++j;
            out.append(s.data() + i, j - i);
            i = j;
            continue;
        }
        // Lead bytes: C2..DF two bytes, E0..EF three, F0..F4 four; the rest never
        // start a character.
        int len = (c >= 0xF0 && c <= 0xF4)   ? 4
                  : (c >= 0xE0 && c <= 0xEF) ? 3
                  : (c >= 0xC2 && c <= 0xDF) ? 2
                                             : 0;
        // A lead byte of 0xC0, 0xC1 or 0xF5..0xFF, and a sequence cut short by the end of the
        // text, are both rejected here.
        if (len == 0 || i + len > s.size()) {
            out.push_back('?');
            ++i;
            continue;
        }
        char32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Two-byte sequences cannot be overlong, because lead bytes C0 and C1 were already
        // excluded.
        if (!ok || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back('?');
            ++i;
            continue;
        }
        out.push_back(CodePointToCp1252(cp));
        i += len;
    }
}

// Returns the length of the valid sequence at i and stores its code point, or returns 0 and leaves
// cp untouched when the sequence is invalid or i is past the end.
std::size_t Utf8SequenceAt(std::string_view s, std::size_t i, char32_t& cp) {
    if (i >= s.size())
        return 0;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    const std::size_t len = (c >= 0xF0 && c <= 0xF4)   ? 4
                            : (c >= 0xE0 && c <= 0xEF) ? 3
                            : (c >= 0xC2 && c <= 0xDF) ? 2
                                                       : 0;
    // The subtraction cannot underflow, because i < s.size() was checked above.
    if (len == 0 || s.size() - i < len)
        return 0;
    char32_t value = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 3 && value < 0x800) || (len == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
        (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    cp = value;
    return len;
}

// Empty text counts as valid.
bool IsValidUtf8(std::string_view s) {
    char32_t cp = 0;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = Utf8SequenceAt(s, i, cp);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

namespace {

bool IsAscii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

}  // namespace

// Bytes that are not plain ASCII but form valid UTF-8 are kept as UTF-8; anything else is read as
// Windows-1252, which leaves ASCII unchanged.
std::string Cp1252OrUtf8ToUtf8(std::string_view bytes) {
    if (!IsAscii(bytes) && IsValidUtf8(bytes))
        return std::string(bytes);
    return Cp1252ToUtf8(bytes);
}

// The Windows-1252 form is used only if reading it back gives the same text. For example "é"
// becomes the single byte 0xE9, while "日" would become "?" and so stays UTF-8. The check also
// rejects Windows-1252 bytes that would themselves read as valid UTF-8.
std::string Utf8ToCp1252OrUtf8(std::string_view utf8) {
    std::string text = Utf8ToCp1252(utf8);
    if (Cp1252OrUtf8ToUtf8(text) == utf8)
        return text;
    return std::string(utf8);
}

std::string IntText(long long v) {
    return std::to_string(v);
}

// Every CR becomes LF, and an LF right after a CR is dropped; for example "a\r\nb\rc\n" gives
// "a\nb\nc\n". Passing after_cr as true drops a leading LF, so text split after a CR converts the
// same as the whole.
std::string LfLineBreaks(std::string_view text, bool after_cr) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n' && after_cr) {
            after_cr = false;
            continue;
        }
        after_cr = c == '\r';
        out.push_back(after_cr ? '\n' : c);
    }
    return out;
}

}  // namespace kv
