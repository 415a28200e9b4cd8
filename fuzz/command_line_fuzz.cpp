// The command line's interpretation and the programs' options. The input is the
// arguments, one per line, then optionally a NUL and the content of a
// KVConfig.ini beside the program (whose Command key replaces the arguments).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "environment/recording_dialogs.h"
#include "fuzz_support.h"
#include "startup/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = kv::fuzz::AsText(data, size);
    const std::size_t nul = input.find('\0');
    std::string_view args = input.substr(0, nul);

    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start <= args.size()) {
        std::size_t end = args.find('\n', start);
        if (end == std::string_view::npos)
            end = args.size();
        arguments.emplace_back(args.substr(start, end - start));
        start = end + 1;
    }

    // The options are decided on the arguments as given.
    const kv::ProgramOptionRequest option = kv::FindProgramOption(arguments);
    if ((option.option == kv::ProgramOption::None) != option.argument.empty())
        std::abort();

    const std::string ini = kv::fuzz::Scratch() / "KVConfig.ini";
    if (nul != std::string_view::npos)
        kv::fuzz::Scratch().Write("KVConfig.ini", input.substr(nul + 1));
    else
        ::unlink(ini.c_str());

    kv::CommandLineInput platform;
    platform.program_directory = kv::fuzz::Scratch().path();
    platform.current_directory = "/work/project";
    platform.process_command_line = kv::JoinArguments(arguments);
    kv::ProgramValues values;
    kv::RecordingDialogs dialogs;
    kv::CommandLineResult result = kv::InterpretCommandLine(values, platform, dialogs);
    // A batch flag is always a batch request.
    if (values.batch && !result.batch_requested)
        std::abort();
    return 0;
}
