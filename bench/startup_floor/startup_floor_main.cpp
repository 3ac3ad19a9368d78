// startup_floor ASSETS DATA: the start-up floor (StartupFloor.h) once, as a process of its own, to compare
// with a whole `tavo init` (bench/startup_process.sh).

#include <cstdio>

#include "startup_floor/StartupFloor.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: startup_floor ASSETS DATA\n");
        return 2;
    }
    return startup_floor::run(argv[1], argv[2]) ? 0 : 1;
}
