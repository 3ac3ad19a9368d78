#pragma once
// A ClickHouse server of a test's own: clickhouse-server in the foreground with a configuration written
// into a temporary folder (its data, logs and users there too), listening on free ports of 127.0.0.1,
// stopped when the object goes. Tests skip when the program is not installed
// (tools/install-deps.sh installs it).

#include <memory>
#include <optional>
#include <string>

#include "support/ChildProcess.h"
#include "support/Fakes.h"

namespace testsupport {

class ClickHouseServer {
  public:
    // The program's path, or nothing when it is not installed.
    static std::optional<std::string> program();
    // Starts it and waits (at most 30 s) until it answers; check ready().
    ClickHouseServer();
    ~ClickHouseServer();

    bool ready() const { return m_ready; }
    // Why it is not ready (its error log's end).
    const std::string& problem() const { return m_problem; }
    int httpPort() const { return m_httpPort; }
    // "clickhouse://127.0.0.1:PORT/DB"
    std::string url(const std::string& database) const;
    // One query over HTTP: the answer's body, or nothing when the status was not 200.
    std::optional<std::string> query(const std::string& sql) const;
    // Kills it (SIGKILL) now.
    void kill();

  private:
    TempDir m_dir;
    int m_httpPort = 0;
    bool m_ready = false;
    std::string m_problem;
    std::unique_ptr<ChildProcess> m_process;
};

}  // namespace testsupport
