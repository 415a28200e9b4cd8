#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "environment/atomic_file.h"

namespace kv {

// INI files as the Windows profile functions read and write them.
//
// Files are Windows-1252 bytes (a UTF-8 byte-order mark is honoured); lines end
// in LF or CR LF (CR alone in files without LF). Lines added and lines that
// ended in CR alone are written with CR LF. A
// section starts with a line "[name]"; its lines are key=value. Section and key
// names compare without regard to case, and the first occurrence wins. Blanks and
// tabs around keys and values are ignored; a line starting with ";" is a comment.
// Writing keeps every other line of the file as it was and replaces the file
// atomically.
//
// `file` is a native path; "\" separators are accepted (see NativePath).

// Usable characters of a value read with ReadIniString (the 256-character buffer
// less its NUL).
inline constexpr std::size_t kIniValueMax = 255;
// Buffer of ReadIniSection: a section whose NUL-separated form does not fit below
// kIniSectionLimit characters reads as empty.
inline constexpr std::size_t kIniSectionBuffer = 32767;
inline constexpr std::size_t kIniSectionLimit = 32765;
// Largest INI file read (settings file, KVConfig.ini, registry store); real ones
// hold a few kilobytes. A larger file reads as one that cannot be read.
inline constexpr std::size_t kMaxIniFileBytes = std::size_t{16} << 20;

// A key's value with the reading rules: surrounding quotes (" or ') removed, at
// most 255 characters; empty when the file, section or key is missing.
std::string ReadIniString(const std::string& file, const std::string& section,
                          const std::string& key);
// Sets a key (adding the section and key when missing). Leading blanks of the value
// are not kept. False when the file cannot be read or written, or a name or the
// value holds a line break or NUL (it would change the file's structure).
bool WriteIniString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value);
// The section's lines (key=value, or the bare text of a line without "=") joined
// with CR LF, every "~" removed; empty lines and comments are left out. Empty for
// a missing or empty section and for one too long for the 32767-character buffer.
std::string ReadIniSection(const std::string& file, const std::string& section);

// One INI file in memory, for callers that read many keys: parse once, query
// often, change and save.
class IniFile {
  public:
    // Reads the file; false (and an empty file in memory) when it cannot be read
    // or is larger than kMaxIniFileBytes. A missing file is a failure too; use
    // Parse for text.
    bool Load(const std::string& path);
    // Uses the bytes as the file's content.
    void Parse(std::string_view bytes);

    // ReadIniString's rules: quotes removed, 255 characters, empty when absent.
    std::string Get(const std::string& section, const std::string& key) const;
    // ReadIniSection's rules (CR LF joined, "~" removed, empty when too long).
    std::string Section(const std::string& section) const;
    // The value as stored (blanks around it trimmed; no quote removal, no length
    // limit); nullopt when the key is absent. A line without "=" has no value.
    std::optional<std::string> Value(const std::string& section, const std::string& key) const;
    // The value's bytes as the file holds them (UTF-8 in a file with a byte-order
    // mark): quotes removed and cut at a NUL like Get, but whole, for values
    // that may be longer than 255 characters; nullopt when the key is absent.
    std::optional<std::string> Bytes(const std::string& section, const std::string& key) const;
    // The file starts with a UTF-8 byte-order mark (its values are UTF-8).
    bool Utf8() const { return utf8_; }
    bool HasSection(const std::string& section) const;
    bool Has(const std::string& section, const std::string& key) const;
    // Key names of a section in file order (comments and lines without "=" left out).
    std::vector<std::string> Keys(const std::string& section) const;
    // Section names in file order.
    std::vector<std::string> Sections() const;

    // Changes in memory. Set returns false for names or values that would change
    // the file's structure (line breaks, NUL; a key holding "=" or starting with
    // "[" or ";"; an empty section name).
    bool Set(const std::string& section, const std::string& key, const std::string& value);
    // Set with a value already in the file's encoding, stored unchanged.
    bool SetBytes(const std::string& section, const std::string& key, const std::string& bytes);
    void EmptySection(const std::string& section);
    // Removes one key line; false when it was not there.
    bool Remove(const std::string& section, const std::string& key);

    // The file's bytes as they would be written (CR LF for new lines).
    std::string Serialize() const;
    // Writes atomically; false (with a description in *error) on failure, leaving
    // the earlier file as it was. `ops`: the file-system calls (tests make them fail).
    bool Save(const std::string& path, std::string* error = nullptr,
              FileSystemOps& ops = DefaultFileSystemOps()) const;

  private:
    struct Parsed {
        enum Kind { kBlank, kComment, kSection, kKey, kText } kind = kBlank;
        std::string name;   // section or key name (trimmed)
        std::string value;  // key value (trimmed)
    };
    struct Line {
        std::string raw;     // bytes as read, without the line break
        std::string ending;  // "\r\n", "\n", "\r" or "" (last line)
        Parsed parsed;
    };
    Parsed ParseLine(const std::string& raw) const;
    bool Store(const std::string& section, const std::string& key, const std::string& value,
               bool encode_value);
    // Index of the section's header line, or npos.
    std::size_t FindSection(std::string_view section) const;
    // Index one past the section's last line.
    std::size_t SectionEnd(std::size_t header) const;
    std::size_t FindKey(std::size_t header, std::string_view key) const;
    std::string Encode(std::string_view text) const;
    void Insert(std::size_t at, std::string raw);

    std::vector<Line> lines_;
    bool utf8_ = false;  // the file starts with a UTF-8 byte-order mark
};

}  // namespace kv
