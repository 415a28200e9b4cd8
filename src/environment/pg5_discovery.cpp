/*
 * Finds the library folders of each PG5 version and records every step in a text report. Versions
 * below 20 read three folder values from the registry store. Versions 20 to 29 share one LibsDir
 * taken from a PG5Global.ini, chosen from a new-style path built from the build number and an
 * old-style path under common application data. The version number itself is the table index.
 */
#include "environment/pg5_discovery.h"

#include <cmath>

#include "environment/fault.h"
#include "environment/ini_file.h"
#include "environment/numeric.h"
#include "environment/paths.h"
#include "environment/special_folders.h"
#include "environment/text.h"

namespace kv {

namespace {

constexpr const char* kCrLf = "\r\n";

// The build text as a whole number, like a strict conversion: blanks around it
// allowed, anything else but a plain decimal number is "Type mismatch".
std::int32_t BuildNumber(const std::string& text) {
    const std::string t = Trim(text);
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    bool digits = false;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9') {
            digits = true;
        } else if (t[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digits || i != t.size())
        fault::Raise(fault::kTypeMismatch);
    return ToInt32(NumericValue(t));
}

// Parent folder with its trailing separator; a trailing separator of the folder
// itself does not count.
std::string ParentWithSeparator(std::string folder) {
    while (folder.size() > 1 && IsSeparator(folder.back()))
        folder.pop_back();
    std::size_t p = LastSeparator(folder);
    return p == std::string::npos ? std::string() : folder.substr(0, p + 1);
}

}  // namespace

const Pg5Directories& Pg5DirectoryTable::For(int version) const {
    static const Pg5Directories kNone;
    if (version < kFirstPg5Version || version > kLastPg5Version)
        return kNone;
    // The array has kLastPg5Version + 1 slots so the version indexes it directly; slots below
    // kFirstPg5Version are never filled.
    return entries[static_cast<std::size_t>(version)];
}

std::string GetOldPg5GlobalIni() {
    std::string folder = SpecialFolder(kCsidlCommonAppData);
    if (folder.empty())
        return {};
    return NativePath(folder + "/SAIA-Burgess/PG5_20/PG5Global.ini");
}

std::string GetNewPg5GlobalIni(std::int32_t pg5_version, const std::string& pg5_version_text,
                               Dialogs& dialogs) {
    std::string folder = SpecialFolder(kCsidlCommonDocuments);
    if (folder.empty())
        return {};
    // Without a build on the command line there is no file to name.
    if (Trim(pg5_version_text).empty())
        return {};
    std::int32_t build = 0;
    try {
        build = BuildNumber(pg5_version_text);
    } catch (const Fault& f) {
        dialogs.Message("getNewPG5GlobalIni Function Aborted : \r\n" + f.description(),
                        Icon::Information);
        return {};
    }
    // Only the parent of the common documents folder is used, so the settings folder sits beside
    // that folder.
    const std::string parent = ParentWithSeparator(folder);
    const std::string version = IntText(pg5_version);
    if (build <= 21265)
        return NativePath(parent + "SAIA-Burgess/PG5_" + version + "/LocalDir/PG5Global.ini");
    if (build <= 21999)
        return NativePath(parent + "SBC/PG5_" + version + "/LocalDir/PG5Global.ini");
    // Builds above 21999 ignore the PG5 version and name the folder by the build's hundreds digit.
    // For example, 22110 % 1000 = 110 and 110 / 100 = 1, giving "PG5 V2.2.1xx".
    const int hundreds = (build % 1000) / 100;
    return NativePath(parent + "SBC/PG5 V2.2." + IntText(hundreds) + "xx/LocalDir/PG5Global.ini");
}

std::string GetCommonDocumentsPath(std::string& report) {
    std::string folder = SpecialFolder(kCsidlCommonDocuments);
    if (folder.empty()) {
        report +=
            std::string("GetSpecialFolderLocation CSIDL_COMMON_DOCUMENTS : Empty response !") +
            kCrLf;
        return {};
    }
    report += "GetSpecialFolderLocation CSIDL_COMMON_DOCUMENTS : " + PathToText(folder) + kCrLf;
    return folder;
}

void FindPG5Directories(Pg5DirectoryTable& table, std::string& report, std::int32_t pg5_version,
                        const std::string& pg5_version_text, const Registry& registry,
                        Dialogs& dialogs) {
    // Only the report line is wanted here; the returned folder is not used.
    GetCommonDocumentsPath(report);
    const std::string old_ini = GetOldPg5GlobalIni();
    // Both paths are computed once, so every version 20 to 29 reads the same file and its report
    // lines repeat ten times.
    const std::string new_ini = GetNewPg5GlobalIni(pg5_version, pg5_version_text, dialogs);

    for (int v = kFirstPg5Version; v <= kLastPg5Version; ++v) {
        Pg5Directories& dirs = table.entries[static_cast<std::size_t>(v)];
        dirs = Pg5Directories{};
        // A 1.x version raises highest_version even when its registry values are empty, so the
        // result is at least 19 after any run.
        if (v < 20) {
            const std::string key =
                "Software\\SAIA-Burgess\\PG5\\1." + IntText(v % 10) + "\\Global";
            dirs.standard =
                NativePath(TextToPath(registry.RegGetString(kHkeyLocalMachine, key, "StdLibDir")));
            dirs.application =
                NativePath(TextToPath(registry.RegGetString(kHkeyLocalMachine, key, "AppLibDir")));
            dirs.user =
                NativePath(TextToPath(registry.RegGetString(kHkeyLocalMachine, key, "UsrLibDir")));
            if (v > table.highest_version)
                table.highest_version = v;
            continue;
        }

        std::string file;
        if (!new_ini.empty() && FileExists(new_ini)) {
            report += "PG5 > 2.0.150 GlobalIni File Exists : " + PathToText(new_ini) + kCrLf;
            file = new_ini;
        } else {
            report += "No PG5 > 2.0.150 GlobalIni File : " + PathToText(new_ini) + kCrLf;
        }
        // The old file is still reported when the new one already won, but it only becomes the
        // source when no new file was found.
        if (!old_ini.empty() && FileExists(old_ini)) {
            report += "PG5 < 2.0.150 GlobalIni File Exists : " + PathToText(old_ini) + kCrLf;
            if (file.empty())
                file = old_ini;
        } else {
            report += "No PG5 < 2.0.150 GlobalIni File : " + PathToText(old_ini) + kCrLf;
        }
        if (file.empty()) {
            report += std::string("No PG5 2.0 GlobalIni File !") + kCrLf;
            continue;
        }
        report += "Read PG5 2.0 GlobalIni File : " + PathToText(file) + kCrLf;
        const std::string libs = ReadIniString(file, "Global", "LibsDir");
        if (libs.empty()) {
            report += std::string(" - [Global] LibsDir is Empty !") + kCrLf;
            continue;
        }
        report += " - [Global] LibsDir = " + libs + kCrLf;
        std::string root = NativePath(TextToPath(libs));
        // The separator is ensured before appending, so a LibsDir with or without a trailing
        // separator yields the same App, Std and Usr folders.
        root = AddBackslash(root);
        dirs.application = root + "App";
        dirs.standard = root + "Std";
        dirs.user = root + "Usr";
        // A 2.x version counts as found only once LibsDir gives a non-empty value.
        if (v > table.highest_version)
            table.highest_version = v;
    }
}

}  // namespace kv
