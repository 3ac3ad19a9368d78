#include "tavo/TAVOUtil.h"

#include "tavo/platform/Services.h"
#include "tavo/platform/store/PreferenceStore.h"
#include "tavo/TAVOLocalization.h"

namespace tavo {

void TAVOUtil::TAVOLog(int type, LogText tag, LogText msg) {
    // One buffer for every line: the SDK logs on each ad question, and the main thread is the only writer.
    static std::string line;
    line.clear();
    line.append("TAVOMSG ");
    if (tag) line.append(*tag);
    line.push_back(' ');
    if (msg) line.append(*msg);
    const auto severity = type == LOG_TYPE_ERROR     ? platform::LogSeverity::Error
                          : type == LOG_TYPE_WARNING ? platform::LogSeverity::Warning
                                                     : platform::LogSeverity::Plain;
    platform::log().write(severity, line);
}

OptString TAVOUtil::getPreferenceString(std::string_view tag) { return platform::prefs().getString(tag, std::nullopt); }

void TAVOUtil::setPreferenceString(std::string_view tag, std::string_view value) {
    platform::prefs().setString(tag, value);
}

int32_t TAVOUtil::getPreferenceInt(std::string_view tag) { return platform::prefs().getInt(tag, -1); }

void TAVOUtil::setPreferenceInt(std::string_view tag, int32_t value) { platform::prefs().setInt(tag, value); }

void TAVOUtil::delPreference(std::string_view tag) { platform::prefs().remove(tag); }

int32_t TAVOUtil::AppRunCount() {
    const int32_t count = platform::prefs().getInt(PREFERENCE_TAG_APPRUNCOUNT, -1);
    return count >= 0 ? count : 0;
}

void TAVOUtil::AppRunCount(int32_t value) { platform::prefs().setInt(PREFERENCE_TAG_APPRUNCOUNT, value); }

OptString TAVOUtil::getStringFromStreamingAssets(std::string_view filename) {
    // The desktop keeps its packaged data as plain files; a platform that packs them inside the
    // application would fetch them here instead.
    const std::string path = platform::files().packagedDataPath() + "/" + std::string(filename);
    return platform::readWholeFile(path);
}

OptString TAVOUtil::getStringFromAssets(std::string_view filename) {
    OptString text = platform::files().readResource(filename);
    if (isNullorEmptyString(text)) {
        TAVOLog(LOG_TYPE_ERROR, TAG,
                "Read Local Config file failed, confirm Resources/" + std::string(filename) + ".* is exist.");
        return std::nullopt;
    }
    return text;
}

std::string TAVOUtil::DeviceID() { return platform::device().deviceId(); }

void TAVOUtil::setString(const StringList* stringList) {
    if (stringList == nullptr) return;
    for (const auto& [widget, id] : *stringList) {
        const std::string text = TAVOLocalization::getString(id);
        if (widget != nullptr) widget->setText(text);
    }
}

}  // namespace tavo
