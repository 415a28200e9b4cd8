/*
 * Checks the initial letters, state and lookups, and that Select breaks equality with a fresh
 * table while Reset restores it.
 */
#include "compiler/group_table.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(GroupTable, FortyLettersUnselected) {
    GroupTable t;
    std::string letters;
    for (const Group& g : t) {
        letters += g.letter;
        EXPECT_EQ(g.selected, 0);
        EXPECT_TRUE(g.indexes_range.empty());
    }
    EXPECT_EQ(letters, "ABCDEFGHIJKLMNOPQRSTUVWXYZ@#$&0123456789");
    // '@' follows the 26 letters, so its index is 26; '#', '$' and '&' then take 27 to 29.
    EXPECT_EQ(t.IndexOf('@'), 26);
    EXPECT_EQ(t.IndexOf('9'), 39);
    EXPECT_EQ(t.IndexOf('a'), -1);
    EXPECT_EQ(GroupTable::LetterOf(29), '&');
}

TEST(GroupTable, SelectAndReset) {
    GroupTable t;
    // '$' is index 28.
    EXPECT_TRUE(t.Select('$', true, "1..4"));
    EXPECT_FALSE(t.Select('!'));
    EXPECT_EQ(t[28].selected, 1);
    EXPECT_EQ(t[28].indexes_range, "1..4");
    EXPECT_FALSE(t == GroupTable());
    t.Reset();
    EXPECT_TRUE(t == GroupTable());
}

}  // namespace
}  // namespace kv
