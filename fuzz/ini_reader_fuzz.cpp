// The INI reader as the settings file, KVConfig.ini and the registry store use
// it: the bytes are parsed in memory, queried with the names they hold, changed,
// written and read back; and read from a file through the profile functions,
// the registry store and the settings file reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "environment/ini_file.h"
#include "environment/recording_dialogs.h"
#include "environment/registry.h"
#include "fuzz_support.h"
#include "ui/settings_file.h"

namespace {

// Enough names to reach every lookup without making one input slow.
constexpr std::size_t kNamesTried = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(kv::fuzz::AsText(data, size));

    kv::IniFile ini;
    ini.Parse(bytes);
    std::vector<std::string> sections = ini.Sections();
    if (sections.size() > kNamesTried)
        sections.resize(kNamesTried);
    sections.push_back("KVCONFIG");
    sections.push_back("GROUPS");
    std::string first_key = "DataFile";
    for (const std::string& section : sections) {
        (void)ini.HasSection(section);
        (void)ini.Section(section);
        std::vector<std::string> keys = ini.Keys(section);
        if (keys.size() > kNamesTried)
            keys.resize(kNamesTried);
        for (const std::string& key : keys) {
            (void)ini.Get(section, key);
            (void)ini.Bytes(section, key);
            (void)ini.Value(section, key);
            (void)ini.Has(section, key);
            first_key = key;
        }
    }

    const std::string& section = sections.front();
    kv::IniFile changed = ini;
    (void)changed.Set(section, first_key, "value");
    (void)changed.Set(section, "NewKey", bytes.substr(0, 64));
    // A whole value, as a long DataFile is written back.
    (void)changed.SetBytes(section, "Whole", bytes.substr(0, 4096));
    (void)changed.Remove(section, first_key);
    changed.EmptySection(section);
    (void)changed.Set("Added", "Key", "value");
    kv::IniFile reread;
    reread.Parse(changed.Serialize());

    // The same bytes as files: profile functions, registry store, settings file.
    const std::string path = kv::fuzz::Scratch().Write("fuzz.ini", bytes);
    (void)kv::ReadIniString(path, section, first_key);
    (void)kv::ReadIniSection(path, section);

    kv::Registry registry(path, kv::fuzz::FastFileOps());
    (void)registry.RegGetString(kv::kHkeyLocalMachine, kv::kProgramKey, "UseOpenOffice");
    if (section.rfind("HKEY_", 0) == 0) {
        const std::size_t slash = section.find('\\');
        if (slash != std::string::npos)
            (void)registry.RegGetString(kv::kHkeyLocalMachine, section.substr(slash + 1),
                                        first_key);
    }
    kv::RecordingDialogs dialogs;
    registry.RegSetString(kv::kHkeyCurrentUser, "Software\\Fuzz", "Name", "text", dialogs);

    kv::ProgramValues values;
    values.project_directory = kv::fuzz::Scratch().path();
    values.settings_path = kv::fuzz::Scratch().Write("fuzz.kvcf", bytes);
    (void)kv::LoadSettings(values);
    kv::GroupSettings groups;
    kv::InitGroups(groups);
    (void)kv::ReadGroupSettings(values, groups);
    kv::DetectGroupChanges(groups);
    return 0;
}
