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

// One probe element whose padding is the safe-area insets, read through its computed style.
// clang-format off
EM_JS(double, js_safe_inset, (int side), {
    if (typeof document === 'undefined' || !document.body) return 0;
    let probe = document.getElementById('tavo-safe-probe');
    if (!probe) {
        probe = document.createElement('div');
        probe.id = 'tavo-safe-probe';
        probe.style.cssText = 'position:fixed;left:0;top:0;width:0;height:0;visibility:hidden;pointer-events:none;' +
            'padding:env(safe-area-inset-top,0px) env(safe-area-inset-right,0px) ' +
            'env(safe-area-inset-bottom,0px) env(safe-area-inset-left,0px)';
        document.body.appendChild(probe);
    }
    const style = getComputedStyle(probe);
    const names = ['paddingTop', 'paddingRight', 'paddingBottom', 'paddingLeft'];
    const v = parseFloat(style[names[side]]);
    return isFinite(v) && v > 0 ? v : 0;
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

SafeInsets safeAreaInsets() {
    return {js_safe_inset(0), js_safe_inset(1), js_safe_inset(2), js_safe_inset(3)};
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
