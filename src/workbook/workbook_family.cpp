/*
 * Maps configuration workbook extensions to their family through one table, kKnown, which all
 * three functions scan. FamilyOfExtension matches a whole extension,
 * ConfigurationWorkbookExtension matches the end of a path and returns the table's own lower-case
 * spelling, and FamilyFilter turns the family back into a file dialog filter.
 */
#include "workbook/workbook_family.h"

#include "environment/text.h"

namespace kv {

namespace {

struct Known {
    const char* extension;
    WorkbookFamily family;
};
constexpr Known kKnown[] = {
    {".xls", WorkbookFamily::Excel},      {".xlsx", WorkbookFamily::Excel},
    {".xlsm", WorkbookFamily::Excel},     {".sxc", WorkbookFamily::OpenOffice},
    {".ods", WorkbookFamily::OpenOffice},
};

}  // namespace

WorkbookFamily FamilyOfExtension(std::string_view extension) {
    for (const auto& k : kKnown) {
        if (EqualsNoCase(extension, k.extension))
            return k.family;
    }
    return WorkbookFamily::None;
}

std::string ConfigurationWorkbookExtension(std::string_view path) {
    for (const auto& k : kKnown) {
        if (EndsWithNoCase(path, k.extension))
            return k.extension;
    }
    return {};
}

std::string FamilyFilter(const std::string& extension) {
    switch (FamilyOfExtension(extension)) {
        case WorkbookFamily::Excel:
            return "Excel workbooks (*.xls;*.xlsx;*.xlsm)|*.xls;*.xlsx;*.xlsm";
        case WorkbookFamily::OpenOffice:
            return "OpenOffice workbooks (*.sxc;*.ods)|*.sxc;*.ods";
        case WorkbookFamily::None:
            break;
    }
    // An extension of no family falls through to a bare pattern, e.g. ".csv" gives "*.csv" and an
    // empty one gives "*".
    return "*" + extension;
}

}  // namespace kv
