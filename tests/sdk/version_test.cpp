// tavo/version.h: the version string is made of its parts, and the one number grows with them.

#include <gtest/gtest.h>

#include <string>

#include "tavo/version.h"

TEST(TavoVersion, StringIsItsParts) {
    const std::string parts = std::to_string(TAVO_VERSION_MAJOR) + "." + std::to_string(TAVO_VERSION_MINOR) +
                              "." + std::to_string(TAVO_VERSION_PATCH);
    EXPECT_EQ(parts, TAVO_VERSION_STRING);
    EXPECT_EQ(TAVO_VERSION, TAVO_VERSION_MAJOR * 10000 + TAVO_VERSION_MINOR * 100 + TAVO_VERSION_PATCH);
    EXPECT_LT(TAVO_VERSION_MINOR, 100);
    EXPECT_LT(TAVO_VERSION_PATCH, 100);
}
