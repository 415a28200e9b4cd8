#pragma once

// Shared by the fuzz targets: a scratch folder for the inputs that the code
// under test reads from a file, removed when the process ends.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "environment/atomic_file.h"
#include "environment/test_support.h"

namespace kv::fuzz {

using ScratchDir = testing::TempDir;

// One per process: libFuzzer runs the target in a loop in one process.
inline ScratchDir& Scratch() {
    static ScratchDir dir;
    return dir;
}

// Real file-system calls without fsync: the scratch files need no durability
// and a flush per input would dominate the run time.
class NoSyncOps : public FileSystemOps {
  public:
    int Flush(int) override { return 0; }
};

inline FileSystemOps& FastFileOps() {
    static NoSyncOps ops;
    return ops;
}

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace kv::fuzz
