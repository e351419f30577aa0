// floor_export ROOT TARGET: the floor of the export of every image below ROOT into TARGET (see
// floor_export.h), with its figures.
#include <cstdio>

#include "bench/floor_export.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: floor_export ROOT TARGET\n");
        return 2;
    }
    const bench::FloorFigures f = bench::FloorExport(argv[1], argv[2]);
    std::printf("floor: %d files, %llu bytes in %.3f s; %llu positioned reads, %llu bytes read\n", f.files,
                static_cast<unsigned long long>(f.bytes), f.seconds, static_cast<unsigned long long>(f.reads),
                static_cast<unsigned long long>(f.bytesRead));
    return 0;
}
