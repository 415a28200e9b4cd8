/*
 * Splits, joins and compares program paths that may use either "\" or "/", and converts them
 * between UTF-8, Windows-1252 text and std::filesystem paths. PathPrefixLength walks both strings
 * one character at a time through PathCharAt, which evens out separators and, on request, letter
 * case, so a matching character may take a different number of bytes in each string.
 */
#include "environment/paths.h"

#include <string>

#include "environment/text.h"

namespace kv {

// Trims the caller's string first, so the caller keeps the trimmed path while the returned copy
// carries the separator; an empty path gives just the separator.
std::string AddBackslash(std::string& path) {
    path = TrimRight(path);
    if (!path.empty() && IsSeparator(path.back()))
        return path;
    return path + kNativeSeparator;
}

std::string TrimAtNul(std::string_view text) {
    std::size_t p = text.find('\0');
    return std::string(p == std::string_view::npos ? text : text.substr(0, p));
}

std::size_t LastSeparator(std::string_view path) {
    return path.find_last_of("/\\");
}

std::string DirectoryOf(std::string_view path) {
    std::size_t p = LastSeparator(path);
    // A separator at position 0, as in "/plant.kvcf", gives an empty folder.
    return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p));
}

std::string FileNameOf(std::string_view path) {
    std::size_t p = LastSeparator(path);
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

namespace {

// One character of a path for comparison: a valid UTF-8 sequence as its code
// point, any other byte as itself (above the Unicode range, so never equal to a
// code point); separators all as "/"; folded to upper case on request.
char32_t PathCharAt(std::string_view s, std::size_t& i, bool case_sensitive) {
    char32_t cp = 0;
    const std::size_t len = Utf8SequenceAt(s, i, cp);
    if (len == 0) {
        // Bytes that are not valid UTF-8 map above U+10FFFF and advance one byte, so a lone "\xC3"
        // matches only the same lone byte.
        cp = 0x110000 + static_cast<unsigned char>(s[i]);
        ++i;
        return cp;
    }
    i += len;
    if (cp == '\\')
        return '/';
    if (case_sensitive)
        return cp;
    const char c = CodePointToCp1252(cp);
    // A "?" that did not come from "?" is taken as a character with no Windows-1252 form, so the
    // code point is compared unfolded; Cyrillic letters thus never match their other case.
    if (c == '?' && cp != '?')
        return cp;
    return Cp1252ToCodePoint(static_cast<unsigned char>(ToUpperChar(c)));
}

}  // namespace

std::size_t PathPrefixLength(std::string_view path, std::string_view prefix, bool case_sensitive) {
    std::size_t i = 0, k = 0;
    // i and k advance by their own sequence lengths, so the result counts bytes of path. An empty
    // prefix gives 0; a path that ends before the prefix gives npos.
    while (k < prefix.size()) {
        if (i >= path.size() ||
            PathCharAt(path, i, case_sensitive) != PathCharAt(prefix, k, case_sensitive)) {
            return std::string_view::npos;
        }
    }
    return i;
}

std::string PathToText(std::string_view path) {
    return Utf8ToCp1252(path);
}
std::string TextToPath(std::string_view text) {
    return Cp1252ToUtf8(text);
}

SystemPath ToSystemPath(std::string_view path) {
    const std::string native = NativePath(path);
    // The bytes go in as char8_t, which std::filesystem reads as UTF-8.
    return SystemPath(std::u8string(native.begin(), native.end()));
}

std::string FromSystemPath(const SystemPath& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

}  // namespace kv
