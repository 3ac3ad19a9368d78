#include "tavo/browser/Page.h"

#include <emscripten/emscripten.h>

#include <cstdlib>

namespace tavo::platform::browser {
namespace {

// clang-format off
EM_JS(char*, js_query, (), {
    const q = (typeof location !== 'undefined' && location.search) ? location.search.substring(1) : "";
    return stringToNewUTF8(q);
});
// clang-format on

// clang-format off
EM_JS(char*, js_language, (), {
    const l = (typeof navigator !== 'undefined' && navigator.language) ? navigator.language : "";
    return stringToNewUTF8(l);
});
// clang-format on

// clang-format off
EM_JS(int, js_open, (const char* url), {
    try {
        const w = window.open(UTF8ToString(url), '_blank', 'noopener');
        // With "noopener" the browser answers null even when the tab opened; only an exception is a refusal.
        return 1;
    } catch (e) {
        return 0;
    }
});
// clang-format on

// clang-format off
EM_JS(void, js_ended, (const char* why), {
    if (typeof Module.tavoEnded === 'function') Module.tavoEnded(UTF8ToString(why));
});
// clang-format on

void (*g_onBack)() = nullptr;

// clang-format off
EM_JS(void, js_install_back, (), {
    if (typeof history === 'undefined' || !history.pushState) return;
    history.pushState({tavo : 1}, "");
    window.addEventListener(
        'popstate', function() {
            history.pushState({tavo : 1}, "");
            Module['_tavo_page_back']();
        });
});
// clang-format on

std::string take(char* s) {
    std::string out = s ? s : "";
    std::free(s);
    return out;
}

}  // namespace

std::string pageQuery() {
    return take(js_query());
}

std::string browserLanguage() {
    return take(js_language());
}

bool openInNewTab(const std::string& url) {
    return js_open(url.c_str()) != 0;
}

void pageEnded(const std::string& why) {
    js_ended(why.c_str());
}

void installBackHandler(void (*onBack)()) {
    g_onBack = onBack;
    js_install_back();
}

}  // namespace tavo::platform::browser

extern "C" EMSCRIPTEN_KEEPALIVE void tavo_page_back() {
    if (tavo::platform::browser::g_onBack) tavo::platform::browser::g_onBack();
}
