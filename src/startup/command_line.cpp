/*
 * Turns the program's joined arguments, or the Command value of an INI file beside the program,
 * into the values that choose what the program opens. InterpretCommandLine turns quotes into
 * blanks. It then strips from the end of the line, in this order, a scramble switch, a batch
 * switch, and the last "PG5=" with the text after it. What remains is tried first as a
 * configuration workbook and then as a settings file. Errors go to `dialogs` and leave the
 * result's kind at None; FindProgramOption and JoinArguments work on the raw arguments beforehand.
 */
#include "startup/command_line.h"

#include <filesystem>

#include "environment/fault.h"
#include "environment/ini_file.h"
#include "environment/numeric.h"
#include "environment/paths.h"
#include "environment/text.h"
#include "workbook/workbook_family.h"

namespace kv {
namespace {

// The file, section and key that may hold a command that replaces the process's arguments.
constexpr const char* kIniName = "KVConfig.ini";
constexpr const char* kCommandSection = "VERavudirozudu";
constexpr const char* kCommandKey = "Command";

// True when `line` ends with `switch_text` (any case), found from the end.
bool EndsWithSwitch(const std::string& line, std::string_view switch_text) {
    // Only the last occurrence can end the line. Both switch texts begin with a blank, so a line
    // that is only "-cmp" never matches.
    std::size_t p = FindLastNoCase(line, switch_text);
    return p != std::string::npos && p + switch_text.size() == line.size();
}

// A full path: absolute here, or a Windows-made one (UNC or drive).
bool IsFullPathArgument(const std::string& text) {
    // The markers may stand anywhere in the text, so a Windows-made path counts as full even on a
    // system where IsFullPath rejects it.
    return IsFullPath(text) || text.find("\\\\") != std::string::npos ||
           text.find(":\\") != std::string::npos;
}

// The INI file beside the program. Its name is matched without regard to case,
// as on the platform the file usually comes from.
std::string IniPathIn(const std::string& directory) {
    // The usual spelling is tried first, so the folder is listed only when that name is missing.
    const std::string exact = directory + kNativeSeparator + kIniName;
    if (FileExists(exact))
        return exact;
    // The error-code form ends the scan quietly when the folder cannot be read, instead of
    // throwing. When several spellings exist, the first entry the folder lists wins, and the
    // listing order is unspecified.
    std::error_code ec;
    for (std::filesystem::directory_iterator
             it(ToSystemPath(directory.empty() ? "/" : directory), ec),
         end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = FromSystemPath(it->path().filename());
        const std::string path = directory + kNativeSeparator + name;
        if (EqualsNoCase(name, kIniName) && FileExists(path))
            return path;
    }
    // When nothing matches, the usual spelling is still returned; the caller checks whether the
    // file exists.
    return exact;
}

}  // namespace

ProgramOptionRequest FindProgramOption(const std::vector<std::string>& arguments) {
    // Arguments are checked in order and the first option decides. The comparisons are exact, so
    // "--HELP" and "--help=x" count as unknown.
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h")
            return {ProgramOption::Help, argument};
        if (argument == "--version")
            return {ProgramOption::Version, argument};
        if (argument.rfind("--", 0) == 0)
            return {ProgramOption::Unknown, argument};
    }
    return {};
}

std::string JoinArguments(const std::vector<std::string>& arguments) {
    std::string line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // An empty argument still adds its blank: "a", "", "b" gives "a  b".
        if (i > 0)
            line += ' ';
        line += arguments[i];
    }
    return line;
}

std::string JoinArguments(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    // Starts at 1 to leave out the program's own name.
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return JoinArguments(arguments);
}

