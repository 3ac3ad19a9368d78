#include "tavo/TAVOUtil.h"

#include <array>
#include <filesystem>
#include <limits>
#include <span>

#include "tavo/TAVOLocalization.h"
#include "tavo/platform/Services.h"
#include "tavo/platform/json/Json.h"
#include "tavo/platform/store/PreferenceStore.h"

namespace tavo {

namespace {

tavo::platform::LogSeverity severityOf(int type) {
    return type == TAVOUtil::LOG_TYPE_ERROR     ? tavo::platform::LogSeverity::Error
           : type == TAVOUtil::LOG_TYPE_WARNING ? tavo::platform::LogSeverity::Warning
                                                : tavo::platform::LogSeverity::Plain;
}

}  // namespace

// The line goes to the platform log in pieces: a buffering log copies each piece once, into its buffer.
void TAVOUtil::TAVOLog(int type, LogText tag, LogText msg) {
    const std::string_view parts[] = {"TAVOMSG ", tag.value_or(std::string_view()), " ",
                                      msg.value_or(std::string_view())};
    tavo::platform::log().writeParts(severityOf(type), parts);
}

void TAVOUtil::writeParts(int type, std::span<const std::string_view> parts) {
    tavo::platform::log().writeParts(severityOf(type), parts);
}

OptString TAVOUtil::getPreferenceString(std::string_view tag) {
    return tavo::platform::prefs().getString(tag, std::nullopt);
}

namespace {

// The SDK's own line for a change that the store could not keep (the store says why in its own line).
void notKept(std::string_view what, std::string_view tag) {
    TAVOUtil::TAVOLog(TAVOUtil::LOG_TYPE_ERROR, TAVOUtil::TAG,
                      std::string(what) + " " + std::string(tag) + " not kept in the preference store");
}

}  // namespace

void TAVOUtil::setPreferenceString(std::string_view tag, std::string_view value) {
    if (!tavo::platform::prefs().setString(tag, value)) notKept("setPreferenceString", tag);
}

int32_t TAVOUtil::getPreferenceInt(std::string_view tag) {
    return tavo::platform::prefs().getInt(tag, -1);
}

void TAVOUtil::setPreferenceInt(std::string_view tag, int32_t value) {
    if (!tavo::platform::prefs().setInt(tag, value)) notKept("setPreferenceInt", tag);
}

void TAVOUtil::delPreference(std::string_view tag) {
    if (!tavo::platform::prefs().remove(tag)) notKept("delPreference", tag);
}

int32_t TAVOUtil::AppRunCount() {
    const int32_t count = tavo::platform::prefs().getInt(PREFERENCE_TAG_APPRUNCOUNT, -1);
    return count >= 0 ? count : 0;
}

void TAVOUtil::AppRunCount(int32_t value) {
    if (!tavo::platform::prefs().setInt(PREFERENCE_TAG_APPRUNCOUNT, value))
        notKept("AppRunCount", PREFERENCE_TAG_APPRUNCOUNT);
}

int32_t TAVOUtil::addAppRun() {
    const auto next = [](int32_t count) {
        if (count < 0) count = 0;  // as the getter reads it
        return count < std::numeric_limits<int32_t>::max() ? count + 1 : count;
    };
    if (auto count = tavo::platform::prefs().updateInt(PREFERENCE_TAG_APPRUNCOUNT, -1, next)) return *count;
    notKept("AppRunCount", PREFERENCE_TAG_APPRUNCOUNT);
    return AppRunCount();
}

OptString TAVOUtil::getStringFromStreamingAssets(std::string_view filename) {
    // The desktop keeps its packaged data as plain files; a platform that packs them inside the
    // application would fetch them here instead.
    // Only a regular file is read, and no more of it than the JSON reader would take: a FIFO or a device
    // in the packaged data cannot hold start-up, nor an endless file exhaust memory. A file that is there
    // but refused says why; a missing one is reported by the caller.
    const std::string path = tavo::platform::files().packagedDataPath() + "/" + std::string(filename);
    std::string error;
    OptString text = tavo::platform::readWholeFile(path, &error, tavo::platform::JsonLimits{}.maxBytes);
    std::error_code ec;
    if (!text && std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found)
        TAVOLog(LOG_TYPE_ERROR, TAG, error);
    return text;
}

OptString TAVOUtil::getStringFromAssets(std::string_view filename) {
    OptString text = tavo::platform::files().readResource(filename);
    if (isNullorEmptyString(text)) {
        TAVOLog(LOG_TYPE_ERROR, TAG,
                "Read Local Config file failed, confirm Resources/" + std::string(filename) + ".* is exist.");
        return std::nullopt;
    }
    return text;
}

std::string TAVOUtil::DeviceID() {
    return tavo::platform::device().deviceId();
}

void TAVOUtil::setString(const StringList* stringList) {
    if (stringList == nullptr) return;
    for (const auto& [widget, id] : *stringList) {
        const std::string text = TAVOLocalization::getString(id);
        if (widget != nullptr) widget->setText(text);
    }
}

}  // namespace tavo
