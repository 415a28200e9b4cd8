// The .sxc/.ods reader: input starting with "PK" is a whole zip read from a
// file (and through LoadWorkbook, which detects the kind); anything else is the
// XML of content.xml fed to the parser in pieces, so that mutations reach the
// XML handling without having to survive compression.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "environment/fault.h"
#include "fuzz_support.h"
#include "workbook/ods_reader.h"
#include "workbook/workbook_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes = kv::fuzz::AsText(data, size);
    if (bytes.substr(0, 2) == "PK") {
        const std::string path = kv::fuzz::Scratch().Write("fuzz.ods", bytes);
        try {
            kv::Workbook wb = kv::ReadOpenDocumentFile(path, 16u << 20);
            (void)wb;
        } catch (const kv::Fault&) {
        }
        kv::Workbook wb;
        std::string description;
        (void)kv::LoadWorkbook(path, wb, description);
        return 0;
    }
    try {
        kv::OpenDocumentParser parser;
        // Uneven pieces: element and character boundaries fall inside a piece.
        std::size_t at = 0;
        std::size_t piece = 1 + size % 7;
        while (at + piece < bytes.size()) {
            parser.Feed(bytes.substr(at, piece), false);
            at += piece;
            piece = piece * 3 + 1;
        }
        parser.Feed(bytes.substr(at), true);
        kv::Workbook wb = parser.Take();
        (void)wb;
    } catch (const kv::Fault&) {
    }
    return 0;
}
