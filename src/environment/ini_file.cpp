/*
 * Reads and edits INI text while keeping every untouched line byte for byte. Parse splits the
 * input into Line records holding the raw bytes, the line end and a parsed kind, name and value.
 * Readers scan lines_ by index through FindSection, SectionEnd and FindKey, and writers edit or
 * insert raw lines and parse them again. Serialize joins raw bytes and line ends behind the
 * byte-order mark when utf8_ is set, and Save hands that text to WriteFileAtomically. The free
 * functions load a fresh IniFile per call; WriteIniString saves only when the text changed or the
 * file is new.
 */
#include "environment/ini_file.h"

#include <cerrno>

#include "environment/atomic_file.h"
#include "environment/paths.h"
#include "environment/text.h"

namespace kv {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The blanks that the profile functions skip around names and values (0x1A is the
// old end-of-file mark that some editors leave).
bool IsIniSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\x1A';
}

// Returns a view into s, so s must outlive it; for example " a\t" gives "a", and an all-blank
// input gives an empty view.
std::string_view TrimIni(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsIniSpace(s[b]))
        ++b;
    while (e > b && IsIniSpace(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// The value part of a key line as the file holds it, blanks trimmed. In a UTF-8
// file this keeps what the parsed Windows-1252 value cannot hold; the "=" is the
// same first one in both forms.
std::string_view RawValue(std::string_view line) {
    return TrimIni(line.substr(line.find('=') + 1));
}

bool HasLineBreakOrNul(std::string_view s) {
    // The explicit length 3 puts the NUL into the set; a view built from the literal alone would
    // end before it.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

// ---- parsing -------------------------------------------------------------------

void IniFile::Parse(std::string_view bytes) {
    lines_.clear();
    // An input shorter than the mark compares unequal, so empty input reads as Windows-1252.
    utf8_ = bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom;
    if (utf8_)
        bytes.remove_prefix(kUtf8Bom.size());
    // Lines end at LF (a CR before it belongs to the line end). Only where no LF
    // follows does a lone CR end a line, so files with CR line ends read too
    // while a stray CR inside a line stays part of it, as the platform reads them.
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t p = bytes.find('\n', start);
        // The LF search covers the whole rest of the input, so one LF anywhere later makes every
        // earlier CR part of a line; in "[S]\rK=V\r" there is none, and each CR ends a line.
        if (p == std::string_view::npos)
            p = bytes.find('\r', start);
        if (p == std::string_view::npos) {
            // The last line without a break keeps an empty ending, so Serialize adds none after it
            // unless Insert later gives it CR LF.
            lines_.push_back({std::string(bytes.substr(start)), "", {}});
            break;
        }
        std::size_t end = p;
        // A CR-only line end is written back as CR LF: beside the CR LF of lines
        // added, a lone CR would no longer end a line and the next read would
        // join it to the next one.
        std::string ending = bytes[p] == '\n' ? "\n" : "\r\n";
        // For "K=V\r\n" the raw text is "K=V" and the ending is CR LF, so the CR is not read as
        // part of the value.
        if (bytes[p] == '\n' && p > start && bytes[p - 1] == '\r') {
            end = p - 1;
            ending = "\r\n";
        }
        lines_.push_back({std::string(bytes.substr(start, end - start)), ending, {}});
        start = p + 1;
    }
    // Lines are parsed only after splitting, once utf8_ is set for the whole input, since
    // ParseLine decodes by it.
    for (Line& line : lines_)
        line.parsed = ParseLine(line.raw);
}

bool IniFile::Load(const std::string& path) {
    std::string bytes;
    if (!ReadWholeFile(NativePath(path), bytes, kMaxIniFileBytes)) {
        // Emptying on failure drops whatever an earlier Load or Parse left, including the UTF-8
        // flag.
        Parse({});
        return false;
    }
    Parse(bytes);
    return true;
}

IniFile::Parsed IniFile::ParseLine(const std::string& raw) const {
    Parsed parsed;
    // Names and values are matched and returned as Windows-1252 even in a UTF-8 file; raw keeps
    // the file's bytes.
    const std::string decoded = utf8_ ? Utf8ToCp1252(raw) : std::string();
    std::string_view text = TrimIni(utf8_ ? std::string_view(decoded) : std::string_view(raw));
    if (text.empty())
        return parsed;
    if (text.front() == ';') {
        parsed.kind = Parsed::kComment;
        return parsed;
    }
    if (text.front() == '[') {
        // The last "]" closes the name, so "[S] ; old" gives section "S". A "[" line with no "]"
        // falls through and is read as a key or text line.
        std::size_t close = text.rfind(']');
        if (close != std::string_view::npos) {
            parsed.kind = Parsed::kSection;
            parsed.name = std::string(TrimIni(text.substr(1, close - 1)));
            return parsed;
        }
    }
    std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
        // A line without "=" keeps its whole trimmed text as name, so FindKey can find it and Set
        // can turn it into a key.
        parsed.kind = Parsed::kText;
        parsed.name = std::string(text);
        return parsed;
    }
    parsed.kind = Parsed::kKey;
    parsed.name = std::string(TrimIni(text.substr(0, eq)));
    parsed.value = std::string(TrimIni(text.substr(eq + 1)));
    return parsed;
}

std::size_t IniFile::FindSection(std::string_view section) const {
    std::string_view wanted = TrimIni(section);
    // An empty or all-blank name never matches, not even a "[]" header.
    if (wanted.empty())
        return std::string::npos;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Parsed& p = lines_[i].parsed;
        // Returns the first match, so a later section of the same name is never reached.
        if (p.kind == Parsed::kSection && EqualsNoCase(p.name, wanted))
            return i;
    }
    return std::string::npos;
}

std::size_t IniFile::SectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    // Blank, comment and text lines after a header belong to it until the next header or the end
    // of the file.
    while (i < lines_.size() && lines_[i].parsed.kind != Parsed::kSection)
        ++i;
    return i;
}

