#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

// Reader of OLE2 compound files (the container of .xls files) over bytes held in
// memory. Every sector number, chain and size is checked against the file: a
// chain that loops, leaves the file or is shorter than its stream's size is a
// fault ("Invalid file format"), never a read outside the data.
class CompoundFile {
  public:
    static bool HasSignature(const std::vector<std::uint8_t>& bytes);

    // Takes the file's bytes; throws kv::Fault when the header or the tables are
    // damaged.
    explicit CompoundFile(std::vector<std::uint8_t> bytes);

    // True and the stream's bytes when a stream of that name (without regard to
    // case) lies directly in the root storage.
    bool ReadStream(const std::string& name, std::vector<std::uint8_t>& out);
    // The same, then done with the file: a large stream takes the file's own
    // storage when its sectors can be moved down in place (the usual layout),
    // so that a large workbook is not copied. Nothing can be read after a
    // stream was taken.
    bool TakeStream(const std::string& name, std::vector<std::uint8_t>& out);

  private:
    struct Entry {
        std::string name;  // ASCII letters only; others as '?'
        std::uint8_t type = 0;
        std::uint32_t left = 0, right = 0, child = 0;
        std::uint32_t start = 0;
        std::uint64_t size = 0;
    };

    const Entry* Find(const std::string& name) const;
    std::uint32_t SectorCount() const;
    const std::uint8_t* Sector(std::uint32_t sector) const;
    std::vector<std::uint32_t> Chain(std::uint32_t start, const std::vector<std::uint32_t>& table,
                                     std::uint32_t limit) const;
    // A regular stream's chain, long enough for its size.
    std::vector<std::uint32_t> StreamChain(std::uint32_t start, std::uint64_t size) const;
    // Calls piece(place in the stream, place in the file, length) for each
    // sector of the stream in order, each checked to lie inside the file.
    template <typename Piece>
    void ForEachPiece(const std::vector<std::uint32_t>& chain, std::uint64_t size,
                      Piece&& piece) const;
    std::vector<std::uint8_t> ReadChain(std::uint32_t start, std::uint64_t size) const;
    std::vector<std::uint8_t> ReadMiniChain(std::uint32_t start, std::uint64_t size) const;
    // Moves the stream's sectors to the front of the file's bytes when that
    // overwrites none still to be moved; false (and nothing moved) otherwise.
    bool MoveChainDown(std::uint32_t start, std::uint64_t size);

    std::vector<std::uint8_t> bytes_;
    std::uint32_t sector_size_ = 512;
    std::uint32_t mini_cutoff_ = 4096;
    std::uint32_t first_minifat_ = 0;
    std::uint32_t minifat_count_ = 0;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> minifat_;
    std::vector<Entry> entries_;
    std::vector<std::uint8_t> ministream_;
};

}  // namespace kv
