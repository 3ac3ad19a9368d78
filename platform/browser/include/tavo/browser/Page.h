#pragma once
// What the page tells the program, and what the program asks of the page. Main thread only.

#include <string>

namespace tavo::platform::browser {

// The page address's query string without its "?" (location.search).
std::string pageQuery();
// The browser's preferred language tag (navigator.language, "en-US", "zh-CN"); empty when it has none.
std::string browserLanguage();
// The page's safe-area insets (CSS env(safe-area-inset-*): a phone's notch, rounded corners and home
// indicator) in CSS pixels; all 0 on a screen without them.
struct SafeInsets {
    double top = 0, right = 0, bottom = 0, left = 0;
};
SafeInsets safeAreaInsets();
// Opens `url` in a new tab (window.open with "noopener"); false when the browser blocked it.
bool openInNewTab(const std::string& url);
// Tells the page the program has ended (the page shows so and offers to start again).
void pageEnded(const std::string& why);
// Installs the page's back handling: the browser's back button arrives as `onBack()` (the phone's back
// key); the page keeps one history entry of its own so that back stays on the page.
void installBackHandler(void (*onBack)());

}  // namespace tavo::platform::browser
