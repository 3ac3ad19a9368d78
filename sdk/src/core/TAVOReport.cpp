#include "tavo/TAVOReport.h"

#include "tavo/TAVOUtil.h"
#include "tavo/platform/Services.h"

namespace tavo {

struct TAVOReport::State {
    std::shared_ptr<tavo::platform::NativeClass> AJClass;  // created on first use
};

// Never destroyed: nothing of the SDK runs at process exit, when the services it would use may be gone.
TAVOReport::State& TAVOReport::s_state = *new TAVOReport::State();

void TAVOReport::resetState() {
    s_state = State{};
}

std::shared_ptr<tavo::platform::NativeClass> TAVOReport::m_AJClass() {
    if (!s_state.AJClass) s_state.AJClass = tavo::platform::bridge().findClass(javaClassName);
    return s_state.AJClass;
}

std::string TAVOReport::buildParamString(const EventParams* eventParam) {
    std::string out = "reporter,unity";
    if (eventParam == nullptr) return out;
    for (const auto& [key, value] : *eventParam) {
        out.push_back('|');
        out.append(key);
        out.push_back(',');
        out.append(tavo::platform::textOf(value));
    }
    return out;
}

void TAVOReport::reportEvent(std::string_view eventName, const EventParams* eventParam) {
    std::string params = buildParamString(eventParam);
    TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_DEBUG, TAG,
                      "reportEvent name " + std::string(eventName) + " param " + params);
    m_AJClass()->callStatic(
        "reportEvent", {std::monostate{}, std::string(VD_UMENG), std::string(eventName), std::move(params)});
}

void TAVOReport::reportEventWithRunCount(std::string_view eventName, EventParams* eventParam) {
    EventParams local;
    EventParams& params = eventParam != nullptr ? *eventParam : local;
    params.add("RunCount", std::to_string(TAVOUtil::AppRunCount()));
    reportEvent(eventName, &params);
}

void TAVOReport::reportPay(int32_t cash, int32_t source, int32_t coin, const tavo::platform::OptString& item,
                           int32_t amount, const tavo::platform::OptString& level,
                           const tavo::platform::OptString& user_level) {
    const EventParams params{{"game_cash", std::to_string(cash)},     {"game_source", std::to_string(source)},
                             {"game_coin", std::to_string(coin)},     {"game_item", item},
                             {"game_amount", std::to_string(amount)}, {"game_level", level},
                             {"game_user_level", user_level}};
    reportEvent("um_plus_game_pay", &params);
}

void TAVOReport::reportBuy(const tavo::platform::OptString& item, int32_t amount,
                           const tavo::platform::OptString& coin, const tavo::platform::OptString& level,
                           const tavo::platform::OptString& user_level) {
    const EventParams params{{"game_item", item},
                             {"game_amount", std::to_string(amount)},
                             {"game_coin", coin},
                             {"game_level", level},
                             {"game_user_level", user_level}};
    reportEvent("um_plus_game_buy", &params);
}

void TAVOReport::reportUse(const tavo::platform::OptString& item, int32_t amount,
                           const tavo::platform::OptString& coin, const tavo::platform::OptString& level,
                           const tavo::platform::OptString& user_level) {
    const EventParams params{{"game_item", item},
                             {"game_amount", std::to_string(amount)},
                             {"game_coin", coin},
                             {"game_level", level},
                             {"game_user_level", user_level}};
    reportEvent("um_plus_game_use", &params);
}

void TAVOReport::reportLevel(const tavo::platform::OptString& level, const tavo::platform::OptString& status,
                             const tavo::platform::OptString& duration,
                             const tavo::platform::OptString& user_level) {
    using tavo::platform::textOf;
    TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_DEBUG, TAG,
                      "reportLevel level " + std::string(textOf(level)) + " status " +
                          std::string(textOf(status)) + " duration " + std::string(textOf(duration)) +
                          " user_level " + std::string(textOf(user_level)));
    const EventParams params{{"game_level", level},
                             {"game_status", status},
                             {"game_duration", duration},
                             {"game_user_level", user_level}};
    reportEvent("um_plus_game_level", &params);
}

void TAVOReport::reportBouns(int32_t source, int32_t coin, const tavo::platform::OptString& level,
                             const tavo::platform::OptString& user_level) {
    const EventParams params{{"game_bonus_source", std::to_string(source)},
                             {"game_coin", std::to_string(coin)},
                             {"game_level", level},
                             {"game_user_level", user_level}};
    reportEvent("um_plus_game_bonus", &params);
}

}  // namespace tavo
