// Load time of the workbook readers on a large workbook (20 sheets x 5,000 rows
// x 40 columns, about 4 million cells) in .xls, .ods and .sxc, next to a bare
// FreeXL read of the same .xls and a bare expat walk of the same .ods.
//
//   workbook_bench [folder]     makes the files in folder (default: a temporary
//                               one; existing files are reused) and measures
//                               each load in a child process of its own, so the
//                               peak memory figures do not mix.

#include <expat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#ifdef KV_HAVE_FREEXL
#include <freexl.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "workbook/workbook.h"
#include "workbook/workbook_reader.h"
#include "workbook/workbook_writer.h"

namespace {

// 20 × 5,000 × 40 = 4,000,000 cells.
constexpr int kSheets = 20, kRows = 5000, kColumns = 40;

// Every cell is filled, so a full load should count 4,000,000 non-empty cells. The kind follows c
// % 4; for example r = 2, c = 5 gives 5 % 4 = 1 and the number 205.
kv::Workbook MakeWorkbook() {
    kv::Workbook wb;
    for (int s = 1; s <= kSheets; ++s) {
        wb.sheets.emplace_back("Sheet" + std::to_string(s));
        kv::Sheet& sheet = wb.sheets.back();
        for (int r = 1; r <= kRows; ++r) {
            for (int c = 1; c <= kColumns; ++c) {
                // A configuration sheet's mix: names, addresses, factors, flags.
                switch (c % 4) {
                    case 0:
                        sheet.SetText(r, c, "Point " + std::to_string(r) + "." + std::to_string(c));
                        break;
                    case 1:
                        sheet.SetNumber(r, c, r * 100 + c);
                        break;
                    case 2:
                        sheet.SetNumber(r, c, (r % 997) * 0.125 + c);
                        break;
                    default:
                        // Columns with c % 8 == 3 (3, 11, 19, ...) get "Pump", and the other c % 4
                        // == 3 columns (7, 15, ...) get "Valve".
                        sheet.SetText(r, c, c % 8 == 3 ? "Pump" : "Valve");
                        break;
                }
            }
        }
    }
    return wb;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Peak resident memory of this process image (VmHWM; ru_maxrss would count
// the parent's memory from before exec).
long PeakMib() {
    // If the file cannot be opened the result is -1. If no VmHWM line is found, kib stays -1 and
    // -1 / 1024 truncates to 0.
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr)
        return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
            break;
    }
    std::fclose(f);
    return kib / 1024;
}

// Processor time so far (user and system), less disturbed by a busy machine
// than the wall clock.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Seconds and microseconds of user and system time are added separately and then joined.
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void Report(const char* what, double seconds, double cpu, long long cells) {
    std::printf("%-26s %7.3f s wall %7.3f s cpu %11.0f cells/s (cpu)  %5ld MiB peak  %lld cells\n",
                what, seconds, cpu, cells / cpu, PeakMib(), cells);
}

// Only LoadWorkbook is timed. The non-empty count runs after the clocks stop, and its result
// becomes the numerator of both reported rates.
int LoadOurs(const std::string& path, const char* what) {
    auto t = std::chrono::steady_clock::now();
    double cpu = CpuSeconds();
    kv::Workbook wb;
    std::string description;
    if (!kv::LoadWorkbook(path, wb, description)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), description.c_str());
        return 1;
    }
    double seconds = Seconds(t);
    cpu = CpuSeconds() - cpu;
    long long cells = 0;
    for (const auto& s : wb.sheets) {
        // column_count is asked per row, so rows of different lengths are each walked to their own
        // end.
        for (int r = 1; r <= s.row_count(); ++r) {
            for (int c = 1; c <= s.column_count(r); ++c) {
                if (s.SlotAt(r, c)->kind != kv::CellKind::Empty)
                    ++cells;
            }
        }
    }
    Report(what, seconds, cpu, cells);
    // ReadCell's cost once loaded: every cell of every sheet as text.
    t = std::chrono::steady_clock::now();
    cpu = CpuSeconds();
    std::size_t bytes = 0;
    for (const auto& s : wb.sheets) {
        // This pass walks the generated grid through kRows and kColumns rather than the loaded
        // extent.
        for (int r = 1; r <= kRows; ++r) {
            for (int c = 1; c <= kColumns; ++c)
                bytes += s.Text(r, c, kv::CellTextRule::Excel).size();
        }
    }
    double read = Seconds(t);
    cpu = CpuSeconds() - cpu;
    std::printf("%-26s %7.3f s wall %7.3f s cpu %11.0f cells/s (cpu)  %zu bytes of text\n",
                "  then every cell as text", read, cpu, cells / cpu, bytes);
    return 0;
}

