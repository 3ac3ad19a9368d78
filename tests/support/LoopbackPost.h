#pragma once
// One configuration request to a server on 127.0.0.1, as a device sends it: a POST of `body` (a form) to
// "/appserver/index.php/GetGBConfig" on a connection of its own, closed after the answer.

#include <string>

namespace testsupport {

// The whole answer (status line, headers, body), or "" when none came within 10 s. `headers` are more
// header lines, each ending in "\r\n".
std::string postConfigRequest(int port, const std::string& body, const std::string& headers = {});

}  // namespace testsupport
