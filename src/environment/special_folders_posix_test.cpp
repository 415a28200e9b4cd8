/*
 * Drives SpecialFolder through a table of environment settings over a temporary tree that holds a
 * wine prefix, a bare prefix and a home with .wine. In each case nullopt unsets a variable and ""
 * sets it empty. The cases show that an empty variable is treated as unset, that trailing
 * separators and backslashes are normalised, and that a missing folder gives "".
 */
#include "environment/special_folders.h"

#include <gtest/gtest.h>

#include <optional>

#include "environment/test_support.h"

namespace kv {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

TEST(SpecialFolder, ComesFromTheVariablesOrTheWinePrefix) {
    TempDir dir;
    const std::string wine = dir.MakeDir("wine");
    const std::string home = dir.MakeDir("home");
    const std::string home_wine_data = dir.MakeDir("home/.wine/drive_c/ProgramData");
    const std::string wine_data = dir.MakeDir("wine/drive_c/ProgramData");
    const std::string wine_docs = dir.MakeDir("wine/drive_c/users/Public/Documents");
    const std::string empty_prefix = dir.MakeDir("bare");
    using Opt = std::optional<std::string>;
    struct Case {
        const char* name;
        int csidl;
        Opt appdata, documents, wineprefix;
        std::string expected;
    } cases[] = {
        {"variable for 35", 35, "/srv/kv/data", "/srv/kv/docs", wine, "/srv/kv/data"},
        {"variable for 46", 46, "/srv/kv/data", "/srv/kv/docs", wine, "/srv/kv/docs"},
        {"variable for 0x2E", 0x2E, std::nullopt, "/srv/kv/docs/", wine, "/srv/kv/docs"},
        {"variable with backslashes", 35, "\\srv\\kv\\data", std::nullopt, wine, "/srv/kv/data"},
        {"wine prefix for 35", 35, std::nullopt, std::nullopt, wine, wine_data},
        {"wine prefix for 46", 46, "", "", wine + "/", wine_docs},
        {"wine prefix without the folder", 35, std::nullopt, std::nullopt, empty_prefix, ""},
        {"wine prefix without documents", 46, std::nullopt, std::nullopt, empty_prefix, ""},
        {"~/.wine when no prefix is set", 35, std::nullopt, std::nullopt, std::nullopt,
         home_wine_data},
        {"~/.wine without documents", 46, std::nullopt, std::nullopt, "", ""},
        {"another folder number", 5, "/srv/kv/data", "/srv/kv/docs", wine, ""},
    };
    // HOME is fixed for the whole loop, so the ~/.wine cases resolve under the temporary home.
    ScopedEnv h("HOME", home);
    for (const auto& c : cases) {
        // These three guards are rebuilt in every iteration, so each case starts from its own
        // settings and the old values are restored when it ends.
        ScopedEnv a("KVCONFIG_COMMON_APPDATA", c.appdata);
        ScopedEnv d("KVCONFIG_COMMON_DOCUMENTS", c.documents);
        ScopedEnv w("WINEPREFIX", c.wineprefix);
        EXPECT_EQ(SpecialFolder(c.csidl), c.expected) << c.name;
    }
}

// With every variable unset, including HOME, there is neither an override nor a prefix, so both
// folders are empty.
TEST(SpecialFolder, EmptyWithoutAnyHome) {
    ScopedEnv a("KVCONFIG_COMMON_APPDATA", std::nullopt);
    ScopedEnv d("KVCONFIG_COMMON_DOCUMENTS", std::nullopt);
    ScopedEnv w("WINEPREFIX", std::nullopt);
    ScopedEnv h("HOME", std::nullopt);
    EXPECT_EQ(SpecialFolder(kCsidlCommonAppData), "");
    EXPECT_EQ(SpecialFolder(kCsidlCommonDocuments), "");
}

}  // namespace
}  // namespace kv
