#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "internal/SdkStateReset.h"
#include "support/SdkFixture.h"
#include "tavo/TAVOLocalization.h"

using tavo::TAVOLocalization;
using tavo::platform::SystemLanguage;
using Lines = std::vector<std::string>;

namespace {
const std::string P = "TAVOMSG TAVOLocalization adver ";
}

class TavoLocalizationTest : public testsupport::SdkFixture {
  protected:
    void tables(std::string_view sdk, std::string_view game) {
        writeResource("localizations/tavostring.txt", sdk);
        writeResource("localizations/string.txt", game);
    }
};

TEST_F(TavoLocalizationTest, LooksUpEnglishAndChinese) {
    tables("level | Level | 关卡\n", "");
    EXPECT_EQ(TAVOLocalization::getString("level"), "Level");
    tavo::SdkStateReset::resetAll();
    device.language = SystemLanguage::ChineseTraditional;
    EXPECT_EQ(TAVOLocalization::getString("level"), "关卡");
    EXPECT_EQ(TAVOLocalization::CurrentLanguage(), 2);
}

TEST_F(TavoLocalizationTest, LanguageChoice) {
    const std::pair<SystemLanguage, int> cases[] = {{SystemLanguage::Chinese, 2},
                                                    {SystemLanguage::ChineseSimplified, 2},
                                                    {SystemLanguage::ChineseTraditional, 2},
                                                    {SystemLanguage::English, 1},
                                                    {SystemLanguage::Other, 1},
                                                    {SystemLanguage::Unknown, 1}};
    for (const auto& [language, index] : cases) {
        tavo::SdkStateReset::resetAll();
        device.language = language;
        EXPECT_EQ(TAVOLocalization::CurrentLanguage(), index);
    }
}

TEST_F(TavoLocalizationTest, TableFormatEdgeCases) {
    tables(
        "  # a note\r\n\t#tabbed|Tabbed|TAB\r\n|Empty id|\r\ntitle|Hello\\nWorld|\r\nfoo\r\n"
        "dup|First|\r\ndup|Second|\r\nboth|Sdk|\r\n  spaced  |  Spaced text  |  \r\n",
        "both|Game|\n");
    EXPECT_EQ(TAVOLocalization::getString("#tabbed"), "Tabbed");
    EXPECT_EQ(TAVOLocalization::getString(""), "Empty id");
    EXPECT_EQ(TAVOLocalization::getString("title"), "Hello\nWorld");
    EXPECT_EQ(TAVOLocalization::getString("dup"), "Second");
    EXPECT_EQ(TAVOLocalization::getString("both"), "Game");
    EXPECT_EQ(TAVOLocalization::getString("spaced"), "Spaced text");
    EXPECT_TRUE(log.texts().empty()) << ::testing::PrintToString(log.texts());

    EXPECT_EQ(TAVOLocalization::getString("foo"), "foo");
    EXPECT_EQ(TAVOLocalization::getString("# a note"), "# a note");
    EXPECT_EQ(log.texts(),
              (Lines{P + "can not find this language foo", P + "can not find this id # a note"}));
}

TEST_F(TavoLocalizationTest, ChineseFallsBackToUnconvertedEnglish) {
    device.language = SystemLanguage::Chinese;
    tables("title|Hello\\nWorld|\nnothing||   \n", "");
    EXPECT_EQ(TAVOLocalization::getString("title"), "Hello\\nWorld");
    EXPECT_EQ(TAVOLocalization::getString("nothing"), "nothing");
    EXPECT_EQ(log.withPrefix(P),
              (Lines{P + "this language is empty title", P + "this language is empty nothing"}));
}

TEST_F(TavoLocalizationTest, MissingIdLogsEachTime) {
    tables("a|A|\n", "");
    EXPECT_EQ(TAVOLocalization::getString("zzz"), "zzz");
    EXPECT_EQ(TAVOLocalization::getString("zzz"), "zzz");
    EXPECT_EQ(log.count(P + "can not find this id zzz"), 2);
}

TEST_F(TavoLocalizationTest, MissingTablesStillLoad) {
    tables("", "only|Game|\n");
    EXPECT_EQ(TAVOLocalization::getString("only"), "Game");
    EXPECT_EQ(log.errors(), (Lines{"TAVOMSG TAVOUtil Read Local Config file failed, confirm "
                                   "Resources/localizations/tavostring.* is exist."}));
}

