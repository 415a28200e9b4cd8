/*
 * Builds a zip archive entirely in memory with libzip. The constructor opens an archive over an
 * empty, growable buffer source. Add queues entries that point at the callers' strings without
 * copying them, and Close writes the archive into that source and copies its bytes out.
 * zip_source_keep holds the source past zip_close, which would otherwise free it, so Close can
 * still read it. Calls run as Add any number of times, then Close once.
 */
#pragma once

#include <zip.h>

#include <ctime>
#include <string>

namespace kv {

// The zip built in memory; the entries' texts must outlive Close.
class MemoryZip {
  public:
    MemoryZip() {
        zip_error_init(&error_);
        source_ = zip_source_buffer_create(nullptr, 0, 0, &error_);
        // If either step fails, the pointer stays null, and Add and Close then return false.
        if (!source_)
            return;
        zip_source_keep(source_);
        archive_ = zip_open_from_source(source_, ZIP_TRUNCATE, &error_);
    }
    ~MemoryZip() {
        if (archive_)
            zip_discard(archive_);
        if (source_)
            zip_source_free(source_);
        zip_error_fini(&error_);
    }
    MemoryZip(const MemoryZip&) = delete;
    MemoryZip& operator=(const MemoryZip&) = delete;

    bool Add(const char* name, const std::string& data, bool compress) {
        if (!archive_)
            return false;
        zip_source_t* entry = zip_source_buffer(archive_, data.data(), data.size(), 0);
        if (!entry)
            return false;
        const zip_int64_t index = zip_file_add(archive_, name, entry, ZIP_FL_ENC_UTF_8);
        // If zip_file_add fails it does not take ownership of the entry source, so the entry
        // source is freed here.
        if (index < 0) {
            zip_source_free(entry);
            return false;
        }
        const auto i = static_cast<zip_uint64_t>(index);
        return zip_set_file_compression(archive_, i, compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) ==
                   0 &&
               zip_file_set_mtime(archive_, i, std::time(nullptr), 0) == 0;
    }

    // Finishes the archive and hands over its bytes.
    bool Close(std::string& bytes) {
        if (!archive_)
            return false;
        const int closed = zip_close(archive_);
        if (closed != 0)
            return false;
        // A successful zip_close has already freed the archive, so the pointer is cleared to keep
        // the destructor from discarding it a second time.
        archive_ = nullptr;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_source_stat(source_, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return false;
        if (zip_source_open(source_) != 0)
            return false;
        bytes.resize(static_cast<std::size_t>(st.size));
        const zip_int64_t read = zip_source_read(source_, bytes.data(), st.size);
        zip_source_close(source_);
        return read >= 0 && static_cast<zip_uint64_t>(read) == st.size;
    }

  private:
    zip_error_t error_;
    zip_source_t* source_ = nullptr;
    zip_t* archive_ = nullptr;
};

}  // namespace kv
