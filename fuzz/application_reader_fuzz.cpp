// The application file reader and the catalogue's test of a file. The first
// byte chooses the form: odd, the rest is plain text that is scrambled line by
// line first (so mutations act on the file's meaning); even, the rest is the
// file's bytes as they are.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "application/application_reader.h"
#include "application/catalogue.h"
#include "application/scrambling.h"
#include "environment/recording_dialogs.h"
#include "fuzz_support.h"

namespace {

std::string ScrambleText(std::string_view text) {
    std::string out;
    long long line_number = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out += kv::ScrambleLine(line, line_number++);
        out += "\r\n";
        start = end + 1;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    std::string_view rest = kv::fuzz::AsText(data + 1, size - 1);
    const std::string bytes = (data[0] & 1) != 0 ? ScrambleText(rest) : std::string(rest);
    const std::string path = kv::fuzz::Scratch().Write("fuzz.ravo", bytes);

    kv::RecordingDialogs dialogs;
    kv::ApplicationCatalogue catalogue;
    catalogue.count = 1;
    catalogue.entries[1].file_base_name = "fuzz";
    catalogue.entries[1].file_path = path;
    kv::TestApplicationFile(catalogue, 1, dialogs);

    kv::ProgramValues program;
    program.version_text = "3.0.000";
    program.workbook_extension = (data[0] & 2) != 0 ? ".sxc" : ".xls";
    program.batch = (data[0] & 4) != 0;
    program.project_directory = kv::fuzz::Scratch().path();
    // The reader expects a fresh definition; rebuilding it in the same block spares
    // the mapping of 1.3 MB per input. It is rebuilt after the read, so that what
    // an input allocates is freed within it and libFuzzer sees no growth to check.
    static const std::unique_ptr<kv::ApplicationDefinition> definition =
        std::make_unique<kv::ApplicationDefinition>();
    kv::ApplicationReadContext context{"FUZZ", catalogue, program, dialogs, *definition, {}};
    (void)kv::ReadApplicationFile(context);
    std::destroy_at(definition.get());
    std::construct_at(definition.get());
    return 0;
}
