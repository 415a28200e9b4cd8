/*
 * Checks that ReadStream and TakeStream return the same bytes for a 20-sector Workbook stream
 * whatever order its sectors lie in. Both must throw Fault on a file cut short or a declared size
 * too long. FileWithSectorOrder builds the file with the test support, then rearranges the
 * stream's sectors and rewrites their FAT links and the directory start to match.
 */
#include "workbook/compound_file.h"

#include <gtest/gtest.h>

#include <numeric>

#include "environment/fault.h"
#include "workbook/workbook_test_support.h"

namespace kv {
namespace {

constexpr std::size_t kSectors = 20;

// A 20-sector stream whose every byte says where it belongs, stored with its
// sectors in the order `order` gives (order[j]: the place in the file, counted
// from the stream's first sector, of the stream's sector j).
std::vector<std::uint8_t> FileWithSectorOrder(const std::vector<std::size_t>& order,
                                              std::vector<std::uint8_t>& stream) {
    stream.resize(kSectors * 512);
    // The i / 512 term makes sectors differ: 512 * 7 = 3584 is a multiple of 256, so i * 7 alone
    // would give every sector the same bytes.
    for (std::size_t i = 0; i < stream.size(); ++i)
        stream[i] = static_cast<std::uint8_t>(i * 7 + i / 512);
    testing::CompoundLayout cf = testing::MakeCompoundFile({{"Workbook", stream}});
    std::vector<std::uint8_t>& f = cf.bytes;
    const std::uint32_t first = cf.first_sector[0];
    const std::size_t data = (static_cast<std::size_t>(first) + 1) * 512;
    for (std::size_t j = 0; j < kSectors; ++j) {
        std::copy(stream.begin() + static_cast<std::ptrdiff_t>(j * 512),
                  stream.begin() + static_cast<std::ptrdiff_t>((j + 1) * 512),
                  f.begin() + static_cast<std::ptrdiff_t>(data + order[j] * 512));
        const std::uint32_t next =
            j + 1 < kSectors ? first + static_cast<std::uint32_t>(order[j + 1]) : 0xFFFFFFFE;
        // The FAT entry at file sector first + order[j] points to where sector j + 1 was placed,
        // and the last one ends the chain.
        testing::PutLe(f, testing::CompoundLayout::kFatOffset + 4 * (first + order[j]), next, 4);
    }
    // Offset 128 is the directory entry after the root, and 0x74 its start sector, the same
    // offsets the reader uses.
    testing::PutLe(f, testing::CompoundLayout::kDirOffset + 128 + 0x74, first + order[0], 4);
    return f;
}

std::vector<std::size_t> InFileOrder() {
    std::vector<std::size_t> order(kSectors);
    std::iota(order.begin(), order.end(), 0);
    return order;
}

TEST(CompoundFile, TakeStreamGivesTheStreamWhateverTheSectorOrder) {
    const std::vector<std::size_t> forward = InFileOrder();
    std::vector<std::size_t> swapped = forward;
    std::swap(swapped[0], swapped[1]);    // still moved in place
    std::swap(swapped[10], swapped[15]);  // sector 15 lies below its place: copied
    const std::vector<std::size_t> backward(forward.rbegin(), forward.rend());
    const struct {
        const char* what;
        std::vector<std::size_t> order;
    } cases[] = {
        {"in file order", forward}, {"some sectors swapped", swapped}, {"backwards", backward}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> stream;
        const std::vector<std::uint8_t> file = FileWithSectorOrder(c.order, stream);
        std::vector<std::uint8_t> read;
        ASSERT_TRUE(CompoundFile(file).ReadStream("workbook", read)) << c.what;
        EXPECT_EQ(read, stream) << c.what;
        std::vector<std::uint8_t> taken;
        CompoundFile cf(file);
        // A name not found returns false before anything is cleared, so the next take still works.
        EXPECT_FALSE(cf.TakeStream("Book", taken)) << c.what;
        ASSERT_TRUE(cf.TakeStream("Workbook", taken)) << c.what;
        EXPECT_EQ(taken, stream) << c.what;
        // Taking cleared the directory, so the same name is no longer found.
        EXPECT_FALSE(cf.TakeStream("Workbook", taken)) << c.what << ": taken already";
    }
}

TEST(CompoundFile, TakeStreamRefusesWhatReadStreamRefuses) {
    std::vector<std::uint8_t> stream;
    const std::vector<std::uint8_t> good = FileWithSectorOrder(InFileOrder(), stream);
    std::vector<std::uint8_t> cut = good;
    cut.resize(cut.size() - 700);  // the last sector gone, the one before cut short
    std::vector<std::uint8_t> longer = good;
    // One byte more than the 20 sectors hold, so StreamChain refuses the size.
    testing::PutLe(longer, testing::CompoundLayout::kDirOffset + 128 + 0x78, kSectors * 512 + 1, 4);
    for (const auto* f : {&cut, &longer}) {
        std::vector<std::uint8_t> out;
        EXPECT_THROW(CompoundFile(*f).ReadStream("Workbook", out), Fault);
        EXPECT_THROW(CompoundFile(*f).TakeStream("Workbook", out), Fault);
    }
}

}  // namespace
}  // namespace kv
