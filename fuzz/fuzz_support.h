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

namespace kv::fuzz {

class ScratchDir {
  public:
    ScratchDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kvfuzz-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr)
            ::abort();
        path_ = tmpl;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

    // Replaces the file `name` with `bytes`; returns its path.
    std::string Write(std::string_view name, std::string_view bytes) const {
        std::string p = *this / name;
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            ::abort();
        return p;
    }

  private:
    std::string path_;
};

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
