#pragma once
// The log of `tavo serve`: a bounded queue of lines that one thread of its own hands to the sink, so that a
// sink that is slow or stuck (a terminal scrolled back, a pipe nobody reads) never holds up an answer.
//
// push() never waits for the sink: when `capacity` lines are already waiting, the line is dropped and
// counted. Once the sink takes lines again, the writer reports the count as one line
// "warning: the log fell behind: <n> lines dropped". After each batch of lines it calls `flush`.
//
// stop() gives the writer `grace` to hand over what is queued; a writer still stuck in the sink after that
// is left behind (detached, with what it uses kept alive), so stopping never depends on the log's reader.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace ringroll {

class ServeLog {
  public:
    using Sink = std::function<void(std::string_view line)>;
    using Flush = std::function<void()>;

    ServeLog(Sink sink, Flush flush, std::size_t capacity);
    ~ServeLog();  // stop(1 s)
    ServeLog(const ServeLog&) = delete;
    ServeLog& operator=(const ServeLog&) = delete;

    // Any thread. A line without a sink goes nowhere.
    void push(std::string line);
    // Waits until every line pushed before the call has reached the sink (or was dropped), at most `bound`.
    bool drain(std::chrono::milliseconds bound);
    void stop(std::chrono::milliseconds grace);
    std::uint64_t dropped() const;

    struct State;

  private:
    std::shared_ptr<State> m_state;
    std::thread m_writer;
};

}  // namespace ringroll
