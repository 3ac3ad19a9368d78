#pragma once
// deploy/nginx.conf as it is shipped, run by a test in front of `tavo serve` instances on 127.0.0.1: its
// three site files written into a temporary folder (the instances' `server` lines, a listen line on a
// free port of 127.0.0.1, a 10 s cache), nginx in the foreground with a prefix there, stopped with SIGTERM
// when the object goes. Tests skip when nginx is not installed (tools/install-deps.sh installs it).

#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/Fakes.h"

namespace testsupport {

class NginxFront {
  public:
    // The program's path, or "" when it is not installed.
    static std::string program();
    // Starts it in front of the instances on these ports of 127.0.0.1 and waits (at most 10 s) until it
    // takes connections; check ready().
    explicit NginxFront(const std::vector<int>& instancePorts);
    ~NginxFront();

    bool ready() const { return m_ready; }
    int port() const { return m_port; }
    // "http://127.0.0.1:PORT"
    std::string baseUrl() const;
    // Where its error log and stderr are, for a failure's message.
    std::string logs() const;

  private:
    TempDir m_dir;
    int m_port = 0;
    bool m_ready = false;
    std::unique_ptr<ChildProcess> m_process;
};

}  // namespace testsupport
