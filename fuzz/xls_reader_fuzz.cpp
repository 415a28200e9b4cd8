// The .xls reader over arbitrary bytes: a compound file with a BIFF stream, or
// the workbook stream alone. Damaged input must end in kv::Fault, nothing else.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "environment/fault.h"
#include "workbook/xls_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    try {
        kv::Workbook wb = kv::ReadXlsFile(bytes);
        (void)wb;
    } catch (const kv::Fault&) {
    }
    // The stream reader on its own reaches record parsing without the container.
    for (bool biff8 : {true, false}) {
        try {
            kv::Workbook wb = kv::ReadBiffStream(bytes, biff8);
            (void)wb;
        } catch (const kv::Fault&) {
        }
    }
    return 0;
}
