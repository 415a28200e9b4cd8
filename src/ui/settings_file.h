#pragma once

#include <string>

#include "compiler/group_table.h"
#include "environment/atomic_file.h"
#include "environment/program_values.h"

namespace kv {

// The group table as the settings file keeps it, with the copy last loaded or
// saved that change detection compares against.
struct GroupSettings {
    GroupTable groups;
    GroupTable saved;
    bool modified = false;
};

// The 40 letters, every group unselected without a range; the saved copy follows.
void InitGroups(GroupSettings& settings);

// Reads KVCONFIG/DataFile of values.settings_path into values.workbook_path.
// False for a missing or empty file or an empty DataFile value ("*" removed).
bool LoadSettings(ProgramValues& values);

// The group selection and indexes ranges: the GROUPS section, or the older
// KVCONFIG/Groups letter string. False when the settings file cannot be read
// (the groups stay, the saved copy is not updated). Without a settings file
// (a run started on a workbook) there is nothing to read: true.
bool ReadGroupSettings(const ProgramValues& values, GroupSettings& settings);

// Writes the whole settings file when `save` is true. The file is replaced in one
// step, so a failed save leaves the earlier file whole; nothing is reported and
// the saved copy and the modified flag then keep their values. `ops`: the
// file-system calls of the write (tests make them fail).
void SaveSettings(bool save, const ProgramValues& values, GroupSettings& settings,
                  FileSystemOps& ops = DefaultFileSystemOps());

// Sets settings.modified when a group's selection or indexes range (without
// regard to case) differs from the saved copy; never clears it.
void DetectGroupChanges(GroupSettings& settings);

// The DataFile encoding. `project_directory` and the full paths are native; the
// stored text is Windows-1252 with "\" separators: a workbook in the project
// directory as its bare name, one in a subfolder as "..\" plus the relative path,
// any other as its full path.
std::string MakeRelativePath(const std::string& project_directory, const std::string& path);
// The stored text back to a native full path; "\" and "/" both separate.
std::string ResolvePath(const std::string& project_directory, const std::string& stored);

}  // namespace kv
