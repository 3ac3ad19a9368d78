#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "support/DamagedFiles.h"
#include "support/Fakes.h"
#include "tavo/desktop/DesktopBridge.h"
#include "tavo/desktop/DesktopDevice.h"
#include "tavo/desktop/DesktopInterfManager.h"
#include "tavo/desktop/EventStore.h"
#include "tavo/platform/Files.h"

using tavo::platform::SystemLanguage;
using testsupport::CapturingLog;
using testsupport::TempDir;

namespace {
tavo::platform::DesktopDeviceOptions opts(const std::filesystem::path& dir,
                                          std::optional<SystemLanguage> language = std::nullopt) {
    tavo::platform::DesktopDeviceOptions o;
    o.dataDir = dir;
    o.languageOverride = language;
    return o;
}
}  // namespace

TEST(DesktopDevice, LanguageFromLocale) {
    const std::pair<const char*, SystemLanguage> cases[] = {
        {"zh_CN.UTF-8", SystemLanguage::ChineseSimplified},
        {"zh_TW", SystemLanguage::ChineseTraditional},
        {"zh_HK.UTF-8", SystemLanguage::ChineseTraditional},
        {"zh-Hant", SystemLanguage::ChineseTraditional},
        {"zh", SystemLanguage::Chinese},
        {"ZH_sg", SystemLanguage::ChineseSimplified},
        {"en_US.UTF-8", SystemLanguage::English},
        {"ja_JP", SystemLanguage::Other},
        {"C", SystemLanguage::Unknown},
        {"POSIX", SystemLanguage::Unknown},
        {"", SystemLanguage::Unknown},
        {"zhx_YY", SystemLanguage::Other}};
    for (const auto& [locale, language] : cases)
        EXPECT_EQ(tavo::platform::languageFromLocale(locale), language) << locale;
}

TEST(DesktopDevice, EnvironmentOrderAndOverride) {
    CapturingLog log;
    setenv("LC_ALL", "", 1);
    setenv("LC_MESSAGES", "zh_CN.UTF-8", 1);
    setenv("LANG", "en_US.UTF-8", 1);
    TempDir dir;
    tavo::platform::DesktopDevice device(opts(dir.path()), log);
    EXPECT_EQ(device.systemLanguage(), SystemLanguage::ChineseSimplified);
    setenv("LC_ALL", "ja_JP", 1);
    EXPECT_EQ(device.systemLanguage(), SystemLanguage::Other);
    tavo::platform::DesktopDevice english(opts(dir.path(), SystemLanguage::English), log);
    EXPECT_EQ(english.systemLanguage(), SystemLanguage::English);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
}

TEST(DesktopDevice, LinksOnlyOfTheKnownSchemes) {
    const std::pair<const char*, bool> cases[] = {{"https://example.org/p", true},
                                                  {"HTTP://x", true},
                                                  {"mailto:a@b.c", true},
                                                  {"market://details?id=x", true},
                                                  {"file:///etc/passwd", false},
                                                  {"javascript:alert(1)", false},
                                                  {"https://x\n--flag", false},
                                                  {"", false},
                                                  {"-https://x", false}};
    for (const auto& [url, allowed] : cases) EXPECT_EQ(tavo::platform::isAllowedLink(url), allowed) << url;

    CapturingLog log;
    TempDir dir;
    tavo::platform::DesktopDevice device(opts(dir.path()), log);
    EXPECT_TRUE(device.openLink("https://example.org"));
    EXPECT_FALSE(device.openLink("file:///etc/passwd"));
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "device: open link https://example.org",
                               "device: refused to open a link that is not https, http, mailto or market"}));
}

