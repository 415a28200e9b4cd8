/*
 * Loads a workbook file into a Workbook, choosing the reader by the file's first bytes rather than
 * by its name. Read checks that the path is a regular file, sniffs the content and compares its
 * family with what the extension promises. It then dispatches: compound files are read whole into
 * memory, zips go to their readers by path, and flat XML is streamed in chunks. Problems surface
 * as faults; LoadWorkbook turns them and other exceptions into a description and an empty
 * workbook, and DetectWorkbookKind maps any exception to Unknown.
 */
#include "workbook/workbook_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <vector>

#include "environment/fault.h"
#include "environment/memory.h"
#include "environment/paths.h"
#include "environment/text.h"
#include "workbook/compound_file.h"
#include "workbook/ods_reader.h"
#include "workbook/read_limits.h"
#include "workbook/xls_reader.h"
#include "workbook/xlsx_reader.h"

namespace kv {

namespace {

namespace fs = std::filesystem;

// What the extension promises, or Unknown for one that promises nothing.
WorkbookFileKind KindOfExtension(const std::string& path) {
    const std::string ext = FromSystemPath(ToSystemPath(path).extension());
    // Template and add-in variants count with their family, e.g. "Book.XLTM" gives Xls. A path
    // with no extension gives Unknown, which later accepts any content.
    for (const char* e : {".xls", ".xlt", ".xla", ".xlw", ".xlsx", ".xlsm", ".xltx", ".xltm"}) {
        if (EqualsNoCase(ext, e))
            return WorkbookFileKind::Xls;
    }
    for (const char* e : {".sxc", ".stc", ".ods", ".ots"}) {
        if (EqualsNoCase(ext, e))
            return WorkbookFileKind::OpenDocument;
    }
    if (EqualsNoCase(ext, ".fods"))
        return WorkbookFileKind::FlatOpenDocument;
    return WorkbookFileKind::Unknown;
}

void CheckRegularFile(const std::string& path) {
    std::error_code ec;
    fs::file_status st = fs::status(ToSystemPath(path), ec);
    // A failed status query is reported as not found, like a missing path; a folder or device
    // raises the access fault instead.
    if (ec || !fs::exists(st))
        fault::Raise(fault::kFileNotFound);
    if (!fs::is_regular_file(st))
        fault::Raise(fault::kPathFileAccess);
}

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(ToSystemPath(path), std::ios::binary);
    if (!in)
        fault::Raise(fault::kPermissionDenied);
    in.seekg(0, std::ios::end);
    // The size comes from seeking to the end. A negative tellg means no size could be had, and
    // anything over kMaxFileBytes is refused before any memory is reserved.
    std::streamoff size = in.tellg();
    if (size < 0)
        fault::Raise(fault::kPathFileAccess);
    if (static_cast<std::uint64_t>(size) > read_limits::kMaxFileBytes)
        read_limits::TooLarge();
    in.seekg(0);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    PrefaultForWriting(bytes.data(), bytes.capacity());
    bytes.resize(static_cast<std::size_t>(size));
    // Getting fewer bytes than measured raises the access fault; an empty file gives an empty
    // vector.
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        fault::Raise(fault::kPathFileAccess);
    }
    return bytes;
}

WorkbookFileKind KindOfContent(const std::string& path) {
    std::ifstream in(ToSystemPath(path), std::ios::binary);
    if (!in)
        fault::Raise(fault::kPermissionDenied);
    char head[8] = {};
    in.read(head, sizeof head);
    // gcount says how many of the eight bytes arrived, so a file shorter than a signature fails
    // the length checks instead of comparing the zeros head started with.
    std::size_t n = static_cast<std::size_t>(in.gcount());
    static constexpr unsigned char kOle[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (n == 8 && std::memcmp(head, kOle, 8) == 0)
        return WorkbookFileKind::Xls;
    if (n >= 4 && std::memcmp(head, "PK\x03\x04", 4) == 0) {
        // A zip that IsOfficeOpenXmlPackage rejects is taken as OpenDocument whatever it holds,
        // and is left to that reader to accept or refuse.
        return IsOfficeOpenXmlPackage(path) ? WorkbookFileKind::OfficeOpenXml
                                            : WorkbookFileKind::OpenDocument;
    }
    std::string_view h(head, n);
    if (h.substr(0, 5) == "<?xml" || h.substr(0, 8) == "\xEF\xBB\xBF<?xml") {
        return WorkbookFileKind::FlatOpenDocument;
    }
    return WorkbookFileKind::Unknown;
}

Workbook ReadFlat(const std::string& path) {
    std::ifstream in(ToSystemPath(path), std::ios::binary);
    if (!in)
        fault::Raise(fault::kPermissionDenied);
    OpenDocumentParser parser;
    std::vector<char> buf(1 << 16);
    // Reading in 64 KiB pieces with a running total stops an oversized file before the parser has
    // seen all of it. The closing Feed with true ends the document before Take.
    std::uint64_t total = 0;
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        std::size_t n = static_cast<std::size_t>(in.gcount());
        if (n == 0)
            break;
        total += n;
        if (total > read_limits::kMaxUnpackedBytes)
            read_limits::TooLarge();
        parser.Feed(std::string_view(buf.data(), n), false);
    }
    parser.Feed({}, true);
    return parser.Take();
}

Workbook Read(const std::string& path) {
    CheckRegularFile(path);
    WorkbookFileKind content = KindOfContent(path);
    WorkbookFileKind promised = KindOfExtension(path);
    if (content == WorkbookFileKind::Unknown)
        read_limits::Invalid();
    // Both Excel kinds under an Excel extension: the family is what counts.
    const WorkbookFileKind family =
        content == WorkbookFileKind::OfficeOpenXml ? WorkbookFileKind::Xls : content;
    // For example, an .ods path holding an .xlsx zip promises OpenDocument but has family Xls, so
    // it is refused. An .xlsm path holding a compound file passes.
    if (promised != WorkbookFileKind::Unknown && promised != family)
        read_limits::Invalid();
    switch (content) {
        case WorkbookFileKind::Xls:
            return ReadXlsFile(ReadAll(path));
        case WorkbookFileKind::OpenDocument:
            return ReadOpenDocumentFile(path);
        case WorkbookFileKind::FlatOpenDocument:
            return ReadFlat(path);
        case WorkbookFileKind::OfficeOpenXml:
            return ReadOfficeOpenXmlFile(path);
        case WorkbookFileKind::Unknown:
            break;
    }
    read_limits::Invalid();
}

}  // namespace

WorkbookFileKind DetectWorkbookKind(const std::string& path) {
    try {
        return KindOfContent(path);
    } catch (...) {
        return WorkbookFileKind::Unknown;
    }
}

bool LoadWorkbook(const std::string& path, Workbook& out, std::string& description) {
    try {
        out = Read(NativePath(path));
        return true;
    } catch (const Fault& f) {
        description = f.description();
    } catch (const std::bad_alloc&) {
        description = "Out of memory";
    } catch (const std::exception&) {
        description = "Invalid file format";
    }
    // Reset on every failure, so the caller never keeps whatever out held before the call.
    out = Workbook{};
    return false;
}

}  // namespace kv