CommandLineResult InterpretCommandLine(ProgramValues& values, const CommandLineInput& input,
                                       Dialogs& dialogs) {
    CommandLineResult result;
    // Set first, so the INI path is known on every return, the error returns included.
    values.kvconfig_ini_path = IniPathIn(input.program_directory);
    std::string line = input.process_command_line;

    if (FileExists(values.kvconfig_ini_path)) {
        IniFile ini;
        // When the file exists but will not load, the Command value is unknown. The process line
        // alone then decides batch_requested, and the function returns before the PG5 and batch
        // values are reset or parsed.
        if (!ini.Load(values.kvconfig_ini_path)) {
            // The command of the file is unknown: the arguments tell whether a
            // batch compile was asked for.
            std::string given = line;
            for (char& c : given) {
                if (c == '"')
                    c = ' ';
            }
            result.batch_requested = EndsWithSwitch(Trim(given), " -cmp");
            dialogs.Message("Command Error on " + PathToText(values.kvconfig_ini_path),
                            Icon::Critical);
            return result;
        }
        // A value that starts with a backslash is relative to the program folder and is joined to
        // it untrimmed. Any other value is trimmed. An empty value keeps the process line and
        // shows no message.
        const std::string value = TextToPath(ini.Get(kCommandSection, kCommandKey));
        if (!value.empty()) {
            if (value.front() == '\\') {
                line = input.program_directory + value;
            } else {
                line = Trim(value);
            }
            dialogs.Message("Command Line from text file = " + PathToText(line), Icon::Information);
        }
    }

    // Reset before parsing, so a line without "PG5=" or " -cmp" keeps nothing from an earlier
    // call.
    values.pg5_version = 0;
    values.pg5_version_text.clear();
    values.batch = false;

    // An empty line is no error: it opens nothing, shows no message and takes the current folder
    // as the project folder. The test runs before quotes are removed, so a line of only quotes
    // passes it and later fails the version check.
    if (Trim(line).empty()) {
        values.command_line.clear();
        values.project_directory = input.current_directory;
        return result;
    }

    // Quotes become blanks instead of being removed. This keeps the blanks inside a quoted path
    // and gives a switch after a closing quote its leading blank. The line is never split at
    // blanks; parsing only looks for switches and "PG5=" from the end.
    for (char& c : line) {
        if (c == '"')
            c = ' ';
    }
    line = Trim(line);

    // Checked before " -cmp", so the scramble switch counts only as the very last word; 5 is the
    // length of " -cpt". Scrambling returns before the version check, so it needs no PG5 version.
    if (EndsWithSwitch(line, " -cpt")) {
        result.scramble = true;
        result.scramble_path = NativePath(Trim(line.substr(0, line.size() - 5)));
        values.command_line = line;
        return result;
    }
    if (EndsWithSwitch(line, " -cmp")) {
        values.batch = true;
        result.batch_requested = true;
        // 5 is the length of " -cmp". Only this one trailing switch is removed, so in "x.txt -cpt
        // -cmp" the " -cpt" stays in the path.
        line = Trim(line.substr(0, line.size() - 5));
    }

    // Finds the last "PG5=" in any case; earlier ones stay in the path. For "plant.kvcf PG5=21265"
    // the line becomes "plant.kvcf", "21265" is stored whole as text, and 21 is read from its
    // first two characters.
    std::size_t key = FindLastNoCase(line, "PG5=");
    if (key != std::string::npos) {
        const std::string after = line.substr(key + 4);
        values.pg5_version_text = PathToText(after);
        // Only two characters are read, so "2.1" gives "2." and reads as 2. When NumericValue
        // refuses the pair (as with "&H"), the version stays 0.
        try {
            values.pg5_version = ToInt32(NumericValue(after.substr(0, 2)));
        } catch (const Fault&) {
            values.pg5_version = 0;
        }
        line = Trim(line.substr(0, key));
    }
    values.command_line = line;

    // Only a line with the flag set, no "PG5=", no batch and ".kvcf" somewhere in it skips the
    // version check. Any other line keeps the check.
    const bool opened_by_desktop = input.settings_without_pg5 && key == std::string::npos &&
                                   !values.batch && FindNoCase(line, ".kvcf") != std::string::npos;
    // The valid range is 13 to 29, both included. On failure command_line and the PG5 values stay
    // set for the caller.
    if (!opened_by_desktop &&
        (values.pg5_version < kFirstValidPg5 || values.pg5_version > kLastValidPg5)) {
        dialogs.Message("Invalid PG5 version : " + IntText(values.pg5_version), Icon::Exclamation);
        return result;
    }

    // Workbooks are tried before settings files, and their line is kept as given, relative or not.
    if (const std::string extension = ConfigurationWorkbookExtension(line); !extension.empty()) {
        values.workbook_extension = extension;
        result.kind = CommandKind::Workbook;
        return result;
    }
    // ".kvcf" may stand anywhere in the line, not only at its end, so "plant.kvcf -cmp" with the
    // switch mid-line still resolves as a settings file.
    if (FindNoCase(line, ".kvcf") != std::string::npos) {
        std::string current = input.current_directory;
        // A relative line is joined to the current folder; a full one is kept as it is.
        line = IsFullPathArgument(line) ? Trim(line) : AddBackslash(current) + Trim(line);
        values.command_line = line;
        const std::size_t separator = LastSeparator(line);
        const std::string directory =
            separator == std::string::npos ? std::string() : line.substr(0, separator);
        // A line without a separator is all name with an empty folder. For "plant.kvcf -cmp" the
        // name loses its last five characters and gives project name "plant.kvcf".
        const std::string name = separator == std::string::npos ? line : line.substr(separator + 1);
        values.project_directory = NativePath(directory);
        // The name less ".kvcf" (its last five characters); a shorter name has none.
        values.project_name = name.size() >= 5 ? name.substr(0, name.size() - 5) : std::string();
        result.kind = CommandKind::Settings;
        return result;
    }

    // Anything else is refused. The message shows the line in the PathToText form, and the kind
    // stays None.
    dialogs.Message("Bad command line argument!\r" + PathToText(line), Icon::Critical);
    return result;
}

}  // namespace kv
