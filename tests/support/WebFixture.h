#pragma once
// Support for tests of web requests and the configuration server: certificates made at test time and a
// frame loop that steps a WebClient.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "support/Fakes.h"
#include "tavo/platform/engine/FrameRunner.h"
#include "tavo/web/WebClient.h"

namespace testsupport {

// A certificate authority and server certificates (EC P-256, valid for a day) as PEM files in a temporary
// folder, made once per test process.
//   good:      "localhost" and 127.0.0.1, signed by the trusted CA
//   wrongHost: "other.example" only, signed by the trusted CA
//   untrusted: "localhost" and 127.0.0.1, signed by a CA that is not in caFile
struct TestPki {
    struct Pair {
        std::string cert;
        std::string key;
    };
    std::string caFile;  // the trusted CA's certificate
    Pair good;
    Pair wrongHost;
    Pair untrusted;
};
const TestPki& testPki();

// Steps frames (client.step(), then one frame of 1/60 s) until `until` holds, at most `maxFrames`; between
// frames it waits briefly for network activity. Answers the number of frames stepped.
int stepUntil(tavo::platform::WebClient& client, tavo::platform::FrameRunner& frames,
              const std::function<bool()>& until, int maxFrames = 20'000);

// A TCP port on 127.0.0.1 that nothing listens on (bound, then closed).
int closedPort();

}  // namespace testsupport
