#pragma once
// The Scheduler owns the running FrameSequences and resumes them. The engine loop calls resumeDue() once a
// frame, at the point where per-frame game code runs, and resumeEndOfFrame() once the frame's work is done;
// FrameRunner does the same for the tools and tests.
//
// A step is one stretch of a sequence from a resumption to its next wait (or its end). The rules:
// - start() runs the first step at once, inside the call.
// - A pass resumes each due sequence at most once, in the order they were started, working from a snapshot
//   taken as it begins: steps may start and cancel sequences freely, and a sequence started during a pass
//   is not resumed in that pass (so no wait it begins there can come due in the pass that began it).
// - cancel() destroys the sequence's frame (its locals' destructors run, children included). When the
//   sequence is executing at that moment, from inside one of its steps or wait conditions, it stops
//   counting as running at once and its frame is destroyed as soon as that step returns.
// - An exception that ends a sequence, or one thrown by a wait condition, ends that sequence with an error
//   line in the log; nothing propagates out of the scheduler.
// Everything runs on the main thread.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

#include "tavo/platform/engine/FrameSequence.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

class Log;

using SequenceId = std::uint64_t;     // 0: none
using SequenceOwner = std::uint64_t;  // 0: none; lets a screen or object cancel all its sequences at once

class Scheduler {
  public:
    explicit Scheduler(Log* log = nullptr) noexcept;
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Where errors go; null keeps quiet.
    void setLog(Log* log) noexcept { m_log = log; }

    // Takes the sequence over and runs its first step. Answers its id, or 0 when the sequence is empty or
    // did not survive its first step.
    SequenceId start(FrameSequence sequence, SequenceOwner owner = 0);

    void cancel(SequenceId id);
    void cancelOwner(SequenceOwner owner);

    bool running(SequenceId id) const;
    // The number of running sequences (a child a sequence awaits is part of it, not counted apart).
    std::size_t size() const;

    // The frame's resume pass: sequences whose wait for the next frame began in an earlier pass, whose
    // seconds have elapsed by gameTime, or whose condition holds now.
    void resumeDue(double gameTime);
    // The frame's end pass: sequences waiting for the end of the frame.
    void resumeEndOfFrame();
    // A new frame has begun at `gameTime`: a seconds wait begun anywhere in this frame (a behaviour's
    // update, a button's click) counts from it. The engine calls it as soon as it has sampled the clock,
    // so a wait of two seconds begun in a frame comes due exactly two seconds of frames later, whatever
    // the length of the frame before.
    void beginFrame(double gameTime) noexcept { m_time = gameTime; }

    // Game time of the current frame (beginFrame or the latest resume pass); seconds waits count from it.
    double time() const noexcept { return m_time; }

  private:
    struct Entry;
    enum class Pass { Resume, EndOfFrame };

    void runPass(Pass pass);
    bool isDue(SequenceId id, Entry& entry, Pass pass);
    void step(SequenceId id, Entry& entry);
    void settle(SequenceId id, Entry& entry);
    void finish(SequenceId id);
    void logError(SequenceId id, std::string_view what);

    Log* m_log = nullptr;
    std::map<SequenceId, std::unique_ptr<Entry>> m_entries;
    SequenceId m_nextId = 1;
    double m_time = 0.0;
    bool m_inPass = false;
};

}  // namespace tavo::platform

#pragma GCC visibility pop
