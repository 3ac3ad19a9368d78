// Starting the server program for `tavo serve`: the tavo program does not link the server's TLS library,
// so it hands the command line to tavo-serve, built and installed in the same folder.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "TavoCommands.h"

namespace ringroll::tavo_cli {

int runServerProgram(const std::vector<std::string>& commandLine) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        std::cerr << "tavo serve: cannot tell which folder this program is in: " << error.message() << "\n";
        return EXIT_ERROR;
    }
    const fs::path server = self.parent_path() / "tavo-serve";
    std::vector<char*> argv;
    for (const std::string& arg : commandLine) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::cout.flush();
    std::cerr.flush();
    ::execv(server.c_str(), argv.data());
    std::cerr << "tavo serve: cannot start the server program " << server.string() << ": "
              << std::strerror(errno) << " (it is built and installed beside tavo)\n";
    return EXIT_ERROR;
}

}  // namespace ringroll::tavo_cli
