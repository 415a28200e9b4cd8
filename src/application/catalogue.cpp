/*
 * Builds the catalogue of installed application files and a text report of the search.
 * SearchApplicationFiles resets the count and scans up to five folders in a fixed order: the
 * program folder, its ../share/kvconfig sibling when that exists, then the App, Std and Usr
 * folders of the chosen PG5 version. ScanDirectory lists the *.ravo files of one folder in name
 * order and tests each one in the next free slot. A slot is kept, by raising count, only when
 * TestApplicationFile found an AppName. Every step appends to the shared report, so a refused file
 * still leaves its lines there.
 */
#include "application/catalogue.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "application/line_reader.h"
#include "application/scrambling.h"
#include "environment/fault.h"
#include "environment/paths.h"
#include "environment/text.h"

namespace kv {

namespace {

// Report lines end in CR LF on every platform, and the tests compare against that exact text.
constexpr const char* kCrLf = "\r\n";

// Regular files named *.ravo (any letter case), sorted by name so that the
// catalogue does not depend on the order the file system happens to keep.
std::vector<std::string> ListApplicationFiles(const std::string& directory) {
    std::vector<std::string> names;
    // With the error_code form, a missing or unreadable folder gives an empty list instead of
    // throwing, and an error part way through stops the listing with the names gathered so far.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(ToSystemPath(directory), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = FromSystemPath(it->path().filename());
        // The size check refuses a file named exactly ".ravo", which would otherwise leave an
        // empty base name.
        if (name.size() <= 5 || !EndsWithNoCase(name, ".ravo"))
            continue;
        // This drops entries that only look like application files, such as a directory named
        // folder.ravo.
        if (!FileExists(directory + name))
            continue;
        names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        std::string ua = ToUpper(a);
        std::string ub = ToUpper(b);
        // Names are compared upper-cased, with byte order only as a tie-break. For example,
        // "a.ravo" then sorts before "B.ravo", although 'B' < 'a' in plain byte order.
        return ua != ub ? ua < ub : a < b;
    });
    return names;
}

std::string FolderWithSeparator(const std::string& path) {
    std::size_t p = LastSeparator(path);
    // For "dir/x.ravo" this gives "dir/", so HelpFile is resolved relative to the folder of the
    // .ravo file.
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

}  // namespace

int ApplicationCatalogue::Find(const std::string& base_name) const {
    // Slot 0 is skipped, and the search stops at the first match, so a folder that was searched
    // earlier wins over a later one with the same base name.
    for (int i = 1; i <= count && i <= kMaxCatalogueEntries; ++i) {
        if (EqualsNoCase(entries[i].file_base_name, base_name))
            return i;
    }
    return 0;
}

void SearchApplicationFiles(ApplicationCatalogue& catalogue, const Pg5DirectoryTable& pg5,
                            const ProgramValues& program, Dialogs& dialogs) {
    // Only count is reset. The report keeps what was written before, and slots past count may
    // still hold fields of earlier or refused files.
    catalogue.count = 0;
    catalogue.report +=
        std::string(kCrLf) + "Search RAVO Files in the VERavudirozudu Directory ..." + kCrLf;
    // An empty program folder skips both the own folder and the share folder.
    if (!program.program_directory.empty()) {
        std::string own = program.program_directory;
        ScanDirectory(catalogue, own, dialogs);
        std::string shared =
            FromSystemPath((ToSystemPath(own) / ".." / "share" / "kvconfig").lexically_normal());
        if (DirectoryExists(shared))
            ScanDirectory(catalogue, shared, dialogs);
    }

    const Pg5Directories& dirs = pg5.For(program.pg5_version);
    // The PG5 heading appears only when at least one folder is known. Empty folders are still
    // passed on below, because ScanDirectory returns at once for them.
    if (!dirs.application.empty() || !dirs.standard.empty() || !dirs.user.empty()) {
        catalogue.report += std::string(kCrLf) + "Search RAVO Files in the PG5 " +
                            IntText(program.pg5_version) + " Directory ..." + kCrLf;
    }
    ScanDirectory(catalogue, dirs.application, dialogs);
    ScanDirectory(catalogue, dirs.standard, dialogs);
    ScanDirectory(catalogue, dirs.user, dialogs);

    // The closing count line has no CR LF after it.
    catalogue.report += std::string(kCrLf) + IntText(catalogue.count) + " RAVO File(s)";
}

