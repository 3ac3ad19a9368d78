#include "support/DamagedFiles.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

std::size_t sqlitePageSize(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char header[18] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) std::abort();
    // Bytes 16 and 17, big-endian; 1 stands for 65536.
    const std::size_t size = (std::size_t{header[16]} << 8) | header[17];
    return size == 1 ? 65536 : size;
}

std::size_t sqlitePageCount(const std::filesystem::path& file) {
    return std::filesystem::file_size(file) / sqlitePageSize(file);
}

void damagePage(const std::filesystem::path& file, std::size_t page, PageDamage damage) {
    const std::size_t size = sqlitePageSize(file);
    if (page < 1 || page > sqlitePageCount(file)) std::abort();
    std::string bytes(size, '\0');
    if (damage == PageDamage::Garbled) {
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(0xA5 ^ (i * 31 & 0xff));
    }
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>((page - 1) * size));
    if (!out.write(bytes.data(), static_cast<std::streamsize>(size))) std::abort();
}

std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace testsupport
