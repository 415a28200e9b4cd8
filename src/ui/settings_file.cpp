#include "ui/settings_file.h"

#include <sys/stat.h>

#include "environment/atomic_file.h"
#include "environment/fault.h"
#include "environment/ini_file.h"
#include "environment/numeric.h"
#include "environment/paths.h"
#include "environment/text.h"

namespace kv {

namespace {

constexpr const char* kMainSection = "KVCONFIG";
constexpr const char* kGroupsSection = "GROUPS";

// Stored paths are relative to the settings file's own folder. The project
// directory starts out as that folder but an application's OutputFilePath moves
// it for the rest of the run; a save after that must still write what the next
// load resolves to the same workbook.
std::string ProjectDirectory(const ProgramValues& values) {
    std::string folder = DirectoryOf(values.settings_path);
    return folder.empty() ? values.project_directory : folder;
}

bool SamePathPrefix(std::string_view path, std::string_view base) {
    if (path.size() < base.size())
        return false;
    for (std::size_t i = 0; i < base.size(); ++i) {
        char a = path[i], b = base[i];
        if (IsSeparator(a) && IsSeparator(b))
            continue;
        if (ToUpperChar(a) != ToUpperChar(b))
            return false;
    }
    return true;
}

std::string WithBackslashes(std::string text) {
    for (char& c : text) {
        if (c == '/')
            c = '\\';
    }
    return text;
}

bool HasSeparator(std::string_view text) {
    return text.find_first_of("/\\") != std::string_view::npos;
}

bool PathExists(const std::string& path) {
    struct stat st;
    return stat(NativePath(path).c_str(), &st) == 0;
}

}  // namespace

void InitGroups(GroupSettings& settings) {
    settings.groups.Reset();
    settings.saved = settings.groups;
}

std::string MakeRelativePath(const std::string& project_directory, const std::string& path) {
    std::string base = PathToText(TrimRight(project_directory));
    if (base.empty() || !IsSeparator(base.back()))
        base += '\\';
    std::string text = PathToText(path);
    if (!SamePathPrefix(text, base))
        return text;
    std::string rest = WithBackslashes(text.substr(base.size()));
    return HasSeparator(rest) ? "..\\" + rest : rest;
}

std::string ResolvePath(const std::string& project_directory, const std::string& stored) {
    if (stored.size() >= 3 && stored[0] == '.' && stored[1] == '.' && IsSeparator(stored[2])) {
        return project_directory + NativePath(TextToPath(stored.substr(2)));
    }
    if (!HasSeparator(stored))
        return project_directory + kNativeSeparator + TextToPath(stored);
    return NativePath(TextToPath(stored));
}

bool LoadSettings(ProgramValues& values) {
    std::string bytes;
    if (!FileExists(values.settings_path) ||
        !ReadWholeFile(values.settings_path, bytes, kMaxIniFileBytes) || bytes.empty()) {
        return false;
    }
    IniFile ini;
    ini.Parse(bytes);
    std::string data_file;
    for (char c : ini.Get(kMainSection, "DataFile")) {
        if (c != '*')
            data_file.push_back(c);
    }
    if (data_file.empty())
        return false;
    values.workbook_path = ResolvePath(ProjectDirectory(values), data_file);
    return true;
}

bool ReadGroupSettings(const ProgramValues& values, GroupSettings& settings) {
    // A run started on a workbook has no settings file: no group is selected.
    std::string bytes;
    if (!values.settings_path.empty() &&
        (!FileExists(values.settings_path) ||
         !ReadWholeFile(values.settings_path, bytes, kMaxIniFileBytes))) {
        return false;
    }
    IniFile ini;
    ini.Parse(bytes);

    std::string letters = ini.Get(kMainSection, "Groups");
    if (letters.empty()) {
        for (auto& group : settings.groups) {
            std::string value = ini.Get(kGroupsSection, group.letter);
            if (value.empty())
                continue;
            // The search starts at the second character: "/5" is no range.
            std::size_t slash = value.find('/', 1);
            std::string selection;
            if (slash != std::string::npos && value.size() > slash + 1) {
                group.indexes_range = Trim(value.substr(slash + 1));
                selection = Trim(value.substr(0, slash));
            } else {
                selection = Trim(value);
            }
            // A number too large to read is a failure of the read: what was read stays.
            try {
                if (NumericValue(selection) > 0)
                    group.selected = 1;
            } catch (const Fault&) {
                return false;
            }
        }
    } else {
        for (char c : ToUpper(letters)) {
            int index = settings.groups.IndexOf(c);
            if (index >= 0)
                settings.groups[index].selected = 1;
        }
        // The older form always compiled group X as well.
        settings.groups[23].selected = 1;
    }
    settings.saved = settings.groups;
    return true;
}

void SaveSettings(bool& save, const ProgramValues& values, GroupSettings& settings,
                  FileSystemOps& ops) {
    const std::string& path = values.settings_path;
    if (!save || path.empty())
        return;  // a run without a settings file never saves one
    IniFile ini;
    std::string bytes;
    // Only a regular file is read (a pipe or device would never end) and only a
    // readable one is replaced: rewriting it would lose what it holds.
    if (FileExists(path)) {
        if (!ReadWholeFile(path, bytes, kMaxIniFileBytes))
            return;
        ini.Parse(bytes);
    } else if (PathExists(path)) {
        return;
    }

    // Emptying KVCONFIG also drops the older Groups key.
    ini.EmptySection(kMainSection);
    if (!ini.Set(kMainSection, "Version", values.version_text))
        return;
    if (!ini.Set(kMainSection, "DataFile",
                 MakeRelativePath(ProjectDirectory(values), values.workbook_path))) {
        return;
    }
    ini.EmptySection(kGroupsSection);
    if (!ini.HasSection(kGroupsSection)) {
        // An empty GROUPS section still says "no group selected"; a key set and
        // removed leaves just its header.
        ini.Set(kGroupsSection, "A", "1");
        ini.Remove(kGroupsSection, "A");
    }
    for (const auto& group : settings.groups) {
        if (group.selected == 0)
            continue;
        ini.Set(kGroupsSection, group.letter,
                group.indexes_range.empty() ? "1" : "1/" + group.indexes_range);
    }
    if (!ini.Save(path, nullptr, ops))
        return;
    settings.saved = settings.groups;
    settings.modified = false;
}

void DetectGroupChanges(GroupSettings& settings) {
    for (int i = 0; i < kGroupCount; ++i) {
        const auto& now = settings.groups[i];
        const auto& before = settings.saved[i];
        if (now.selected != before.selected ||
            !EqualsNoCase(now.indexes_range, before.indexes_range)) {
            settings.modified = true;
        }
    }
}

}  // namespace kv