void ScanDirectory(ApplicationCatalogue& catalogue, std::string directory, Dialogs& dialogs) {
    if (directory.empty())
        return;
    // The folder now ends in a separator, so file names can be appended directly.
    std::string d = AddBackslash(directory);
    // The scan line is written even when the catalogue is already full, and in that case no file
    // lines follow it.
    catalogue.report += "Scan Directory : '" + PathToText(d) + "'" + kCrLf;
    if (catalogue.count >= kMaxCatalogueEntries)
        return;
    for (const std::string& name : ListApplicationFiles(d)) {
        if (catalogue.count >= kMaxCatalogueEntries)
            return;
        // A refused file leaves count unchanged, so the next file reuses the same slot.
        const int slot = catalogue.count + 1;
        CatalogueEntry& entry = catalogue.entries[slot];
        entry.file_path = d + name;
        // The filter guarantees a dot, so "A.RAVO" becomes the base name "A".
        entry.file_base_name = PathToText(name.substr(0, name.find_last_of('.')));
        TestApplicationFile(catalogue, slot, dialogs);
        // An AppName line with an empty value also leaves the file out.
        if (!entry.app_name.empty())
            catalogue.count = static_cast<std::int16_t>(slot);
    }
}

void TestApplicationFile(ApplicationCatalogue& catalogue, int slot, Dialogs& dialogs) {
    // A slot outside 1..kMaxCatalogueEntries is ignored without any report line.
    if (slot < 1 || slot > kMaxCatalogueEntries)
        return;
    CatalogueEntry& entry = catalogue.entries[slot];
    entry.app_name.clear();
    entry.info_file_path.clear();
    // A slot offered again must not keep the version of a file that was refused.
    entry.min_version.clear();

    LineReader file;
    // When the file cannot be opened, the error line is written without the " - Test File" prefix.
    if (!file.Open(entry.file_path)) {
        catalogue.report += std::string("- > Error : Cannot Open the File !") + kCrLf;
        return;
    }
    catalogue.report += " - Test File '" + PathToText(entry.file_path) + "' ";
    try {
        bool in_section = false;
        std::string raw;
        long long line_number = 0;
        while (file.Next(raw)) {
            // Every raw line, blank or comment, advances the index, because unscrambling depends
            // on the line's position.
            const std::string line = UnscrambleLine(raw, line_number++);
            if (line.empty() || line[0] == ';')
                continue;
            if (line[0] == '[') {
                // The first and last characters are cut off as brackets. The prefix test means
                // "[TARVEL_Configurator2]" also opens the section.
                std::string name = line.size() >= 2 ? line.substr(1, line.size() - 2) : "";
                if (StartsWithNoCase(name, "TARVEL_Configurator"))
                    in_section = true;
                continue;
            }
            std::size_t eq = line.find('=');
            if (!in_section || eq == std::string::npos)
                continue;
            // Neither key nor value is trimmed, so "AppName =J" matches no key and " Pump" keeps
            // its leading space.
            const std::string key = line.substr(0, eq);
            const std::string value = line.substr(eq + 1);
            if (EqualsNoCase(key, "AppName")) {
                // A later AppName replaces an earlier one, unless a HelpFile line has already
                // stopped the reading.
                entry.app_name = value;
            } else if (EqualsNoCase(key, "MinConfVers")) {
                entry.min_version = value;
            } else if (EqualsNoCase(key, "HelpFile")) {
                if (!value.empty()) {
                    entry.info_file_path =
                        FolderWithSeparator(entry.file_path) + NativePath(TextToPath(value));
                }
                // Reading stops at HelpFile even when its value is empty, so an AppName placed
                // after it is never seen.
                break;
            }
        }
    } catch (const Fault& f) {
        // The fault goes both to the report and to a message box, and no "-> OK" is written for
        // this file.
        catalogue.report += "- > Error : " + f.description() + kCrLf;
        dialogs.Message(f.description(), Icon::None, "", Buttons::Ok);
        return;
    }
    // "OK" only means the reading finished. A file without an AppName is reported OK but is not
    // counted.
    catalogue.report += std::string("-> OK") + kCrLf;
}

}  // namespace kv
