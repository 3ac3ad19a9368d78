#include "ServeLog.h"

#include "QuietThread.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace ringroll {

struct ServeLog::State {
    Sink sink;
    Flush flush;
    std::size_t capacity;
    std::mutex mutex;
    std::condition_variable wake;   // the writer: lines or stop
    std::condition_variable moved;  // drain() and stop(): the writer handed lines over or ended
    std::vector<std::string> lines;
    std::uint64_t pushed = 0;   // lines queued so far
    std::uint64_t handled = 0;  // of those, written or dropped
    std::uint64_t dropped = 0;
    std::uint64_t unreported = 0;
    bool stopping = false;
    bool hurry = false;  // drain() waits
    bool ended = false;
    static constexpr std::chrono::milliseconds TICK{20};

    void run() {
        std::vector<std::string> batch;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            // Woken per line, the writer would cost every answer a thread switch: it looks every TICK, or
            // at once when the queue fills up or someone waits for it.
            wake.wait_for(lock, TICK, [&] { return lines.size() >= capacity / 4 || hurry || stopping; });
            hurry = false;
            if (lines.empty() && unreported == 0) {
                if (stopping) break;
                moved.notify_all();
                continue;
            }
            batch.swap(lines);
            const std::uint64_t lost = unreported;
            unreported = 0;
            lock.unlock();
            for (const auto& l : batch) sink(l);
            if (lost > 0) sink("warning: the log fell behind: " + std::to_string(lost) + " lines dropped");
            if (flush) flush();
            lock.lock();
            handled += batch.size();
            batch.clear();
            moved.notify_all();
        }
        ended = true;
        moved.notify_all();
    }
};

ServeLog::ServeLog(Sink sink, Flush flush, std::size_t capacity) : m_state(std::make_shared<State>()) {
    m_state->sink = std::move(sink);
    m_state->flush = std::move(flush);
    m_state->capacity = capacity == 0 ? 1 : capacity;
    if (m_state->sink) m_writer = startQuietThread([state = m_state] { state->run(); });
}

ServeLog::~ServeLog() {
    stop(std::chrono::seconds(1));
}

void ServeLog::push(std::string line) {
    State& s = *m_state;
    if (!s.sink) return;
    bool wasFull;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.stopping) return;
        if (s.lines.size() >= s.capacity) {
            ++s.dropped;
            ++s.unreported;
            return;
        }
        s.lines.push_back(std::move(line));
        wasFull = s.lines.size() == s.capacity / 4 + 1 || s.capacity < 4;
        ++s.pushed;
    }
    if (wasFull) s.wake.notify_one();
}

bool ServeLog::drain(std::chrono::milliseconds bound) {
    State& s = *m_state;
    std::unique_lock<std::mutex> lock(s.mutex);
    const std::uint64_t target = s.pushed;
    s.hurry = true;
    s.wake.notify_one();
    return s.moved.wait_for(lock, bound, [&] { return s.handled >= target || s.ended; });
}

void ServeLog::stop(std::chrono::milliseconds grace) {
    if (!m_writer.joinable()) return;
    State& s = *m_state;
    bool ended;
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        s.stopping = true;
        s.wake.notify_one();
        ended = s.moved.wait_for(lock, grace, [&] { return s.ended; });
    }
    if (ended)
        m_writer.join();
    else
        m_writer.detach();  // stuck in the sink; it holds its own reference to the state
}

std::uint64_t ServeLog::dropped() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->dropped;
}

}  // namespace ringroll
