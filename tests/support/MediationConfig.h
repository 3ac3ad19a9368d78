#pragma once
// Builders of ad configuration texts for tests.

#include <string>
#include <vector>

namespace testsupport {

// One ad object: {"source":..,"adid":..,"loadSecond":..,"showTimes":..} plus `extra` keys
// ("\"bannerPosition\":\"TopCenter\"").
inline std::string adEntry(const std::string& source, const std::string& adid, int loadSecond = 0,
                           int showTimes = 0, const std::string& extra = "") {
    return R"({"source":")" + source + R"(","adid":")" + adid + R"(","loadSecond":)" +
           std::to_string(loadSecond) + R"(,"showTimes":)" + std::to_string(showTimes) +
           (extra.empty() ? "" : "," + extra) + "}";
}

inline std::string placeEntry(const std::string& name, const std::string& type,
                              const std::vector<std::string>& ads, const std::string& playModel = "Priority",
                              int launchTime = 0, bool show = true) {
    std::string list;
    for (const auto& a : ads) list += (list.empty() ? "" : ",") + a;
    return R"({"name":")" + name + R"(","type":")" + type + R"(","playModel":")" + playModel +
           R"(","launchTime":)" + std::to_string(launchTime) + R"(,"show":)" + (show ? "true" : "false") +
           R"(,"adList":[)" + list + "]}";
}

// The three networks registered ("Admob" "ca-app-pub-1", "TopOn" "topon-id|topon-key", "Unity" "game-1")
// and the given places.
inline std::string adConfig(const std::vector<std::string>& places) {
    std::string list;
    for (const auto& p : places) list += (list.empty() ? "" : ",") + p;
    return R"({"vendorList":[{"name":"Admob","appid":"ca-app-pub-1"},{"name":"TopOn","appid":"topon-id|topon-key"},)"
           R"({"name":"Unity","appid":"game-1"}],"placeList":[)" +
           list + "]}";
}

}  // namespace testsupport