std::size_t IniFile::FindKey(std::size_t header, std::string_view key) const {
    std::string_view wanted = TrimIni(key);
    std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const Parsed& p = lines_[i].parsed;
        // Bare text lines match too, so Set and Remove act on them; Value turns such a match into
        // nullopt.
        if ((p.kind == Parsed::kKey || p.kind == Parsed::kText) && EqualsNoCase(p.name, wanted)) {
            return i;
        }
    }
    return std::string::npos;
}

// ---- reading -------------------------------------------------------------------

std::optional<std::string> IniFile::Value(const std::string& section,
                                          const std::string& key) const {
    std::size_t header = FindSection(section);
    if (header == std::string::npos)
        return std::nullopt;
    std::size_t line = FindKey(header, key);
    if (line == std::string::npos)
        return std::nullopt;
    const Parsed& p = lines_[line].parsed;
    if (p.kind != Parsed::kKey)
        return std::nullopt;
    return p.value;
}

namespace {

// Surrounding quotes removed; the caller's buffer ends at the first NUL.
std::string Unquoted(std::string v) {
    // Both ends must hold the same quote and the value must be at least two long; a lone double
    // quote stays as it is.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    return TrimAtNul(v);
}

}  // namespace

std::string IniFile::Get(const std::string& section, const std::string& key) const {
    std::optional<std::string> value = Value(section, key);
    if (!value)
        return {};
    // Quotes come off before the 255 cut, so a quoted 300-character value still yields 255 inner
    // characters.
    std::string v = Unquoted(std::move(*value));
    if (v.size() > kIniValueMax)
        v.resize(kIniValueMax);
    return v;
}

std::optional<std::string> IniFile::Bytes(const std::string& section,
                                          const std::string& key) const {
    std::size_t header = FindSection(section);
    if (header == std::string::npos)
        return std::nullopt;
    std::size_t line = FindKey(header, key);
    if (line == std::string::npos || lines_[line].parsed.kind != Parsed::kKey)
        return std::nullopt;
    // Reads the raw line rather than the parsed value, so a UTF-8 file gives its UTF-8 bytes.
    return Unquoted(std::string(RawValue(lines_[line].raw)));
}

bool IniFile::HasSection(const std::string& section) const {
    return FindSection(section) != std::string::npos;
}

bool IniFile::Has(const std::string& section, const std::string& key) const {
    return Value(section, key).has_value();
}

