#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kv {

// One selectable group: its letter in the workbook's CLC cells, whether it takes
// part in the compile and the indexes range that limits its lines.
struct Group {
    std::int16_t selected = 0;  // 1 = selected
    std::string letter;
    std::string indexes_range;  // empty: every index
};

inline constexpr int kGroupCount = 40;

// The 40 groups "A".."Z", "@", "#", "$", "&", "0".."9" (indexes 0..39).
class GroupTable {
  public:
    // Every group unselected with an empty range.
    GroupTable();

    // Back to the initial state (the letters are fixed).
    void Reset();

    Group& operator[](int index) { return groups_.at(static_cast<std::size_t>(index)); }
    const Group& operator[](int index) const { return groups_.at(static_cast<std::size_t>(index)); }
    static constexpr int size() { return kGroupCount; }
    auto begin() { return groups_.begin(); }
    auto end() { return groups_.end(); }
    auto begin() const { return groups_.begin(); }
    auto end() const { return groups_.end(); }

    // Index of the group with this letter (exact), or -1.
    int IndexOf(char letter) const;
    // Selects (or unselects) the group of a letter; false for a letter of no group.
    bool Select(char letter, bool selected = true, const std::string& indexes_range = {});

    // The fixed letter of group `index` (0..39).
    static char LetterOf(int index);

    bool operator==(const GroupTable& other) const;

  private:
    std::array<Group, kGroupCount> groups_;
};

}  // namespace kv