TEST(DesktopDevice, IdIsStablePerInstallation) {
    CapturingLog log;
    TempDir a, b;
    const std::string first = tavo::platform::DesktopDevice(opts(a.path()), log).deviceId();
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(tavo::platform::DesktopDevice(opts(a.path()), log).deviceId(), first);
    EXPECT_NE(tavo::platform::DesktopDevice(opts(b.path()), log).deviceId(), first);

    testsupport::writeText(a / "installation-id", "tampered");
    const std::string replaced = tavo::platform::DesktopDevice(opts(a.path()), log).deviceId();
    EXPECT_EQ(replaced.size(), 32u);
    EXPECT_NE(replaced, "tampered");
    EXPECT_EQ(log.errors().size(), 1u);
}

TEST(DesktopDevice, DeliveryKeyIsMadeOnceAndKeptForItsOwnerOnly) {
    CapturingLog log;
    TempDir a, b;
    const std::string key = tavo::platform::DesktopDevice(opts(a.path()), log).deliveryKey();
    ASSERT_EQ(key.size(), 64u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    EXPECT_EQ(tavo::platform::DesktopDevice(opts(a.path()), log).deliveryKey(), key);
    EXPECT_NE(tavo::platform::DesktopDevice(opts(b.path()), log).deliveryKey(), key);
    struct stat st {};
    ASSERT_EQ(::stat((a / "delivery-key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(log.errors().empty());

    // A damaged key is not replaced (the collector knows this id by the old one): none, said once.
    testsupport::writeText(a / "delivery-key", "tampered");
    tavo::platform::DesktopDevice device(opts(a.path()), log);
    EXPECT_EQ(device.deliveryKey(), "");
    EXPECT_EQ(device.deliveryKey(), "");
    EXPECT_EQ(log.errors().size(), 1u);
    EXPECT_EQ(testsupport::readBytes(a / "delivery-key"), "tampered");
}

TEST(DesktopFiles, AtomicWriteReplacesWholeOrNothing) {
    TempDir dir;
    const auto target = dir / "file.json";
    ASSERT_TRUE(tavo::platform::writeFileAtomic(target, "first"));
    ASSERT_TRUE(tavo::platform::writeFileAtomic(target, std::string("se\0cond", 7)));
    EXPECT_EQ(tavo::platform::readWholeFile(target), std::optional<std::string>(std::string("se\0cond", 7)));

    std::string error;
    EXPECT_FALSE(tavo::platform::writeFileAtomic(dir / "missing" / "x", "data", &error));
    EXPECT_NE(error.find("cannot create"), std::string::npos);
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++count;
    EXPECT_EQ(count, 1u);  // no temporary file left behind

    EXPECT_EQ(tavo::platform::readWholeFile(dir / "absent", &error), std::nullopt);
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

// Only regular files are read, and never more than the caller's limit: a FIFO does not wait for a writer,
// a device is not drained, a file past the limit is refused.
TEST(DesktopFiles, WholeFileReadTakesRegularFilesUpToTheLimit) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_symlink(dir / "fifo", dir / "link-to-fifo");
    testsupport::writeText(dir / "ten", "0123456789");
    std::filesystem::create_symlink(dir / "ten", dir / "link-to-ten");
    struct Case {
        std::filesystem::path path;
        std::size_t limit;
        const char* error;  // nullptr: read
    };
    for (const Case& c :
         {Case{dir / "fifo", 100, "not a regular file"},
          Case{dir / "link-to-fifo", 100, "not a regular file"},
          Case{dir / "folder", 100, "not a regular file"}, Case{"/dev/zero", 100, "not a regular file"},
          Case{dir / "ten", 9, "larger than 9 bytes"}, Case{dir / "ten", 10, nullptr},
          Case{dir / "link-to-ten", 10, nullptr}}) {
        std::string error;
        const auto text = tavo::platform::readWholeFile(c.path, &error, c.limit);
        if (c.error == nullptr) {
            EXPECT_EQ(text, std::optional<std::string>("0123456789")) << c.path;
        } else {
            EXPECT_EQ(text, std::nullopt) << c.path;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.path << ": " << error;
            EXPECT_NE(error.find(c.path.string()), std::string::npos) << error;
        }
    }
}

TEST(DesktopFiles, ResourcesByPathWithoutExtension) {
    TempDir assets, data;
    testsupport::writeText(assets / "resources/localizations/string.txt", "txt");
    testsupport::writeText(assets / "resources/plain", "bare");
    tavo::platform::DesktopFiles files(assets.path(), data.path() / "new");
    EXPECT_EQ(files.readResource("localizations/string"), std::optional<std::string>("txt"));
    EXPECT_EQ(files.readResource("plain"), std::optional<std::string>("bare"));
    EXPECT_EQ(files.readResource("localizations/strin"), std::nullopt);
    EXPECT_EQ(files.readResource("nowhere/string"), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_directory(data / "new"));
    EXPECT_EQ(files.packagedDataPath(), (assets / "data").string());
}

class NativeComponentTest : public ::testing::Test {
  protected:
    TempDir dir;
    CapturingLog log;
    testsupport::FakeDevice device;
    tavo::platform::ManualClock clock{42};
    tavo::platform::EventStore events{dir / "events.db", log};
    tavo::platform::DesktopBridge bridge{log};
    std::shared_ptr<tavo::platform::DesktopInterfManager> component =
        std::make_shared<tavo::platform::DesktopInterfManager>(events, device, clock, log);

    void SetUp() override { bridge.registerClass(component); }
    void call(std::string_view method, tavo::platform::NativeArgs args) {
        bridge.findClass(tavo::platform::INTERF_MANAGER_CLASS)->callStatic(method, args);
    }
};

TEST_F(NativeComponentTest, AllSixMethods) {
    using S = std::string;
    call("reportEvent", {std::monostate{}, S("umeng"), S("lvl"), S("reporter,unity|a,1")});
    call("shareString", {std::monostate{}, S("Subject"), S("Body")});
    call("mailString", {std::monostate{}, S("help+x@quillet.example"), S("Feed back"), S("a&b=c\n")});
    call("setGBConfig", {std::monostate{}, S("{\"channel\":\"x\"}")});
    call("setAppRunCount", {int32_t{9}});
    call("Quit", {S("Main")});

    const auto stored = events.list();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].vendor, "umeng");
    EXPECT_EQ(stored[0].name, "lvl");
    EXPECT_EQ(stored[0].params, "reporter,unity|a,1");
    EXPECT_EQ(stored[0].timeTicks, 42);
    EXPECT_EQ(
        device.openedLinks,
        (std::vector<std::string>{"mailto:help+x@quillet.example?subject=Feed%20back&body=a%26b%3Dc%0A"}));
    EXPECT_EQ(component->gbConfig(), std::optional<std::string>("{\"channel\":\"x\"}"));
    EXPECT_EQ(component->appRunCount(), std::optional<int32_t>(9));
    EXPECT_TRUE(device.quitAsked);
    EXPECT_TRUE(log.errors().empty()) << ::testing::PrintToString(log.texts());
}

TEST_F(NativeComponentTest, UnknownClassMethodOrArgumentsAreErrorLinesOnly) {
    bridge.findClass("com.example.Nothing")->callStatic("reportEvent", {});
    call("explode", {});
    call("reportEvent", {std::monostate{}, std::string("umeng")});
    call("setAppRunCount", {std::string("9")});
    EXPECT_EQ(
        log.errors(),
        (std::vector<std::string>{
            "native bridge: no class com.example.Nothing for the call of reportEvent",
            "native bridge: com.quillet.dorvel.QLTInterfManager has no method explode",
            "native bridge: com.quillet.dorvel.QLTInterfManager.reportEvent called with unexpected arguments "
            "(null, \"umeng\")",
            "native bridge: com.quillet.dorvel.QLTInterfManager.setAppRunCount called with unexpected "
            "arguments (\"9\")"}));
    EXPECT_TRUE(events.list().empty());
    EXPECT_FALSE(component->appRunCount());
}