std::vector<std::string> IniFile::Keys(const std::string& section) const {
    std::vector<std::string> keys;
    std::size_t header = FindSection(section);
    if (header == std::string::npos)
        return keys;
    std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const Parsed& p = lines_[i].parsed;
        if (p.kind == Parsed::kKey)
            keys.push_back(p.name);
    }
    return keys;
}

std::vector<std::string> IniFile::Sections() const {
    std::vector<std::string> names;
    for (const Line& line : lines_) {
        const Parsed& p = line.parsed;
        if (p.kind == Parsed::kSection)
            names.push_back(p.name);
    }
    return names;
}

std::string IniFile::Section(const std::string& section) const {
    std::size_t header = FindSection(section);
    if (header == std::string::npos)
        return {};
    std::size_t end = SectionEnd(header);
    std::string joined;
    // Size of the section in the platform's buffer form: each line NUL-terminated.
    std::size_t buffer_length = 0;
    // Example: lines "A=1" and "B=2" bring buffer_length to 4 and then 8, and join as
    // "A=1\r\nB=2".
    for (std::size_t i = header + 1; i < end; ++i) {
        const Parsed& p = lines_[i].parsed;
        std::string line;
        if (p.kind == Parsed::kKey) {
            line = p.name + "=" + p.value;
        } else if (p.kind == Parsed::kText) {
            line = p.name;
        } else {
            continue;
        }
        buffer_length += line.size() + 1;
        // A single 32763-character line needs 32764 and fits; one of 32764 characters needs 32765,
        // and the section reads as empty.
        if (buffer_length >= kIniSectionLimit)
            return {};
        // buffer_length exceeds this line's share only once an earlier line has been counted, so
        // CR LF goes between lines and never in front of the first.
        if (buffer_length > line.size() + 1)
            joined += "\r\n";
        joined += line;
    }
    // No key or text line was found, for example in a section of blanks and comments only.
    if (buffer_length == 0)
        return {};
    std::string out;
    out.reserve(joined.size());
    // Tildes go after the size check, so a line that is only "~" still counts toward the limit yet
    // leaves an empty result.
    for (char c : joined) {
        if (c != '~')
            out.push_back(c);
    }
    return out;
}

// ---- changing ------------------------------------------------------------------

std::string IniFile::Encode(std::string_view text) const {
    // Turns Windows-1252 text into the file's encoding, so all raw lines stay in one encoding.
    return utf8_ ? Cp1252ToUtf8(text) : std::string(text);
}

void IniFile::Insert(std::size_t at, std::string raw) {
    // A last line read without a break would otherwise run into the inserted one; "[A]\r\nx=1"
    // plus a new section becomes "[A]\r\nx=1\r\n[B]...".
    if (at > 0 && lines_[at - 1].ending.empty())
        lines_[at - 1].ending = "\r\n";
    Parsed parsed = ParseLine(raw);
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                  Line{std::move(raw), "\r\n", std::move(parsed)});
}

bool IniFile::Set(const std::string& section, const std::string& key, const std::string& value) {
    return Store(section, key, value, true);
}

bool IniFile::SetBytes(const std::string& section, const std::string& key,
                       const std::string& bytes) {
    return Store(section, key, bytes, false);
}

