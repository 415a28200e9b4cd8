#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "workbook/read_limits.h"
#include "workbook/workbook.h"

namespace kv {

// Reads an OpenDocument spreadsheet (.ods) or an OpenOffice.org 1.x one (.sxc):
// content.xml streamed from the zip, never held whole. Throws kv::Fault for a
// file that is damaged, unpacks to more than `max_unpacked` bytes, or is not a
// spreadsheet.
Workbook ReadOpenDocumentFile(const std::string& path,
                              std::uint64_t max_unpacked = read_limits::kMaxUnpackedBytes);

// The same over the XML of content.xml (or a flat .fods document), fed in pieces.
class OpenDocumentParser {
  public:
    OpenDocumentParser();
    ~OpenDocumentParser();
    OpenDocumentParser(const OpenDocumentParser&) = delete;
    OpenDocumentParser& operator=(const OpenDocumentParser&) = delete;

    void Feed(std::string_view chunk, bool last);
    Workbook Take();

  private:
    struct State;
    State* state_;
};

}  // namespace kv
