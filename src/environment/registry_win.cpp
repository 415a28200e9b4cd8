/*
 * Backs Registry with the system registry, so store_path_ and DefaultStorePath take no part in
 * lookups. Text crosses into the wide API as Windows-1252 converted through UTF-8, and comes back
 * the same way. Unknown roots read as empty text and, on write, raise the Create Key message.
 * Every other failed write raises the Set String message once, through the caller's Dialogs.
 */
#include <windows.h>

#include <string_view>
#include <vector>

#include "environment/paths.h"
#include "environment/registry.h"
#include "environment/text.h"
#include "environment/win32.h"

// Windows: the registry itself. Keys under HKEY_LOCAL_MACHINE are read and
// written in the 32-bit view, where 32-bit PG5 keeps its keys. Writing there
// needs administrator rights on today's Windows: a refused write goes to the
// same key under HKEY_CURRENT_USER instead, and reads look there first, so a
// normal user keeps the settings and sees no message at every start.

namespace kv {
namespace {

constexpr const char* kCreateKeyError = "Error in Registery Create Key Macro.";
constexpr const char* kSetStringError = "Error in Registery Set String Macro.";

// Only the four known root constants map to handles; any other value gives nullptr, and both
// public methods check for that before calling the registry.
HKEY RootHandle(std::uint32_t root) {
    switch (root) {
        case kHkeyClassesRoot:
            return HKEY_CLASSES_ROOT;
        case kHkeyCurrentUser:
            return HKEY_CURRENT_USER;
        case kHkeyLocalMachine:
            return HKEY_LOCAL_MACHINE;
        case kHkeyUsers:
            return HKEY_USERS;
        default:
            return nullptr;
    }
}

// HKEY_LOCAL_MACHINE gets the 32-bit view flag; every other root gets no view flag.
REGSAM View(std::uint32_t root) {
    return root == kHkeyLocalMachine ? KEY_WOW64_32KEY : 0;
}

// Going through UTF-8 lets a Windows-1252 byte such as 0xE9 reach the wide API as U+00E9, and
// ReadString reverses the path.
std::wstring Wide(const std::string& text) {
    return Utf8ToWide(Cp1252ToUtf8(text));
}

// The string value, or nothing when the key, the value or its type is wrong.
bool ReadString(std::uint32_t root, const std::string& key_path, const std::string& value_name,
                std::string& out) {
    HKEY key = nullptr;
    // Opened with query rights only; a missing key or an unknown root simply gives false.
    if (::RegOpenKeyExW(RootHandle(root), Wide(key_path).c_str(), 0, KEY_QUERY_VALUE | View(root),
                        &key) != ERROR_SUCCESS)
        return false;
    const std::wstring name = Wide(value_name);
    DWORD type = 0, size = 0;
    // The first query passes no buffer, only to learn the type and byte size. Only REG_SZ and
    // REG_EXPAND_SZ are accepted, and the expand type's text is returned unexpanded.
    bool ok =
        ::RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ);
    if (ok) {
        // One wide character more than reported stays zero and is hidden from the second query.
        // For example, 8 bytes give a 5-element buffer with got = 8, so the text ends even if it
        // was stored without a terminator.
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
        DWORD got = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
        ok = ::RegQueryValueExW(key, name.c_str(), nullptr, &type,
                                reinterpret_cast<BYTE*>(buffer.data()), &got) == ERROR_SUCCESS;
        if (ok)
            out = Utf8ToCp1252(WideToUtf8(std::wstring_view(buffer.data())));
    }
    ::RegCloseKey(key);
    return ok;
}

LSTATUS CreateKeyHandle(std::uint32_t root, const std::string& path, HKEY& key) {
    // Creates the key, or opens it if it exists, with set-value rights in the view View picks.
    return ::RegCreateKeyExW(RootHandle(root), Wide(path).c_str(), 0, nullptr,
                             REG_OPTION_NON_VOLATILE, KEY_SET_VALUE | View(root), nullptr, &key,
                             nullptr);
}

bool Refused(LSTATUS status) {
    // Only access denied counts as a refusal that triggers the HKEY_CURRENT_USER fallback; other
    // errors go straight to the message.
    return status == ERROR_ACCESS_DENIED;
}

}  // namespace

// Unknown roots give empty text rather than nullptr, so callers can stream the result unchecked.
const char* RootKeyName(std::uint32_t root) {
    switch (root) {
        case kHkeyClassesRoot:
            return "HKEY_CLASSES_ROOT";
        case kHkeyCurrentUser:
            return "HKEY_CURRENT_USER";
        case kHkeyLocalMachine:
            return "HKEY_LOCAL_MACHINE";
        case kHkeyUsers:
            return "HKEY_USERS";
        default:
            return "";
    }
}

Registry::Registry(std::string store_path, FileSystemOps& ops)
    : store_path_(std::move(store_path)), ops_(&ops) {}

std::string Registry::DefaultStorePath() {
    return {};  // the system's registry needs no file
}

std::string Registry::RegGetString(std::uint32_t root, const std::string& key_path,
                                   const std::string& value_name) const {
    if (RootHandle(root) == nullptr)
        return {};
    std::string value;
    // The user's copy is tried first because refused machine writes land there; a string under
    // HKEY_CURRENT_USER hides the machine's.
    if (root == kHkeyLocalMachine && ReadString(kHkeyCurrentUser, key_path, value_name, value))
        return value;
    if (ReadString(root, key_path, value_name, value))
        return value;
    return {};
}

void Registry::RegSetString(std::uint32_t root, const std::string& key_path,
                            const std::string& value_name, const std::string& value,
                            Dialogs& dialogs) {
    // The early return comes before the root check, so an empty value with an unknown root raises
    // no box.
    if (value.empty() || key_path.empty())
        return;
    const std::wstring data = Wide(TrimAtNul(value));
    const std::wstring name = Wide(value_name);
    // Byte count includes the terminator: ".xls" gives (4 + 1) * 2 = 10.
    const auto bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    auto write = [&](std::uint32_t where) -> LSTATUS {
        HKEY key = nullptr;
        LSTATUS status = CreateKeyHandle(where, key_path, key);
        if (status != ERROR_SUCCESS)
            return status;
        status = ::RegSetValueExW(key, name.c_str(), 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(data.c_str()), bytes);
        ::RegCloseKey(key);
        return status;
    };
    if (RootHandle(root) == nullptr) {
        // The only Create Key report here; a failure to create the key for a known root is
        // reported as Set String below.
        dialogs.Message(kCreateKeyError, Icon::None, "", Buttons::Ok);
        return;
    }
    LSTATUS status = write(root);
    if (Refused(status) && root == kHkeyLocalMachine)
        status = write(kHkeyCurrentUser);
    if (status != ERROR_SUCCESS)
        dialogs.Message(kSetStringError, Icon::None, "", Buttons::Ok);
}

}  // namespace kv
