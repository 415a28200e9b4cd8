/*
 * Reads named streams out of an OLE2 compound file held in memory. The constructor checks the
 * header, gathers the FAT's own sector numbers from the header and the DIFAT chain, loads the
 * whole FAT, and walks the directory chain into entries_. ReadStream finds an entry among the
 * root's children and follows either the FAT over regular sectors or, below mini_cutoff_, the mini
 * FAT over the ministream, which it loads on first use. TakeStream reads one stream and then
 * empties the object, reusing bytes_ as the result when the stream's sectors can be slid down in
 * place. Damaged headers, tables and chains end in read_limits::Invalid().
 */
#include "workbook/compound_file.h"

#include <algorithm>
#include <cstring>

#include "environment/text.h"
#include "workbook/read_limits.h"

namespace kv {

namespace {

constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// kEndOfChain ends a FAT chain, kFreeSector where a DIFAT link is expected is a fault, and
// kNoStream marks a missing child or sibling link; numbers above kMaxRegularSector are markers, so
// SectorCount caps there.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;

std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

bool CompoundFile::HasSignature(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

std::uint32_t CompoundFile::SectorCount() const {
    // Sector 0 follows the header, which takes one sector's room (at least 512 bytes).
    if (bytes_.size() <= sector_size_)
        return 0;
    // Rounds up so that a cut-short last sector still counts: with 512-byte sectors and 1636
    // bytes, (1636 - 512 + 511) / 512 = 3, and sector 2 holds only 100 bytes.
    std::uint64_t n = (bytes_.size() - sector_size_ + sector_size_ - 1) / sector_size_;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, kMaxRegularSector));
}

const std::uint8_t* CompoundFile::Sector(std::uint32_t sector) const {
    // Table sectors must be whole; only a stream's last sector may be cut short.
    std::size_t at = (static_cast<std::size_t>(sector) + 1) * sector_size_;
    // Sector k starts at (k + 1) * sector_size_ because the header takes the first slot; with
    // 512-byte sectors, sector 2 starts at 1536.
    if (sector >= SectorCount() || at + sector_size_ > bytes_.size())
        read_limits::Invalid();
    return bytes_.data() + at;
}

std::vector<std::uint32_t> CompoundFile::Chain(std::uint32_t start,
                                               const std::vector<std::uint32_t>& table,
                                               std::uint32_t limit) const {
    std::vector<std::uint32_t> chain;
    std::uint32_t s = start;
    while (s != kEndOfChain) {
        // More links than the table has entries can only be a loop.
        if (s >= table.size() || s >= limit || chain.size() >= table.size()) {
            read_limits::Invalid();
        }
        chain.push_back(s);
        s = table[s];
    }
    return chain;
}

CompoundFile::CompoundFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {
    // 512 bytes covers every fixed header field read below; the last header FAT slot ends at 0x4C
    // + 4 * 109 = 512.
    if (!HasSignature(bytes_) || bytes_.size() < 512)
        read_limits::Invalid();
    const std::uint8_t* h = bytes_.data();
    if (U16(h + 0x1C) != 0xFFFE)
        read_limits::Invalid();
    std::uint16_t shift = U16(h + 0x1E);
    if (shift != 9 && shift != 12)
        read_limits::Invalid();
    if (U16(h + 0x20) != 6)
        read_limits::Invalid();
    sector_size_ = 1u << shift;
    bool v3 = shift == 9;
    std::uint32_t fat_count = U32(h + 0x2C);
    std::uint32_t first_dir = U32(h + 0x30);
    mini_cutoff_ = U32(h + 0x38);
    first_minifat_ = U32(h + 0x3C);
    minifat_count_ = U32(h + 0x40);
    std::uint32_t first_difat = U32(h + 0x44);
    std::uint32_t difat_count = U32(h + 0x48);
    const std::uint32_t sectors = SectorCount();
    if (sectors == 0 || fat_count == 0 || fat_count > sectors)
        read_limits::Invalid();

    // The FAT's own sectors: 109 in the header, the rest in the DIFAT chain.
    std::vector<std::uint32_t> fat_sectors;
    for (int i = 0; i < 109 && fat_sectors.size() < fat_count; ++i) {
        fat_sectors.push_back(U32(h + 0x4C + 4 * i));
    }
    const std::uint32_t per_sector = sector_size_ / 4;
    std::uint32_t d = first_difat;
    std::uint32_t difat_seen = 0;
    while (fat_sectors.size() < fat_count) {
        // Running out of chain, or visiting more DIFAT sectors than the header declares or the
        // file holds, is a fault, which also stops a looping DIFAT chain.
        if (d == kEndOfChain || d == kFreeSector || ++difat_seen > difat_count ||
            difat_seen > sectors) {
            read_limits::Invalid();
        }
        const std::uint8_t* p = Sector(d);
        // Each DIFAT sector holds per_sector - 1 FAT sector numbers and ends with the next DIFAT
        // sector's number; with 512-byte sectors that is 127 numbers plus one link.
        for (std::uint32_t i = 0; i + 1 < per_sector && fat_sectors.size() < fat_count; ++i) {
            fat_sectors.push_back(U32(p + 4 * i));
        }
        d = U32(p + 4 * (per_sector - 1));
    }
    fat_.reserve(static_cast<std::size_t>(fat_count) * per_sector);
    for (std::uint32_t fs : fat_sectors) {
        const std::uint8_t* p = Sector(fs);
        for (std::uint32_t i = 0; i < per_sector; ++i)
            fat_.push_back(U32(p + 4 * i));
    }

    // Directory entries, 128 bytes each.
    for (std::uint32_t s : Chain(first_dir, fat_, sectors)) {
        const std::uint8_t* p = Sector(s);
        for (std::uint32_t off = 0; off + 128 <= sector_size_; off += 128) {
            const std::uint8_t* e = p + off;
            Entry entry;
            // The length is in bytes and capped at the 64-byte field; the name is read as 16-bit
            // units up to the first zero.
            std::uint16_t name_bytes = std::min<std::uint16_t>(U16(e + 0x40), 64);
            for (std::uint16_t i = 0; i + 1 < name_bytes; i += 2) {
                std::uint16_t c = U16(e + i);
                if (c == 0)
                    break;
                entry.name.push_back(c < 0x80 ? static_cast<char>(c) : '?');
            }
            entry.type = e[0x42];
            entry.left = U32(e + 0x44);
            entry.right = U32(e + 0x48);
            entry.child = U32(e + 0x4C);
            entry.start = U32(e + 0x74);
            // The 512-byte form keeps only the low 32 bits of the size; the 4096-byte form adds
            // the high word at 0x7C.
            entry.size = v3 ? U32(e + 0x78)
                            : (static_cast<std::uint64_t>(U32(e + 0x7C)) << 32 | U32(e + 0x78));
            entries_.push_back(std::move(entry));
            if (entries_.size() > sectors * 32ull)
                read_limits::Invalid();
        }
    }
    if (entries_.empty() || entries_[0].type != 5)
        read_limits::Invalid();
}

std::vector<std::uint32_t> CompoundFile::StreamChain(std::uint32_t start,
                                                     std::uint64_t size) const {
    std::vector<std::uint32_t> chain = Chain(start, fat_, SectorCount());
    // A chain too short for size is refused here, so ForEachPiece never runs out of sectors first;
    // a longer chain is accepted and its extra sectors go unread.
    if (size > static_cast<std::uint64_t>(chain.size()) * sector_size_)
        read_limits::Invalid();
    return chain;
}

template <typename Piece>
void CompoundFile::ForEachPiece(const std::vector<std::uint32_t>& chain, std::uint64_t size,
                                Piece&& piece) const {
    std::uint64_t placed = 0;
    for (std::uint32_t s : chain) {
        if (placed >= size)
            break;
        // Full sectors except the last piece: a 1300-byte stream with 512-byte sectors gives
        // pieces of 512, 512 and 276.
        const std::size_t take = std::min<std::uint64_t>(sector_size_, size - placed);
        const std::size_t at = (static_cast<std::size_t>(s) + 1) * sector_size_;
        // The last sector of a file may be cut short.
        if (at + take > bytes_.size())
            read_limits::Invalid();
        piece(static_cast<std::size_t>(placed), at, take);
        placed += take;
    }
}

std::vector<std::uint8_t> CompoundFile::ReadChain(std::uint32_t start, std::uint64_t size) const {
    std::vector<std::uint8_t> out;
    out.reserve(size);
    ForEachPiece(StreamChain(start, size), size,
                 [&](std::size_t, std::size_t at, std::size_t take) {
                     out.insert(out.end(), bytes_.begin() + at, bytes_.begin() + at + take);
                 });
    return out;
}

std::vector<std::uint8_t> CompoundFile::ReadMiniChain(std::uint32_t start,
                                                      std::uint64_t size) const {
    // Links are bounded by how many 64-byte pieces the loaded ministream holds, so a link past its
    // end is refused before any copy.
    std::vector<std::uint32_t> chain = Chain(
        start, minifat_,
        static_cast<std::uint32_t>(std::min<std::size_t>(ministream_.size() / 64, 0xFFFFFFFF)));
    if (size > static_cast<std::uint64_t>(chain.size()) * 64)
        read_limits::Invalid();
    std::vector<std::uint8_t> out;
    out.reserve(size);
    for (std::uint32_t s : chain) {
        if (out.size() >= size)
            break;
        std::size_t take = std::min<std::uint64_t>(64, size - out.size());
        std::size_t at = static_cast<std::size_t>(s) * 64;
        if (at + take > ministream_.size())
            read_limits::Invalid();
        out.insert(out.end(), ministream_.begin() + at, ministream_.begin() + at + take);
    }
    return out;
}

const CompoundFile::Entry* CompoundFile::Find(const std::string& name) const {
    if (entries_.empty())
        return nullptr;  // the storage was taken
    // Walk the root's children (a binary tree by left/right), each entry once.
    std::vector<bool> seen(entries_.size(), false);
    // Only the root's subtree is searched; seen keeps a cycle in left/right links from looping,
    // and out-of-range indices are skipped, not faulted.
    std::vector<std::uint32_t> stack{entries_[0].child};
    const Entry* found = nullptr;
    while (!stack.empty() && found == nullptr) {
        std::uint32_t i = stack.back();
        stack.pop_back();
        if (i == kNoStream || i >= entries_.size() || seen[i])
            continue;
        seen[i] = true;
        const Entry& e = entries_[i];
        if (e.type == 2 && EqualsNoCase(e.name, name))
            found = &e;
        stack.push_back(e.left);
        stack.push_back(e.right);
    }
    return found;
}

bool CompoundFile::ReadStream(const std::string& name, std::vector<std::uint8_t>& out) {
    const Entry* found = Find(name);
    if (found == nullptr)
        return false;
    if (found->size > read_limits::kMaxFileBytes)
        read_limits::Invalid();
    out.clear();
    if (found->size == 0)
        return true;
    if (found->size < mini_cutoff_) {
        // The ministream and mini FAT load once, on the first small stream, using the root entry's
        // start and size; later small reads reuse them.
        if (ministream_.empty()) {
            const Entry& root = entries_[0];
            if (root.size > read_limits::kMaxFileBytes)
                read_limits::Invalid();
            ministream_ = ReadChain(root.start, root.size);
            const std::uint32_t per_sector = sector_size_ / 4;
            for (std::uint32_t s : Chain(first_minifat_, fat_, SectorCount())) {
                const std::uint8_t* p = Sector(s);
                for (std::uint32_t k = 0; k < per_sector; ++k)
                    minifat_.push_back(U32(p + 4 * k));
            }
        }
        out = ReadMiniChain(found->start, found->size);
    } else {
        out = ReadChain(found->start, found->size);
    }
    return true;
}

bool CompoundFile::TakeStream(const std::string& name, std::vector<std::uint8_t>& out) {
    const Entry* found = Find(name);
    if (found == nullptr)
        return false;
    // Empty, small or oversized streams, and ones whose sectors cannot be slid down, go through
    // ReadStream, which raises the fault for an oversized one.
    if (found->size == 0 || found->size < mini_cutoff_ ||
        found->size > read_limits::kMaxFileBytes || !MoveChainDown(found->start, found->size)) {
        ReadStream(name, out);
    } else {
        bytes_.resize(static_cast<std::size_t>(found->size));
        out = std::move(bytes_);
    }
    // With entries_ cleared, Find returns null, so every later ReadStream or TakeStream returns
    // false.
    bytes_.clear();
    bytes_.shrink_to_fit();
    entries_.clear();
    return true;
}

bool CompoundFile::MoveChainDown(std::uint32_t start, std::uint64_t size) {
    const std::vector<std::uint32_t> chain = StreamChain(start, size);
    // Moving each sector down to its place in the stream is safe while no
    // sector lies below its own place: nothing still to be moved is overwritten.
    bool in_place = true;
    // at >= placed for each piece suffices: any later piece k has placed_k >= placed + take, so if
    // its own at >= placed_k, the bytes written for this piece never reach it.
    ForEachPiece(chain, size, [&](std::size_t placed, std::size_t at, std::size_t) {
        in_place = in_place && at >= placed;
    });
    if (!in_place)
        return false;
    ForEachPiece(chain, size, [&](std::size_t placed, std::size_t at, std::size_t take) {
        std::memmove(bytes_.data() + placed, bytes_.data() + at, take);
    });
    return true;
}

}  // namespace kv
