// Writes a benchmark project: a configuration workbook in .xls, .sxc, .ods and .xlsx
// (the same cells in each), the plain application file that reads it
// (bench.txt; "kvconfigc bench.txt -cpt" scrambles it) and one settings file
// per workbook selecting every data line. Deterministic: the same size gives
// the same files.
//
//   make_bench_project tiny|medium|large folder
//
// tiny: 2 sheets x 100 lines x 40 columns; medium: 10 x 1,000 x 30;
// large: 20 x 5,000 x 40.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "workbook/workbook.h"
#include "workbook/workbook_writer.h"

namespace {

struct Size {
    int sheets, lines, columns;
};

// Columns of a data sheet: CLC, CLN, the fixed columns, then the variable
// inputs In1..In<variable>.
int VariableCount(const Size& size) {
    return size.columns >= 40 ? 8 : 6;
}
int FixedCount(const Size& size) {
    return size.columns - 2 - VariableCount(size);
}

// The fixed column k: its header name and its FixDataRow item. The mix is the
// one of a plant's sheets: names, addresses, scaled numbers, stations, modes,
// texts, remarks.
std::string FixedName(int k) {
    static const char* const kStem[] = {"Name", "Addr", "Flow",   "Stroke", "Station",
                                        "Mode", "Text", "Remark", "Prio",   "Count"};
    return kStem[k % 10] + std::to_string(k / 10 + 1);
}

std::string FixedItem(int k) {
    static const char* const kSuffix[] = {" \\UC", "%h",  "%Int1",           "%Int2",
                                          "%IP",   "%A",  "%Txt_pi0 \\TL24", "%Comment$opt",
                                          "",      "%Int"};
    // One text per call line: later text columns are plain values.
    if (k % 10 == 6 && k != 6)
        return FixedName(k);
    return FixedName(k) + kSuffix[k % 10];
}

void PutFixed(kv::Sheet& sheet, int row, int column, int k, int s, int r) {
    switch (k % 10) {
        case 0:
            sheet.SetText(row, column, "pt" + std::to_string(s) + "_" + std::to_string(r));
            break;
        case 1: {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%X", 0x100 + r * 8 + k);
            sheet.SetText(row, column, hex);
            break;
        }
        case 2:
            sheet.SetNumber(row, column, (r % 997) * 0.125 + k);
            break;
        case 3:
            sheet.SetNumber(row, column, (r % 400) * 0.25 + 0.01 * (k % 7));
            break;
        case 4:
            sheet.SetText(row, column,
                          "192.168." + std::to_string(r % 250) + "." + std::to_string(k + 1));
            break;
        case 5:
            sheet.SetText(row, column, r % 3 == 0 ? "MANUAL" : "AUTO");
            break;
        case 6:
            sheet.SetText(row, column,
                          "Point " + std::to_string(r) + " of sheet " + std::to_string(s));
            break;
        case 7:
            if (r % 5 == 0)
                sheet.SetText(row, column, "checked " + std::to_string(2000 + r % 25));
            break;
        case 8:
            sheet.SetNumber(row, column, r % 9 + 1);
            break;
        default:
            sheet.SetNumber(row, column, r * 3 + k);
            break;
    }
}

std::string SheetName(int s) {
    char name[16];
    std::snprintf(name, sizeof name, "Data%02d", s);
    return name;
}

kv::Workbook MakeWorkbook(const Size& size) {
    kv::Workbook wb;
    wb.sheets.emplace_back("KVC-Global");
    wb.sheets.back().SetText(1, 1, "Version");
    wb.sheets.back().SetNumber(1, 2, 1);
    wb.sheets.back().SetText(2, 1, "FileName");
    wb.sheets.back().SetText(2, 2, "bench");
    const int fixed = FixedCount(size), variable = VariableCount(size);
    static const char* const kGroups[] = {"A", "B", "*", "AB"};
    for (int s = 1; s <= size.sheets; ++s) {
        wb.sheets.emplace_back(SheetName(s));
        kv::Sheet& sheet = wb.sheets.back();
        sheet.SetText(1, 1, "CLC");
        sheet.SetText(1, 2, "CLN");
        for (int k = 0; k < fixed; ++k)
            sheet.SetText(1, 3 + k, FixedName(k));
        for (int v = 1; v <= variable; ++v)
            sheet.SetText(1, 2 + fixed + v, "In" + std::to_string(v));
        for (int r = 1; r <= size.lines; ++r) {
            const int row = r + 1;
            sheet.SetText(row, 1, kGroups[r % 4]);
            sheet.SetNumber(row, 2, r % 50 + 1);
            for (int k = 0; k < fixed; ++k)
                PutFixed(sheet, row, 3 + k, k, s, r);
            // At least one input; the rest of the line's inputs vary.
            const int inputs = 1 + (r * 7 + s) % variable;
            for (int v = 1; v <= inputs; ++v)
                sheet.SetText(row, 2 + fixed + v, "I" + std::to_string(r * 10 + v));
        }
        sheet.SetText(size.lines + 2, 1, "End");
    }
    return wb;
}

std::string ApplicationText(const Size& size) {
    const int fixed = FixedCount(size), variable = VariableCount(size);
    std::string t;
    t += "; Benchmark application: " + std::to_string(size.sheets) + " data sheets of " +
         std::to_string(size.lines) + " lines and " + std::to_string(size.columns) +
         " columns.\n\n";
    t += "[TARVEL_Configurator]\nKVCVersion=1.0.000\nMinConfVers=3.0.000\nAppName=Benchmark\n"
         "OutputFileName=bench.src\nOutputFilePath=PGCrtProj\n\n";
    t += "[DataGeneral]\nStartMacro=Bench_Start(1)\nEndMacro=Bench_End\n\n";
    t += "[SourceFile]\nVersions=1,1\nNewFileVers=1\nDataFileName=*\nDataSheet=" +
         std::to_string(size.sheets) + "\nIncludeFile=Bench.inc\n\n";
    t += "[UserInfo]\nGenerated benchmark application.\n\n";
    for (int s = 1; s <= size.sheets; ++s) {
        t += "[DataPoint" + std::to_string(s) + "]\n";
        t += "DataTableName=" + SheetName(s) + "\nOrientation=0\n";
        t +=
            "MaxLines=" + std::to_string(size.lines + 10) + "," + std::to_string(size.lines) + "\n";
        t += "TextSymbol=Txt" + std::to_string(s) + "_\nTextLength=24\n";
        t += "FixDataRow=";
        for (int k = 0; k < fixed; ++k)
            t += (k ? ", " : "") + FixedItem(k);
        t += "\nVariableDataRow=In#Inputs\nInputs=1," + std::to_string(variable) + ",1,0\n";
        t += "MacroName=Point" + std::to_string(s) + "\nMacroVersion=1\n";
        t += "MacroPlus=P" + std::to_string(s) + "_%i\n";
        t += "BeforeMacro=; ---- sheet " + std::to_string(s) + " ----\n";
        t += "IncludeFile=Point" + std::to_string(s) + ".inc\n\n";
    }
    return t;
}

bool WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_bench_project tiny|medium|large folder\n");
        return 2;
    }
    const std::string which = argv[1];
    Size size{};
    if (which == "tiny")
        size = {2, 100, 40};
    else if (which == "medium")
        size = {10, 1000, 30};
    else if (which == "large")
        size = {20, 5000, 40};
    else {
        std::fprintf(stderr, "unknown size %s\n", which.c_str());
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path dir = argv[2];
    fs::create_directories(dir);
    const kv::Workbook wb = MakeWorkbook(size);
    for (const char* ext : {"xls", "sxc", "ods", "xlsx"}) {
        const fs::path path = dir / ("bench." + std::string(ext));
        std::string error;
        if (!kv::WriteWorkbookFile(wb, path.string(), &error)) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
        // Every group the lines use is selected; A with an indexes range that
        // holds every CLN value, so the range check runs on each of its lines.
        const std::string settings = "[KVCONFIG]\r\nVersion=3.0.000\r\nDataFile=bench." +
                                     std::string(ext) + "\r\n[GROUPS]\r\nA=1/1..50\r\nB=1\r\n";
        if (!WriteText(dir / ("bench_" + std::string(ext) + ".kvcf"), settings))
            return 1;
    }
    if (!WriteText(dir / "bench.txt", ApplicationText(size)))
        return 1;
    std::printf("%s: %d sheets x %d lines x %d columns in %s\n", which.c_str(), size.sheets,
                size.lines, size.columns, dir.c_str());
    return 0;
}
