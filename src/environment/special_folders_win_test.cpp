/*
 * Checks on Windows that both folders are full, existing, distinct paths without a trailing
 * separator, and that an unsupported number gives "".
 */
#include <gtest/gtest.h>

#include "environment/paths.h"
#include "environment/special_folders.h"

namespace kv {
namespace {

TEST(SpecialFolderWin, ComesFromTheSystemWithoutTrailingSeparator) {
    for (int csidl : {kCsidlCommonAppData, kCsidlCommonDocuments}) {
        const std::string folder = SpecialFolder(csidl);
        EXPECT_TRUE(IsFullPath(folder)) << folder;
        EXPECT_FALSE(IsSeparator(folder.back())) << folder;
        EXPECT_TRUE(DirectoryExists(folder)) << folder;
    }
    EXPECT_NE(SpecialFolder(kCsidlCommonAppData), SpecialFolder(kCsidlCommonDocuments));
    // Any number other than the two constants gives an empty string.
    EXPECT_EQ(SpecialFolder(5), "");
}

}  // namespace
}  // namespace kv