bool IniFile::Store(const std::string& section, const std::string& key, const std::string& value,
                    bool encode_value) {
    std::string_view sec = TrimIni(section);
    std::string_view k = TrimIni(key);
    // The untrimmed strings are checked, because a line break could sit in the blanks that
    // trimming drops.
    if (sec.empty() || k.empty() || HasLineBreakOrNul(section) || HasLineBreakOrNul(key) ||
        HasLineBreakOrNul(value)) {
        return false;
    }
    // k is non-empty here, so front() is valid; a key like any of these would read back as another
    // kind of line.
    if (k.find('=') != std::string_view::npos || k.front() == '[' || k.front() == ';')
        return false;
    std::string_view v = value;
    // Only leading blanks go, so "  v " is stored as "v ".
    while (!v.empty() && IsIniSpace(v.front()))
        v.remove_prefix(1);
    const std::string stored = encode_value ? Encode(v) : std::string(v);

    std::size_t header = FindSection(sec);
    // A missing section is appended at the end of the file together with its key, both lines
    // ending in CR LF.
    if (header == std::string::npos) {
        Insert(lines_.size(), Encode("[" + std::string(sec) + "]"));
        Insert(lines_.size(), Encode(std::string(k) + "=") + stored);
        return true;
    }
    std::size_t line = FindKey(header, k);
    if (line != std::string::npos) {
        const Parsed& p = lines_[line].parsed;
        // Set compares the decoded value and SetBytes the raw bytes. Either way an equal value
        // leaves the line and its spacing untouched, so "K = v " survives setting v.
        if (p.kind == Parsed::kKey &&
            (encode_value ? p.value == v : RawValue(lines_[line].raw) == stored)) {
            return true;  // unchanged
        }
        // The key keeps the file's spelling of its name, so setting "X" over "x = 1" writes "x=5";
        // the blanks around "=" are not kept.
        lines_[line].raw = Encode(p.name + "=") + stored;
        lines_[line].parsed = ParseLine(lines_[line].raw);
        return true;
    }
    // After the section's last line that is not blank, so that blank lines
    // separating it from the next section stay where they are.
    std::size_t at = header + 1;
    std::size_t end = SectionEnd(header);
    // Example: in "[A]", "x=1", "", "[B]" the last non-blank line of A is index 1, so the key goes
    // in at 2, before the blank line.
    for (std::size_t i = header + 1; i < end; ++i) {
        if (lines_[i].parsed.kind != Parsed::kBlank)
            at = i + 1;
    }
    Insert(at, Encode(std::string(k) + "=") + stored);
    return true;
}

void IniFile::EmptySection(const std::string& section) {
    std::size_t header = FindSection(section);
    if (header == std::string::npos)
        return;
    std::size_t end = SectionEnd(header);
    // Starting at the header makes the erase range empty when the section holds only blank lines.
    std::size_t last = header;
    for (std::size_t i = header + 1; i < end; ++i) {
        if (lines_[i].parsed.kind != Parsed::kBlank)
            last = i;
    }
    // Keeps the header and the blank lines after the section's last non-blank line.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header + 1),
                 lines_.begin() + static_cast<std::ptrdiff_t>(last + 1));
}

bool IniFile::Remove(const std::string& section, const std::string& key) {
    std::size_t header = FindSection(section);
    if (header == std::string::npos)
        return false;
    std::size_t line = FindKey(header, key);
    // FindKey also matches a bare text line, so such a line is removed too; only the first
    // matching line goes.
    if (line == std::string::npos)
        return false;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(line));
    return true;
}

std::string IniFile::Serialize() const {
    std::string out;
    // The mark is written back only when Parse found one.
    if (utf8_)
        out += kUtf8Bom;
    for (const Line& line : lines_) {
        out += line.raw;
        out += line.ending;
    }
    return out;
}

bool IniFile::Save(const std::string& path, std::string* error, FileSystemOps& ops) const {
    return WriteFileAtomically(NativePath(path), Serialize(), error, ops);
}

// ---- one call per value --------------------------------------------------------

namespace {

// Loads a file for a change. A missing file starts empty (writing creates it);
// one that exists but cannot be read is a failure.
bool LoadForChange(const std::string& path, IniFile& ini, bool& existed) {
    // A path that is neither a file nor a folder counts as an empty file to create; a folder, or a
    // file that is unreadable or too large, fails.
    existed = ini.Load(path);
    if (existed)
        return true;
    return !FileExists(path) && !DirectoryExists(path);
}

}  // namespace

std::string ReadIniString(const std::string& file, const std::string& section,
                          const std::string& key) {
    IniFile ini;
    if (!ini.Load(file))
        return {};
    return ini.Get(section, key);
}

bool WriteIniString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value) {
    IniFile ini;
    bool existed = false;
    if (!LoadForChange(file, ini, existed))
        return false;
    const std::string before = ini.Serialize();
    if (!ini.Set(section, key, value))
        return false;
    // An existing file whose text Set left equal is not rewritten; a new file is always written.
    if (existed && ini.Serialize() == before)
        return true;
    return ini.Save(file);
}

std::string ReadIniSection(const std::string& file, const std::string& section) {
    IniFile ini;
    if (!ini.Load(file))
        return {};
    return ini.Section(section);
}

}  // namespace kv
