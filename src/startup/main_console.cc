// kvconfigc: the headless program.
#include <cstdio>

#include "kv_version.h"

int main(int argc, char** argv) {
    std::printf("kvconfigc %s\n", KV_VERSION_TEXT);
    return 0;
}
