// The desktop host delivers what the SDK reports to a collector over HTTPS: the events reach the store
// with the device's context, and only then count as delivered.

#include <gtest/gtest.h>

#include <chrono>

#include "CollectEndpoint.h"
#include "ConfigServer.h"
#include "support/Fakes.h"
#include "support/WebFixture.h"
#include "tavo/TAVOReport.h"
#include "tavo/desktop.h"
#include "tavo/desktop/EventDelivery.h"
#include "tavo/desktop/EventStore.h"
#include "tavo/platform/web/WebClient.h"

namespace ringroll::collect {
namespace {

TEST(HostDelivery, WhatTheSdkReportsReachesTheCollectorOverHttps) {
    testsupport::TempDir dir;
    std::string why;
    auto store = openStore("sqlite:" + (dir / "collect.db").string(), &why);
    ASSERT_TRUE(store) << why;
    auto endpoint = std::make_shared<CollectEndpoint>(std::move(store));
    std::filesystem::create_directories(dir / "root");
    ServeSettings settings;
    settings.root = dir / "root";
    settings.tlsCert = testsupport::testPki().good.cert;
    settings.tlsKey = testsupport::testPki().good.key;
    settings.collect = endpoint;
    ConfigServer server(settings, [](std::string_view) {});
    ASSERT_TRUE(server.start(why)) << why;

    testsupport::CapturingLog log;
    tavo::DesktopHostOptions options;
    options.applicationId = "com.example.hello";
    options.version = "2.1.0";
    options.assetsDir = testsupport::sourceDir() / "assets";
    options.dataDir = dir / "data";
    options.log = &log;
    options.collectorUrl = server.baseUrl();
    tavo::DesktopHost host(options);
    tavo::platform::WebSettings web;
    web.caBundle = testsupport::testPki().caFile;
    host.setWebSettings(web);

    tavo::TAVOReport::reportEvent("first", nullptr);
    tavo::TAVOReport::reportLevel("3", "1", "5230", "0");
    ASSERT_TRUE(host.delivery().enabled());
    const auto start = std::chrono::steady_clock::now();
    while (host.events().deliveryMark()->delivered < 2 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        host.step(1.0 / 60);
        host.web().wait(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(host.events().deliveryMark()->delivered, 2) << testing::PrintToString(log.texts());
    EXPECT_EQ(endpoint->store().countRows(), 2);
    EXPECT_EQ(host.delivery().batchesDelivered(), 1);
}

}  // namespace
}  // namespace ringroll::collect
