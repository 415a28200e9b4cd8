#include "environment/memory.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv {
namespace {

// A hint only: whatever the buffer, its content stays as it was.
TEST(PrefaultForWriting, LeavesEveryBufferAsItWas) {
    PrefaultForWriting(nullptr, 1 << 20);
    std::vector<unsigned char> buffer((1 << 20) + 3);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<unsigned char>(i * 7 + 1);
    for (std::size_t offset : {0, 1, 3}) {
        for (std::size_t size : {0, 1, 4096, 65537, (1 << 20)})
            PrefaultForWriting(buffer.data() + offset, size);
    }
    for (std::size_t i = 0; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], static_cast<unsigned char>(i * 7 + 1)) << i;
}

}  // namespace
}  // namespace kv
