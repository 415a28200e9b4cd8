#pragma once

#include <cstddef>

namespace kv {

// Asks the system to make the whole pages inside [data, data + size) present
// and writable in one call, instead of taking one fault per page as each is
// first written (a large buffer about to be filled). Only a hint: where the
// system cannot, nothing happens and the pages come as they are written.
void PrefaultForWriting(void* data, std::size_t size);

}  // namespace kv