// FreeXL numbers rows and columns from 0. NULL-typed cells are left out, so the count compares
// with the non-empty count of LoadOurs.
int FreeXl(const std::string& path) {
#ifdef KV_HAVE_FREEXL
    auto t = std::chrono::steady_clock::now();
    double cpu = CpuSeconds();
    const void* handle = nullptr;
    if (freexl_open(path.c_str(), &handle) != FREEXL_OK)
        return 1;
    unsigned int sheets = 0;
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets);
    long long cells = 0;
    for (unsigned short s = 0; s < sheets; ++s) {
        freexl_select_active_worksheet(handle, s);
        unsigned int rows = 0;
        unsigned short columns = 0;
        freexl_worksheet_dimensions(handle, &rows, &columns);
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(handle, r, c, &v) == FREEXL_OK &&
                    v.type != FREEXL_CELL_NULL) {
                    ++cells;
                }
            }
        }
    }
    freexl_close(handle);
    Report("FreeXL bare read (.xls)", Seconds(t), CpuSeconds() - cpu, cells);
    return 0;
#else
    std::printf("FreeXL not available\n");
    return 0;
#endif
}

// Every element start is counted with a namespace-aware parser and no value is collected, so this
// is a floor for the cost of the .ods parse. Parse results are not checked.
int ExpatWalk(const std::string& path) {
    auto t = std::chrono::steady_clock::now();
    double cpu = CpuSeconds();
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (z == nullptr)
        return 1;
    zip_file_t* f = zip_fopen(z, "content.xml", 0);
    if (f == nullptr)
        return 1;
    XML_Parser p = XML_ParserCreateNS(nullptr, '\x01');
    long long elements = 0;
    XML_SetUserData(p, &elements);
    // Captureless lambdas convert to the plain function pointers expat takes.
    XML_SetElementHandler(
        p, [](void* d, const XML_Char*, const XML_Char**) { ++*static_cast<long long*>(d); },
        [](void*, const XML_Char*) {});
    std::vector<char> buf(1 << 16);
    zip_int64_t n;
    while ((n = zip_fread(f, buf.data(), buf.size())) > 0) {
        XML_Parse(p, buf.data(), static_cast<int>(n), XML_FALSE);
    }
    XML_Parse(p, nullptr, 0, XML_TRUE);
    XML_ParserFree(p);
    zip_fclose(f);
    zip_discard(z);
    std::printf("%-26s %7.3f s wall %7.3f s cpu  %lld elements  %5ld MiB peak\n",
                "expat bare walk (.ods)", Seconds(t), CpuSeconds() - cpu, elements, PeakMib());
    return 0;
}

int Child(const std::string& self, const std::vector<std::string>& args) {
    // Output is flushed before fork, so a buffered line is not printed by both processes.
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>(self.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The child runs this same binary with one of the mode flags. _exit after a failed execv
        // skips flushing the buffers inherited from the parent.
        execv(self.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that did not exit normally counts as 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

// The three flag forms are the child modes. Any other call is the parent, whose optional first
// argument is the folder.
int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--load")
        return LoadOurs(argv[2], argv[3]);
    if (argc == 3 && std::string(argv[1]) == "--freexl")
        return FreeXl(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--expat")
        return ExpatWalk(argv[2]);

    namespace fs = std::filesystem;
    fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kv-workbook-bench";
    fs::create_directories(dir);
    const char* kinds[] = {"xls", "ods", "sxc"};
    bool missing = false;
    // If any one of the three files is missing, all three are written again from the same
    // workbook.
    for (const char* k : kinds)
        missing |= !fs::exists(dir / ("large." + std::string(k)));
    if (missing) {
        std::printf("making %d x %d x %d cells in %s ...\n", kSheets, kRows, kColumns, dir.c_str());
        kv::Workbook wb = MakeWorkbook();
        for (const char* k : kinds) {
            std::string path = (dir / ("large." + std::string(k))).string();
            std::string error;
            if (!kv::WriteWorkbookFile(wb, path, &error)) {
                std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
                return 1;
            }
        }
    }
    for (const char* k : kinds) {
        fs::path p = dir / ("large." + std::string(k));
        std::printf("%s: %.1f MiB\n", p.c_str(), fs::file_size(p) / 1048576.0);
    }
    // Resolving /proc/self/exe gives the children the path of this very binary.
    std::string self = fs::canonical("/proc/self/exe").string();
    int rc = 0;
    // Exit codes are ORed, so the result is non-zero if any child failed. The .sxc load has no
    // bare comparison run.
    rc |= Child(self, {"--load", (dir / "large.xls").string(), "our reader (.xls)"});
    rc |= Child(self, {"--freexl", (dir / "large.xls").string()});
    rc |= Child(self, {"--load", (dir / "large.ods").string(), "our reader (.ods)"});
    rc |= Child(self, {"--expat", (dir / "large.ods").string()});
    rc |= Child(self, {"--load", (dir / "large.sxc").string(), "our reader (.sxc)"});
    return rc;
}
