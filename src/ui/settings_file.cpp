#include "ui/settings_file.h"

#include <array>
#include <filesystem>
#include <optional>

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

std::string WithBackslashes(std::string text) {
    for (char& c : text) {
        if (c == '/')
            c = '\\';
    }
    return text;
}

// A full path here, or one made on Windows (C:\x, \\server\x).
bool IsStoredFullPath(std::string_view text) {
    return IsFullPath(NativePath(text)) || text.find(":\\") != std::string_view::npos ||
           text.find(":/") != std::string_view::npos;
}

bool HasSeparator(std::string_view text) {
    return text.find_first_of("/\\") != std::string_view::npos;
}

// One GROUPS value: the selection text and, when a "/" is followed by more, the
// indexes range after it.
struct GroupValue {
    std::string selection;
    std::optional<std::string> range;
};

GroupValue SplitGroupValue(const std::string& value) {
    // The search starts at the second character: "/5" is no range.
    const std::size_t slash = value.find('/', 1);
    if (slash != std::string::npos && value.size() > slash + 1)
        return {Trim(value.substr(0, slash)), Trim(value.substr(slash + 1))};
    return {Trim(value), std::nullopt};
}

// GROUPS values longer than the 255 characters read, for the selected groups
// that still hold what the cut value gave: these go back whole, never cut.
std::array<std::optional<std::string>, kGroupCount> WholeGroupValues(const IniFile& ini,
                                                                     const GroupTable& groups) {
    std::array<std::optional<std::string>, kGroupCount> whole;
    for (int i = 0; i < kGroupCount; ++i) {
        const Group& group = groups[i];
        std::optional<std::string> bytes = ini.Bytes(kGroupsSection, group.letter);
        if (group.selected == 0 || !bytes || bytes->size() <= kIniValueMax)
            continue;
        const GroupValue read = SplitGroupValue(ini.Get(kGroupsSection, group.letter));
        if (read.range != group.indexes_range)
            continue;
        try {
            if (NumericValue(read.selection) > 0)
                whole[i] = std::move(bytes);
        } catch (const Fault&) {
        }
    }
    return whole;
}

bool PathExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(ToSystemPath(path), ec);
}

}  // namespace

void InitGroups(GroupSettings& settings) {
    settings.groups.Reset();
    settings.saved = settings.groups;
}

std::string MakeRelativePath(const std::string& project_directory, const std::string& path) {
    std::string base = TrimRight(project_directory);
    if (base.empty() || !IsSeparator(base.back()))
        base += '\\';
    const std::size_t prefix = PathPrefixLength(path, base);
    if (prefix == std::string::npos)
        return Utf8ToCp1252OrUtf8(path);
    std::string rest = WithBackslashes(path.substr(prefix));
    return Utf8ToCp1252OrUtf8(HasSeparator(rest) ? "..\\" + rest : rest);
}

std::string ResolvePath(const std::string& project_directory, const std::string& stored) {
    const std::string text = Cp1252OrUtf8ToUtf8(stored);
    if (text.size() >= 3 && text[0] == '.' && text[1] == '.' && IsSeparator(text[2]))
        return project_directory + NativePath(text.substr(2));
    // Any other relative value (sub/w.xls) lies in the project directory too,
    // whatever the current directory; a Windows full path stands as it is.
    if (!IsStoredFullPath(text))
        return project_directory + kNativeSeparator + NativePath(text);
    return NativePath(text);
}

bool LoadSettings(ProgramValues& values) {
    std::string bytes;
    if (!FileExists(values.settings_path) ||
        !ReadWholeFile(values.settings_path, bytes, kMaxIniFileBytes) || bytes.empty()) {
        return false;
    }
    IniFile ini;
    ini.Parse(bytes);
    // Read whole: a path longer than 255 characters cut here would be written
    // back cut by the next save.
    std::string data_file;
    for (char c : ini.Bytes(kMainSection, "DataFile").value_or("")) {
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
            GroupValue read = SplitGroupValue(value);
            if (read.range)
                group.indexes_range = std::move(*read.range);
            // A number too large to read is a failure of the read: what was read stays.
            try {
                if (NumericValue(read.selection) > 0)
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

void SaveSettings(bool save, const ProgramValues& values, GroupSettings& settings,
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
    std::string data_file = MakeRelativePath(ProjectDirectory(values), values.workbook_path);
    if (ini.Utf8())
        data_file = Cp1252OrUtf8ToUtf8(data_file);  // a UTF-8 file holds UTF-8 only
    if (!ini.SetBytes(kMainSection, "DataFile", data_file))
        return;
    const auto whole = WholeGroupValues(ini, settings.groups);
    ini.EmptySection(kGroupsSection);
    if (!ini.HasSection(kGroupsSection)) {
        // An empty GROUPS section still says "no group selected"; a key set and
        // removed leaves just its header.
        ini.Set(kGroupsSection, "A", "1");
        ini.Remove(kGroupsSection, "A");
    }
    for (int i = 0; i < kGroupCount; ++i) {
        const Group& group = settings.groups[i];
        if (group.selected == 0)
            continue;
        if (whole[i]) {
            ini.SetBytes(kGroupsSection, group.letter, *whole[i]);
        } else {
            ini.Set(kGroupsSection, group.letter,
                    group.indexes_range.empty() ? "1" : "1/" + group.indexes_range);
        }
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
