#pragma once

// Helpers for the workbook tests: fixture paths, running the independent
// readers, and building compound files and zips byte by byte (so damaged
// variants are made inside the tests).

#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "environment/test_support.h"

namespace kv::testing {

inline std::string FixturePath(const std::string& name) {
    return std::string(KV_SOURCE_DIR) + "/tests/fixtures/workbooks/" + name;
}

// Runs a command through /bin/sh (test tools only) and returns its output;
// `status` gets the exit status (-1 when it could not run).
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
    return RunShellCommand(command, status);
}

inline std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') {
            q += "'\\''";
        } else {
            q += c;
        }
    }
    return q + "'";
}

inline void PutLe(std::vector<std::uint8_t>& v, std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        v[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// One BIFF record.
inline void AddRecord(std::vector<std::uint8_t>& s, std::uint16_t type,
                      const std::vector<std::uint8_t>& data) {
    s.push_back(static_cast<std::uint8_t>(type));
    s.push_back(static_cast<std::uint8_t>(type >> 8));
    s.push_back(static_cast<std::uint8_t>(data.size()));
    s.push_back(static_cast<std::uint8_t>(data.size() >> 8));
    s.insert(s.end(), data.begin(), data.end());
}

// A version-3 compound file (512-byte sectors) holding the streams in the root
// storage, each in regular sectors (padded to the 4096-byte cut-off).
// Layout: sector 0 the FAT, sector 1 the directory, then the streams.
struct CompoundLayout {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> first_sector;         // of each stream
    static constexpr std::size_t kFatOffset = 512;   // sector 0
    static constexpr std::size_t kDirOffset = 1024;  // sector 1
};

inline CompoundLayout MakeCompoundFile(
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> streams) {
    CompoundLayout out;
    std::vector<std::uint32_t> fat = {0xFFFFFFFD, 0xFFFFFFFE};  // FAT sector, directory
    std::vector<std::uint8_t> data;
    for (auto& [name, bytes] : streams) {
        if (bytes.size() < 4096)
            bytes.resize(4096, 0);
        std::uint32_t first = static_cast<std::uint32_t>(fat.size());
        std::size_t sectors = (bytes.size() + 511) / 512;
        for (std::size_t i = 0; i < sectors; ++i) {
            fat.push_back(i + 1 == sectors ? 0xFFFFFFFE
                                           : first + static_cast<std::uint32_t>(i) + 1);
        }
        out.first_sector.push_back(first);
        bytes.resize(sectors * 512, 0);
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    if (fat.size() > 128 || streams.size() > 3)
        std::abort();  // one FAT sector, one dir sector
    fat.resize(128, 0xFFFFFFFF);

    std::vector<std::uint8_t>& f = out.bytes;
    f.assign(512 * 3, 0);
    const std::uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(f.data(), sig, 8);
    PutLe(f, 0x18, 0x3E, 2);
    PutLe(f, 0x1A, 3, 2);
    PutLe(f, 0x1C, 0xFFFE, 2);
    PutLe(f, 0x1E, 9, 2);
    PutLe(f, 0x20, 6, 2);
    PutLe(f, 0x2C, 1, 4);           // FAT sectors
    PutLe(f, 0x30, 1, 4);           // first directory sector
    PutLe(f, 0x38, 4096, 4);        // mini stream cut-off
    PutLe(f, 0x3C, 0xFFFFFFFE, 4);  // no mini FAT
    PutLe(f, 0x44, 0xFFFFFFFE, 4);  // no DIFAT sectors
    for (int i = 0; i < 109; ++i)
        PutLe(f, 0x4C + 4 * i, i == 0 ? 0 : 0xFFFFFFFF, 4);
    for (std::size_t i = 0; i < fat.size(); ++i)
        PutLe(f, CompoundLayout::kFatOffset + 4 * i, fat[i], 4);

    auto entry = [&](int index, const std::string& name, std::uint8_t type, std::uint32_t child,
                     std::uint32_t right, std::uint32_t start, std::uint32_t size) {
        std::size_t e = CompoundLayout::kDirOffset + 128 * static_cast<std::size_t>(index);
        for (std::size_t i = 0; i < name.size(); ++i)
            PutLe(f, e + 2 * i, static_cast<std::uint8_t>(name[i]), 2);
        PutLe(f, e + 0x40, 2 * (name.size() + 1), 2);
        f[e + 0x42] = type;
        f[e + 0x43] = 1;
        PutLe(f, e + 0x44, 0xFFFFFFFF, 4);
        PutLe(f, e + 0x48, right, 4);
        PutLe(f, e + 0x4C, child, 4);
        PutLe(f, e + 0x74, start, 4);
        PutLe(f, e + 0x78, size, 4);
    };
    entry(0, "Root Entry", 5, streams.empty() ? 0xFFFFFFFF : 1, 0xFFFFFFFF, 0xFFFFFFFE, 0);
    for (std::size_t i = 0; i < streams.size(); ++i) {
        std::uint32_t right =
            i + 1 < streams.size() ? static_cast<std::uint32_t>(i + 2) : 0xFFFFFFFF;
        entry(static_cast<int>(i) + 1, streams[i].first, 2, 0xFFFFFFFF, right, out.first_sector[i],
              static_cast<std::uint32_t>(streams[i].second.size()));
    }
    for (std::size_t i = streams.size() + 1; i < 4; ++i) {
        std::size_t e = CompoundLayout::kDirOffset + 128 * i;
        PutLe(f, e + 0x44, 0xFFFFFFFF, 4);
        PutLe(f, e + 0x48, 0xFFFFFFFF, 4);
        PutLe(f, e + 0x4C, 0xFFFFFFFF, 4);
    }
    f.insert(f.end(), data.begin(), data.end());
    return out;
}

// A zip written with libzip: entries in order, each stored or deflated.
struct ZipEntry {
    std::string name;
    std::string data;
    bool stored = false;
};

inline bool MakeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (z == nullptr)
        return false;
    for (const auto& e : entries) {
        zip_source_t* src = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
        zip_int64_t idx = zip_file_add(z, e.name.c_str(), src, ZIP_FL_OVERWRITE);
        if (idx < 0) {
            zip_source_free(src);
            zip_discard(z);
            return false;
        }
        zip_set_file_compression(z, static_cast<zip_uint64_t>(idx),
                                 e.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    return zip_close(z) == 0;
}

}  // namespace kv::testing
