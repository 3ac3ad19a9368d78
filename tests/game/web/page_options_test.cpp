// The browser page's query options: what each reads to, what is passed over with a warning, and the
// language from the browser's tag or ?lang.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/PageOptions.h"

namespace {

using ringroll::web::PageOptions;
using ringroll::web::parsePageOptions;
using tavo::platform::SystemLanguage;

TEST(PageOptions, ReadsTheOptionsThatMirrorThePlayersFlags) {
    const PageOptions o =
        parsePageOptions("?autoplay=1&fixed-dt=0.0166&frames=300&ad-fill=0.25&lang=zh", "en-US");
    EXPECT_TRUE(o.autoplay);
    ASSERT_TRUE(o.fixedDt);
    EXPECT_DOUBLE_EQ(*o.fixedDt, 0.0166);
    EXPECT_EQ(o.frames, 300u);
    ASSERT_TRUE(o.adFill);
    EXPECT_DOUBLE_EQ(*o.adFill, 0.25);
    EXPECT_EQ(o.language, SystemLanguage::Chinese);
    EXPECT_TRUE(o.warnings.empty());

    const PageOptions none = parsePageOptions("", "");
    EXPECT_FALSE(none.autoplay);
    EXPECT_FALSE(none.fixedDt);
    EXPECT_EQ(none.frames, 0u);
    EXPECT_FALSE(none.adFill);
    EXPECT_EQ(none.language, SystemLanguage::English);
}

TEST(PageOptions, PassesOverWhatDoesNotReadAndKeepsTheDefault) {
    struct Case {
        const char* query;
        const char* warning;  // the start of the one warning expected
    };
    const std::vector<Case> cases{
        {"autoplay=maybe", "page: ?autoplay=maybe passed over"},
        {"fixed-dt=0", "page: ?fixed-dt=0 passed over"},
        {"fixed-dt=1e-300", "page: ?fixed-dt=1e-300 passed over"},  // below the desktop's 1e-6
        {"fixed-dt=9.99e-7", "page: ?fixed-dt=9.99e-7 passed over"},
        {"fixed-dt=2", "page: ?fixed-dt=2 passed over"},
        {"fixed-dt=nan", "page: ?fixed-dt=nan passed over"},
        {"fixed-dt=0.1s", "page: ?fixed-dt=0.1s passed over"},
        {"frames=-1", "page: ?frames=-1 passed over"},
        {"frames=", "page: ?frames= passed over"},
        {"ad-fill=1.5", "page: ?ad-fill=1.5 passed over"},
        {"lang=fr", "page: ?lang=fr passed over"},
        {"speed=9", "page: unknown option ?speed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const PageOptions o = parsePageOptions(c.query, "zh-CN");
        ASSERT_EQ(o.warnings.size(), 1u);
        EXPECT_TRUE(o.warnings[0].starts_with(c.warning)) << o.warnings[0];
        EXPECT_FALSE(o.autoplay);
        EXPECT_FALSE(o.fixedDt);
        EXPECT_EQ(o.frames, 0u);
        EXPECT_FALSE(o.adFill);
        EXPECT_EQ(o.language, SystemLanguage::Chinese);  // the browser's, since ?lang did not read
    }
}

// The bounds are the desktop flag's: 1e-6 and 1 both read.
TEST(PageOptions, FixedDtTakesTheDesktopFlagsBounds) {
    for (const char* q : {"fixed-dt=1e-6", "fixed-dt=1"}) {
        SCOPED_TRACE(q);
        const PageOptions o = parsePageOptions(q, "");
        ASSERT_TRUE(o.fixedDt);
        EXPECT_TRUE(o.warnings.empty());
    }
    EXPECT_DOUBLE_EQ(*parsePageOptions("fixed-dt=1e-6", "").fixedDt, ringroll::web::kMinFixedDt);
}

// A decoded key or value with control characters cannot forge a console line or drive a terminal.
TEST(PageOptions, WarningsWriteControlCharactersEscaped) {
    struct Case {
        const char* query;
        const char* warning;
    };
    const std::vector<Case> cases{
        {"lang=x%0Apage: forged", "page: ?lang=x\\x0apage: forged passed over (en or zh)"},
        {"sp%1B%5B2Jeed=1", "page: unknown option ?sp\\x1b[2Jeed passed over"},
        {"frames=1%0D", "page: ?frames=1\\x0d passed over (a whole number of frames)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const PageOptions o = parsePageOptions(c.query, "");
        ASSERT_EQ(o.warnings.size(), 1u);
        EXPECT_EQ(o.warnings[0], c.warning);
        EXPECT_EQ(o.warnings[0].find_first_of("\n\r\x1b"), std::string::npos);
    }
}

TEST(PageOptions, DecodesFieldsAndTheLastOfARepeatedKeyWins) {
    const PageOptions o = parsePageOptions("frames=%31%30&&autoplay&frames=20&lang=e%6E", "zh");
    EXPECT_EQ(o.frames, 20u);
    EXPECT_TRUE(o.autoplay);  // a bare flag is on
    EXPECT_EQ(o.language, SystemLanguage::English);
    EXPECT_TRUE(o.warnings.empty());
}

TEST(PageOptions, TakesTheLanguageFromTheBrowsersTag) {
    const std::vector<std::pair<const char*, SystemLanguage>> cases{
        {"zh", SystemLanguage::Chinese},    {"zh-CN", SystemLanguage::Chinese},
        {"zh-TW", SystemLanguage::Chinese}, {"en-GB", SystemLanguage::English},
        {"de-DE", SystemLanguage::English}, {"", SystemLanguage::English},
        {"zhx", SystemLanguage::English},
    };
    for (const auto& [tag, language] : cases) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(parsePageOptions("", tag).language, language);
    }
}

}  // namespace
