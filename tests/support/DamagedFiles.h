#pragma once
// Damage done to a real SQLite file, one page at a time, as a bad sector or a torn write leaves it.

#include <cstddef>
#include <filesystem>
#include <string>

namespace testsupport {

enum class PageDamage { Zeroed, Garbled };

// The page size and page count of the database file at `file` (read from its header and size).
std::size_t sqlitePageSize(const std::filesystem::path& file);
std::size_t sqlitePageCount(const std::filesystem::path& file);

// Overwrites page `page` (1-based, as SQLite counts) of `file` in place: all zero bytes, or bytes that are
// no valid page.
void damagePage(const std::filesystem::path& file, std::size_t page, PageDamage damage);

// Every byte of `file` (empty when it cannot be read), to check that a file was left as it was.
std::string readBytes(const std::filesystem::path& file);

}  // namespace testsupport
