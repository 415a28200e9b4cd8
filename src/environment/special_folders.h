#pragma once

#include <string>

namespace kv {

// Special folder numbers that the program asks for.
inline constexpr int kCsidlCommonAppData = 35;    // 0x23
inline constexpr int kCsidlCommonDocuments = 46;  // 0x2E

// The native path of a special folder, without a trailing separator; empty when
// there is none (or the number is not one of the above).
//   35: $KVCONFIG_COMMON_APPDATA, else <wine prefix>/drive_c/ProgramData when it
//       exists;
//   46: $KVCONFIG_COMMON_DOCUMENTS, else <wine prefix>/drive_c/users/Public/Documents
//       when it exists.
// The wine prefix is $WINEPREFIX, else ~/.wine.
std::string SpecialFolder(int csidl);

}  // namespace kv
