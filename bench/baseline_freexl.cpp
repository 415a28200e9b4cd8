// Baseline: the bare FreeXL read of every cell of an .xls, each value taken
// as a program would take it (texts measured, numbers summed). Prints the
// number of cells so a run can be checked against the compile's.
#include <freexl.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: baseline_freexl file.xls\n");
        return 2;
    }
    const void* handle = nullptr;
    if (freexl_open(argv[1], &handle) != FREEXL_OK) {
        std::fprintf(stderr, "%s: cannot open\n", argv[1]);
        return 1;
    }
    unsigned int sheets = 0;
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets);
    long long cells = 0, bytes = 0;
    double sum = 0;
    for (unsigned short s = 0; s < sheets; ++s) {
        if (freexl_select_active_worksheet(handle, s) != FREEXL_OK)
            return 1;
        unsigned int rows = 0;
        unsigned short columns = 0;
        freexl_worksheet_dimensions(handle, &rows, &columns);
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK)
                    continue;
                switch (v.type) {
                    case FREEXL_CELL_INT:
                        sum += v.value.int_value;
                        break;
                    case FREEXL_CELL_DOUBLE:
                        sum += v.value.double_value;
                        break;
                    case FREEXL_CELL_TEXT:
                    case FREEXL_CELL_SST_TEXT:
                        bytes += static_cast<long long>(std::strlen(v.value.text_value));
                        break;
                    case FREEXL_CELL_NULL:
                        continue;
                    default:
                        break;
                }
                ++cells;
            }
        }
    }
    freexl_close(handle);
    std::printf("%lld cells, %lld text bytes, sum %.3f\n", cells, bytes, sum);
    return 0;
}
