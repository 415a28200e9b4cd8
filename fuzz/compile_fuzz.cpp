// A whole compile of a fuzzed workbook against the example application
// (examples/plant.ravo). The workbook is an .xls file (compound file
// signature), a zip (.sxc/.ods) or, for anything else, the XML of content.xml;
// the XML form lets mutations reach the cells, which is what the compile reads.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "application/application_reader.h"
#include "application/catalogue.h"
#include "compiler/compile_driver.h"
#include "environment/fault.h"
#include "environment/recording_dialogs.h"
#include "fuzz_support.h"
#include "workbook/ods_reader.h"
#include "workbook/xls_reader.h"

namespace {

const kv::ApplicationDefinition& PlantApplication() {
    static const std::unique_ptr<kv::ApplicationDefinition> definition = [] {
        kv::RecordingDialogs dialogs;
        kv::ApplicationCatalogue catalogue;
        kv::ScanDirectory(catalogue, std::string(KV_SOURCE_DIR) + "/examples", dialogs);
        kv::ProgramValues program;
        program.version_text = "3.0.000";
        program.workbook_extension = ".xls";
        program.batch = true;
        auto def = std::make_unique<kv::ApplicationDefinition>();
        kv::ApplicationReadContext context{"plant", catalogue, program, dialogs, *def, {}};
        if (!kv::ReadApplicationFile(context))
            std::abort();  // the fixed application must read, or nothing is tested
        return def;
    }();
    return *definition;
}

bool ReadWorkbook(std::string_view bytes, kv::Workbook& out) {
    try {
        if (bytes.substr(0, 4) == "\xD0\xCF\x11\xE0") {
            out = kv::ReadXlsFile(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        } else if (bytes.substr(0, 2) == "PK") {
            out = kv::ReadOpenDocumentFile(kv::fuzz::Scratch().Write("fuzz.sxc", bytes), 16u << 20);
        } else {
            kv::OpenDocumentParser parser;
            parser.Feed(bytes, true);
            out = parser.Take();
        }
        return true;
    } catch (const kv::Fault&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kv::ApplicationDefinition& plant = PlantApplication();
    if (size == 0)
        return 0;
    // First byte: cell-text rule and group selection; the rest is the workbook.
    const std::uint8_t mode = data[0];
    kv::Workbook workbook;
    if (!ReadWorkbook(kv::fuzz::AsText(data + 1, size - 1), workbook))
        return 0;

    // One definition reused: a fresh 1.3 MB block per input costs more than the compile.
    static const std::unique_ptr<kv::ApplicationDefinition> app =
        std::make_unique<kv::ApplicationDefinition>();
    *app = plant;
    kv::ProgramValues values;
    values.version_text = "3.0.000";
    values.workbook_path = kv::fuzz::Scratch() / "plant.xls";
    values.use_openoffice = (mode & 1) != 0 ? 1 : 0;
    values.batch = (mode & 2) != 0;
    kv::GroupTable groups;
    for (char letter : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ@#$&0123456789"))
        groups.Select(letter, true);
    if ((mode & 4) != 0)
        groups.Select('A', true, "2..5,9");
    kv::RecordingDialogs dialogs;
    kv::WorkbookAccess access(dialogs, values.workbook_path,
                              kv::CellTextRuleFor(values.use_openoffice));
    kv::MemoryCompileView view;
    auto clock = [] { return kv::DateTime{2026, 12, 13, 10, 20, 30}; };
    auto open = [&] {
        access.Attach(std::move(workbook));
        return true;
    };
    kv::CompileContext ctx{
        values, *app, groups, access, view, dialogs, kv::fuzz::Scratch() / "plant.src",
        clock,  open};
    ctx.file_ops = &kv::fuzz::FastFileOps();
    const kv::CompileOutcome outcome = kv::RunCompile(ctx);
    // KV_FUZZ_VERBOSE=1: how each input ended, to see that the seeds compile.
    if (std::getenv("KV_FUZZ_VERBOSE") != nullptr) {
        std::fprintf(stderr, "ending %d, %d warnings, %zu log bytes\n",
                     static_cast<int>(outcome.ending), outcome.warnings, view.log.size());
    }
    return 0;
}
