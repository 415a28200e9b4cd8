/*
 * Holds a fixed table of 40 groups, each identified by one letter from kLetters. Reset rebuilds
 * every entry from that letter string. Select and IndexOf find a group by an exact match on its
 * stored letter.
 */
#include "compiler/group_table.h"

namespace kv {

namespace {
// One extra byte for the string literal's terminating null.
constexpr char kLetters[kGroupCount + 1] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ@#$&0123456789";
}

GroupTable::GroupTable() {
    Reset();
}

void GroupTable::Reset() {
    for (int i = 0; i < kGroupCount; ++i) {
        groups_[i] = Group{0, std::string(1, kLetters[i]), {}};
    }
}

char GroupTable::LetterOf(int index) {
    // An index outside 0..39 gives '\0' rather than an error.
    return index >= 0 && index < kGroupCount ? kLetters[index] : '\0';
}

int GroupTable::IndexOf(char letter) const {
    // Linear, case-sensitive search, so 'a' does not find "A".
    for (int i = 0; i < kGroupCount; ++i) {
        if (groups_[i].letter.size() == 1 && groups_[i].letter[0] == letter)
            return i;
    }
    return -1;
}

bool GroupTable::Select(char letter, bool selected, const std::string& indexes_range) {
    int i = IndexOf(letter);
    if (i < 0)
        return false;
    groups_[i].selected = selected ? 1 : 0;
    // The range is replaced even when unselecting; the default is empty.
    groups_[i].indexes_range = indexes_range;
    return true;
}

bool GroupTable::operator==(const GroupTable& other) const {
    for (int i = 0; i < kGroupCount; ++i) {
        const Group& a = groups_[i];
        const Group& b = other.groups_[i];
        if (a.selected != b.selected || a.letter != b.letter || a.indexes_range != b.indexes_range)
            return false;
    }
    return true;
}

}  // namespace kv
