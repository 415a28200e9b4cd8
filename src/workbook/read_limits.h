#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "environment/fault.h"

namespace kv::read_limits {

// What a reader accepts before it calls a file unreadable. A configuration
// workbook is far below every one of them; damaged or hostile files are not.
inline constexpr std::uint64_t kMaxFileBytes = 1ull << 30;            // a workbook file
inline constexpr std::uint64_t kMaxUnpackedBytes = 1ull << 30;        // content of a zip entry
inline constexpr std::size_t kMaxCellSlots = std::size_t{1} << 24;    // cells held, all sheets
inline constexpr std::size_t kMaxTextBytes = std::size_t{512} << 20;  // text held, all sheets
inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;
inline constexpr int kMaxXmlDepth = 256;

// Faults of the readers, with the classic texts.
inline constexpr int kInvalidFormat = 321;
inline constexpr int kOutOfMemory = 7;
[[noreturn]] inline void Invalid() {
    throw Fault(kInvalidFormat, "Invalid file format");
}
[[noreturn]] inline void TooLarge() {
    throw Fault(kOutOfMemory, "Out of memory");
}

}  // namespace kv::read_limits
