// The safe form every web client keeps before sending anything: which URLs are refused, and with which
// text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavo/platform/web/WebClient.h"

namespace {

TEST(WebRefusal, SendsHttpsAndPlainHttpOnlyWhenAllowed) {
    struct Case {
        const char* url;
        bool allowHttp;
        const char* refusal;  // empty: sent
    };
    const std::vector<Case> cases{
        {"https://cfg.test/appserver/index.php/GetGBConfig", false, ""},
        {"HTTPS://cfg.test/x", false, ""},
        {"http://127.0.0.1:8080/x", true, ""},
        {"http://127.0.0.1:8080/x", false, "refused: plain http is not allowed, only https"},
        {"ftp://cfg.test/x", true, "refused: only https URLs are allowed"},
        {"file:///etc/passwd", true, "refused: only https URLs are allowed"},
        {"javascript://x", true, "refused: only https URLs are allowed"},
        {"cfg.test/x", false, "refused: not a valid URL"},
        {"https://", false, "refused: not a valid URL"},
        {"", false, "refused: not a valid URL"},
        {"1http://x", true, "refused: not a valid URL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        tavo::platform::WebSettings settings;
        settings.allowHttp = c.allowHttp;
        EXPECT_EQ(tavo::platform::webRefusal(c.url, settings), c.refusal);
    }
}

}  // namespace
