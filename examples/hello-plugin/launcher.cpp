// Loads a game built as a shared library and runs its entry point, as a phone's runtime would.
//
//     hello-launcher GAME.so DATA_DIR

#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: hello-launcher GAME.so DATA_DIR\n");
        return 2;
    }
    void* game = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (game == nullptr) {
        std::fprintf(stderr, "hello-launcher: %s\n", dlerror());
        return 2;
    }
    using Entry = int (*)(const char*);
    const auto run = reinterpret_cast<Entry>(dlsym(game, "hello_game_run"));
    if (run == nullptr) {
        std::fprintf(stderr, "hello-launcher: %s has no hello_game_run\n", argv[1]);
        return 2;
    }
    const int status = run(argv[2]);
    dlclose(game);
    return status;
}