TEST_F(TavoLocalizationTest, UnicodeWhiteSpaceIsTrimmedFromTexts) {
    device.language = SystemLanguage::Chinese;
    tables("k|En|\u3000中文\u00A0\n", "");
    EXPECT_EQ(TAVOLocalization::getString("k"), "中文");
}

// A truncated sequence before a blank is neither white space nor allowed to take the next character.
TEST_F(TavoLocalizationTest, TruncatedUtf8BeforeATrimmedBlankKeepsTheNextCharacter) {
    tables("a| \xE2\x80Xyz|\nb|xyz\xE2\x80 |\n", "");
    EXPECT_EQ(TAVOLocalization::getString("a"), "\xE2\x80Xyz");
    EXPECT_EQ(TAVOLocalization::getString("b"), "xyz\xE2\x80");
}

// A table saved with a byte order mark keeps its first id.
TEST_F(TavoLocalizationTest, ByteOrderMarkIsNotPartOfTheFirstId) {
    tables("\xEF\xBB\xBFlevel|Level|\n", "\xEF\xBB\xBF\xEF\xBB\xBFhome|Home|\n");
    EXPECT_EQ(TAVOLocalization::getString("level"), "Level");
    // Only one mark is dropped: a second is text.
    EXPECT_EQ(TAVOLocalization::getString("\xEF\xBB\xBFhome"), "Home");
    EXPECT_TRUE(log.errors().empty()) << log.errors().front();
}

// Other files of the table's stem beside it: the ".txt" is the table; without one, several candidates are
// refused with an error line, and one alone is used.
TEST_F(TavoLocalizationTest, TxtIsTheTableAndAnAmbiguousStemIsRefused) {
    tables("sdk|Sdk|\n", "level|Level|\n");
    writeResource("localizations/string.bak", "level|Old|\n");
    EXPECT_EQ(TAVOLocalization::getString("level"), "Level");

    tavo::SdkStateReset::resetAll();
    std::filesystem::remove(assets / "resources" / "localizations" / "string.txt");
    writeResource("localizations/string.csv", "level|Csv|\n");
    log.clear();
    EXPECT_EQ(TAVOLocalization::getString("sdk"), "Sdk");
    const auto errors = log.errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("localizations/string is ambiguous"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("string.bak, string.csv"), std::string::npos) << errors[0];
    EXPECT_EQ(
        errors[1],
        "TAVOMSG TAVOUtil Read Local Config file failed, confirm Resources/localizations/string.* is exist.");

    tavo::SdkStateReset::resetAll();
    std::filesystem::remove(assets / "resources" / "localizations" / "string.bak");
    EXPECT_EQ(TAVOLocalization::getString("level"), "Csv");
}

TEST_F(TavoLocalizationTest, OddTablesLoadWithoutFault) {
    std::string longLine = "long|" + std::string(1 << 20, 'x') + "|" + std::string(100000, '|') + "\n";
    std::string odd = "\xff\xfe\x80|\xc3\x28|\xe2\x82\n";  // invalid UTF-8 everywhere
    odd += "\t\t\n|||\n" + std::string("\0nul|a|b\n", 9) + "\\|\\n|\\\n";
    tables(longLine, odd);
    EXPECT_EQ(TAVOLocalization::getString("long").size(), 1u << 20);
    EXPECT_EQ(TAVOLocalization::getString("\xff\xfe\x80"), "\xc3\x28");
    EXPECT_EQ(TAVOLocalization::getString(""), "");  // "|||": empty texts fall back to the id
}

TEST_F(TavoLocalizationTest, PackagedTablesCoverEveryIdInBothLanguages) {
    usePackagedAssets();
    const char* ids[] = {"level", "wintitle", "home", "continue", "appname", "play", "Privacy", "Feedback"};
    std::map<std::string, std::string> english;
    for (const char* id : ids) english[id] = TAVOLocalization::getString(id);
    tavo::SdkStateReset::resetAll();
    device.language = SystemLanguage::Chinese;
    for (const char* id : ids) {
        EXPECT_FALSE(english[id].empty());
        EXPECT_NE(TAVOLocalization::getString(id), english[id]) << id << " has no Chinese text of its own";
    }
    EXPECT_TRUE(log.texts().empty()) << ::testing::PrintToString(log.texts());
}
