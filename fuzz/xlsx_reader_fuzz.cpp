// The .xlsx reader: input starting with "PK" is a whole package (read from
// memory, and from a file through LoadWorkbook, which detects the kind);
// anything else is split at NUL bytes into a sheet, shared strings, styles and
// a workbook part, packed into a stored zip around them, so that mutations
// reach the XML handling without having to survive compression.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "environment/fault.h"
#include "fuzz_support.h"
#include "workbook/memory_zip.h"
#include "workbook/workbook_reader.h"
#include "workbook/xlsx_reader.h"

namespace {

constexpr const char* kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string Package(std::string_view bytes) {
    std::string parts[4];
    for (int i = 0; i < 4; ++i) {
        const std::size_t nul = bytes.find('\0');
        parts[i] = std::string(bytes.substr(0, nul));
        bytes = nul == std::string_view::npos ? std::string_view() : bytes.substr(nul + 1);
    }
    if (parts[3].empty()) {
        parts[3] = std::string("<workbook xmlns:r=\"") + kRelNs +
                   "\"><sheets><sheet name=\"S\" r:id=\"s\"/><sheet name=\"T\" r:id=\"s\"/>"
                   "</sheets></workbook>";
    }
    const std::string types = "<Types/>";
    const std::string rels = std::string("<Relationships><Relationship Id=\"s\" Type=\"") + kRelNs +
                             "/worksheet\" Target=\"sheet.xml\"/><Relationship Id=\"t\" Type=\"" +
                             kRelNs + "/sharedStrings\" Target=\"strings.xml\"/>" +
                             "<Relationship Id=\"y\" Type=\"" + kRelNs +
                             "/styles\" Target=\"styles.xml\"/></Relationships>";
    kv::MemoryZip zip;
    std::string out;
    if (!zip.Add("[Content_Types].xml", types, false) ||
        !zip.Add("xl/sheet.xml", parts[0], false) || !zip.Add("xl/strings.xml", parts[1], false) ||
        !zip.Add("xl/styles.xml", parts[2], false) ||
        !zip.Add("xl/workbook.xml", parts[3], false) ||
        !zip.Add("xl/_rels/workbook.xml.rels", rels, false) || !zip.Close(out)) {
        return {};
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes = kv::fuzz::AsText(data, size);
    if (bytes.substr(0, 2) == "PK") {
        try {
            kv::Workbook wb = kv::ReadOfficeOpenXmlBytes(bytes, 16u << 20);
            (void)wb;
        } catch (const kv::Fault&) {
        }
        const std::string path = kv::fuzz::Scratch().Write("fuzz.xlsx", bytes);
        kv::Workbook wb;
        std::string description;
        (void)kv::LoadWorkbook(path, wb, description);
        return 0;
    }
    const std::string package = Package(bytes);
    if (package.empty())
        return 0;
    try {
        kv::Workbook wb = kv::ReadOfficeOpenXmlBytes(package, 16u << 20);
        (void)wb;
    } catch (const kv::Fault&) {
    }
    return 0;
}
