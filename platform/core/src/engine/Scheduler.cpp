#include "tavo/platform/engine/Scheduler.h"

#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tavo/platform/Log.h"

namespace tavo::platform {

namespace {

using sequence_detail::WaitKind;

// Frame times are sums of frame deltas, so they carry rounding: ten frames of 0.1 s add up to a hair
// under one second. A seconds wait accepts a frame time this close below its deadline.
constexpr double kTimeTolerance = 1e-9;

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace

// One started sequence: its outermost frame, and the wait of the innermost sequence it is running (itself,
// or the child, grandchild... it awaits).
struct Scheduler::Entry {
    SequenceOwner owner = 0;
    FrameSequence root;
    FrameSequence::Handle leaf;
    WaitKind kind = WaitKind::None;
    double until = 0.0;
    std::function<bool()> condition;
    bool executing = false;  // a step or the wait condition is on the stack right now
    bool cancelled = false;  // cancelled while executing: destroy once the step returns
};

Scheduler::Scheduler(Log* log) noexcept : m_log(log) {}

Scheduler::~Scheduler() {
    // A destructor running in a frame may start or cancel sequences; keep going until none are left.
    while (!m_entries.empty()) finish(m_entries.begin()->first);
}

SequenceId Scheduler::start(FrameSequence sequence, SequenceOwner owner) {
    if (!sequence.valid() || sequence.m_handle.done()) return 0;
    const SequenceId id = m_nextId++;
    auto entry = std::make_unique<Entry>();
    entry->owner = owner;
    entry->leaf = sequence.m_handle;
    entry->root = std::move(sequence);
    Entry& ref = *entry;
    m_entries.emplace(id, std::move(entry));
    step(id, ref);
    return running(id) ? id : 0;
}

void Scheduler::cancel(SequenceId id) {
    auto it = m_entries.find(id);
    if (it == m_entries.end() || it->second->cancelled) return;
    if (it->second->executing) {
        it->second->cancelled = true;
    } else {
        finish(id);
    }
}

void Scheduler::cancelOwner(SequenceOwner owner) {
    if (owner == 0) return;
    std::vector<SequenceId> ids;
    for (const auto& [id, entry] : m_entries) {
        if (entry->owner == owner) ids.push_back(id);
    }
    for (SequenceId id : ids) cancel(id);
}

bool Scheduler::running(SequenceId id) const {
    auto it = m_entries.find(id);
    return it != m_entries.end() && !it->second->cancelled;
}

std::size_t Scheduler::size() const {
    std::size_t n = 0;
    for (const auto& [id, entry] : m_entries) n += entry->cancelled ? 0 : 1;
    return n;
}

void Scheduler::resumeDue(double gameTime) {
    if (m_inPass) {
        logError(0, "resumeDue called from inside a pass; ignored");
        return;
    }
    m_time = gameTime;
    runPass(Pass::Resume);
}

void Scheduler::resumeEndOfFrame() {
    if (m_inPass) {
        logError(0, "resumeEndOfFrame called from inside a pass; ignored");
        return;
    }
    runPass(Pass::EndOfFrame);
}

void Scheduler::runPass(Pass pass) {
    m_inPass = true;
    std::vector<SequenceId> snapshot;
    snapshot.reserve(m_entries.size());
    for (const auto& [id, entry] : m_entries) snapshot.push_back(id);
    for (SequenceId id : snapshot) {
        auto it = m_entries.find(id);
        if (it == m_entries.end()) continue;
        Entry& entry = *it->second;
        // A cancelled sequence that is still in the table is executing: its step returns before it goes.
        if (entry.executing || !isDue(id, entry, pass)) continue;
        step(id, entry);
    }
    m_inPass = false;
}

bool Scheduler::isDue(SequenceId id, Entry& entry, Pass pass) {
    switch (entry.kind) {
        case WaitKind::Seconds:
            return pass == Pass::Resume && m_time >= entry.until - kTimeTolerance;
        case WaitKind::NextFrame:
        case WaitKind::None:
            return pass == Pass::Resume;
        case WaitKind::EndOfFrame:
            return pass == Pass::EndOfFrame;
        case WaitKind::Condition:
            break;
    }
    if (pass != Pass::Resume) return false;
    // The condition is game code: it may cancel this very sequence, which must wait until it returns.
    entry.executing = true;
    bool holds = false;
    bool failed = false;
    try {
        holds = entry.condition();
    } catch (...) {
        failed = true;
        logError(id, "wait condition threw: " + describe(std::current_exception()));
    }
    entry.executing = false;
    if (failed || entry.cancelled) {
        finish(id);
        return false;
    }
    return holds;
}

void Scheduler::step(SequenceId id, Entry& entry) {
    entry.executing = true;
    entry.leaf.resume();
    entry.executing = false;
    settle(id, entry);
}

void Scheduler::settle(SequenceId id, Entry& entry) {
    FrameSequence::Handle root = entry.root.m_handle;
    if (root.done()) {
        if (root.promise().error) logError(id, "ended by an exception: " + describe(root.promise().error));
        finish(id);
        return;
    }
    if (entry.cancelled) {
        finish(id);
        return;
    }
    FrameSequence::Handle leaf = root;
    while (leaf.promise().child) leaf = leaf.promise().child;
    sequence_detail::WaitRequest& request = leaf.promise().request;
    entry.leaf = leaf;
    entry.kind = request.kind;
    entry.until = m_time + request.seconds;
    entry.condition = std::move(request.condition);
    request = {};
}

void Scheduler::finish(SequenceId id) {
    // Out of the table first: destructors running in the frame may call back into the scheduler.
    auto node = m_entries.extract(id);
}

void Scheduler::logError(SequenceId id, std::string_view what) {
    if (!m_log) return;
    std::string line = id ? "sequence " + std::to_string(id) + " " : std::string("scheduler: ");
    line += what;
    m_log->write(LogSeverity::Error, line);
}

}  // namespace tavo::platform
