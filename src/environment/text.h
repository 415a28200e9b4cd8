#pragma once

#include <string>
#include <string_view>

namespace kv {

// Texts are Windows-1252 bytes, one byte per character. Blank means " " only.
std::string Trim(std::string_view s);
std::string TrimRight(std::string_view s);
// Trim on a buffer that is kept (no new string).
void TrimInPlace(std::string& s);

// Case folding of Windows-1252 letters (ASCII and the accented Latin-1 range).
char ToUpperChar(char c);
char ToLowerChar(char c);
std::string ToUpper(std::string_view s);
std::string ToLower(std::string_view s);
void ToUpperInPlace(std::string& s);
void ToLowerInPlace(std::string& s);

bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);
bool EndsWithNoCase(std::string_view s, std::string_view suffix);
// Position of the first (or last) case-insensitive occurrence at or after `from`,
// or std::string::npos.
std::size_t FindNoCase(std::string_view s, std::string_view what, std::size_t from = 0);
std::size_t FindLastNoCase(std::string_view s, std::string_view what);

// Windows-1252 <-> UTF-8. Characters that Windows-1252 lacks become "?"; invalid
// UTF-8 bytes become "?" too.
std::string Cp1252ToUtf8(std::string_view s);
// Appends the UTF-8 form of one code point.
void AppendUtf8(char32_t cp, std::string& out);
std::string Utf8ToCp1252(std::string_view s);
// The same into `out`, reusing its storage.
void Utf8ToCp1252Into(std::string_view s, std::string& out);
// One Unicode code point to Windows-1252 ("?" when it has none).
char CodePointToCp1252(char32_t cp);
char32_t Cp1252ToCodePoint(unsigned char c);

// The code point of the UTF-8 sequence starting at s[i] into `cp`, and the
// sequence's length; 0 when no valid sequence starts there.
std::size_t Utf8SequenceAt(std::string_view s, std::size_t i, char32_t& cp);
// Every byte belongs to a valid UTF-8 sequence (plain ASCII included).
bool IsValidUtf8(std::string_view s);

// Values of files that either encoding may have written (a settings file saved
// by a UTF-8 editor): bytes that are valid UTF-8 and not plain ASCII are UTF-8,
// anything else is Windows-1252. The result is UTF-8.
std::string Cp1252OrUtf8ToUtf8(std::string_view bytes);
// UTF-8 to the bytes that Cp1252OrUtf8ToUtf8 reads back to it: Windows-1252
// when that holds every character and does not read as UTF-8, else the UTF-8
// unchanged (a name Windows-1252 cannot hold is kept, never turned into "?").
std::string Utf8ToCp1252OrUtf8(std::string_view utf8);

// Integer text as the platform writes it ("-12").
std::string IntText(long long v);

// The text with each CR LF and each lone CR as one LF: the platform's line
// breaks as a terminal or a Qt widget takes them. `after_cr`: the text goes on
// from one that ended in CR, so an LF at its start is that break's end.
std::string LfLineBreaks(std::string_view text, bool after_cr = false);

}  // namespace kv
