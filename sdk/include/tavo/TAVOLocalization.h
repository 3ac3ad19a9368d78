#pragma once
// Localized texts by id, in English (column 1) or Chinese (column 2), chosen once from the device's system
// language. Two built-in tables are read on first use, the SDK's ("localizations/tavostring") then the
// game's ("localizations/string"); a later line for the same id replaces the earlier one.
//
// Table format: lines cut at line feeds; each line stripped of spaces, CR and LF at both ends; empty lines
// and lines beginning with "#" skipped; fields cut at every "|"; the id is field 0 trimmed of all white
// space. A literal backslash-n in a text becomes a line break when the text is looked up.
// Static members only; main thread only; the tables are never reloaded.

#include <string>
#include <string_view>

#pragma GCC visibility push(default)

namespace tavo {

class TAVOLocalization {
  public:
    TAVOLocalization() = delete;

    static constexpr const char* TAG = "TAVOLocalization adver";
    static constexpr int STRING_ENGLISH = 1;
    static constexpr int STRING_CHINESE = 2;
    static constexpr int STRING_DEFAULT = 1;

    // The text for `id` in the player's language; falls back to English, then to the id itself.
    static std::string getString(std::string_view id);
    // 1 English, 2 Chinese; loads the tables first if needed.
    static int CurrentLanguage();

    // Removes white space from both ends: ASCII white space and the Unicode space characters (UTF-8).
    static std::string_view trimWhiteSpace(std::string_view s);

  private:
    friend struct SdkStateReset;
    static void init();

    // The class's process-wide state, defined with the sources. Never destroyed; `resetState` puts it back
    // to its start as a whole.
    struct State;
    static State& s_state;
    static void resetState();
};

}  // namespace tavo

#pragma GCC visibility pop
