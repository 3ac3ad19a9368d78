// Frame sequences under the Scheduler: when each kind of wait resumes, children, cancellation and errors.
// Sequences here are plain functions taking what they need by value (see FrameSequence.h).

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tavo/platform/Log.h"
#include "tavo/platform/engine/FrameRunner.h"
#include "tavo/platform/engine/FrameSequence.h"
#include "tavo/platform/engine/Scheduler.h"

namespace tavo::platform {
namespace {

using Trace = std::vector<std::string>;

class RecordingLog : public Log {
  public:
    void write(LogSeverity severity, std::string_view line) override {
        if (severity == LogSeverity::Error) errors.emplace_back(line);
    }
    std::vector<std::string> errors;
};

// A scheduler driven pass by pass; the trace shows where in the frame each event happened.
struct World {
    RecordingLog log;
    Trace trace;  // before the scheduler: frames it destroys last still note into it
    Scheduler sched{&log};
    double time = 0.0;
    int frame = 0;

    void note(std::string what) { trace.push_back(std::move(what)); }
    void due(double dt) {
        time += dt;
        ++frame;
        note("due" + std::to_string(frame));
        sched.resumeDue(time);
    }
    void end() {
        note("end" + std::to_string(frame));
        sched.resumeEndOfFrame();
    }
    void step(double dt = 0.1) {
        due(dt);
        end();
    }
};

// Notes its destruction, so a trace shows when a frame holding it was destroyed.
class Guard {
  public:
    Guard(World* w, std::string name) : w_(w), name_(std::move(name)) {}
    Guard(Guard&& other) noexcept : w_(std::exchange(other.w_, nullptr)), name_(std::move(other.name_)) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
        if (w_) w_->note("~" + name_);
    }

  private:
    World* w_;
    std::string name_;
};

// Notes every resumption until cancelled.
FrameSequence ticker(World* w, std::string name) {
    Guard g(w, name);
    for (;;) {
        co_await nextFrame();
        w->note(name + std::to_string(w->frame));
    }
}

// --- seconds waits ---------------------------------------------------------------------------------------

FrameSequence waitChain(World* w, std::vector<double> waits, std::vector<int>* resumedAt) {
    for (double seconds : waits) {
        co_await waitSeconds(seconds);
        resumedAt->push_back(w->frame);
    }
}

TEST(FrameSequenceTest, SecondsWaitResumesOnFirstLaterFrameReachingItsDeadline) {
    struct Case {
        const char* name;
        std::vector<double> dts;
        std::vector<double> waits;
        std::vector<int> frames;  // the frame each wait resumed in
    };
    const std::vector<Case> cases = {
        {"exact boundary", {0.25, 0.25, 0.25, 0.25, 0.25}, {1.0}, {4}},
        {"overshoot", {0.4, 0.4, 0.4, 0.4}, {1.0}, {3}},
        {"decimal deltas add up", std::vector<double>(12, 0.1), {1.0}, {10}},
        {"variable deltas", {0.016, 0.5, 0.016, 0.6, 0.1}, {1.0}, {4}},
        {"chained waits count from the resuming frame", std::vector<double>(6, 0.3), {0.5, 0.5}, {2, 4}},
        {"one long frame settles one wait only", {0.1, 5.0, 0.5, 0.5}, {1.0, 1.0}, {2, 4}},
        {"zero and negative waits take one frame", {0.1, 0.1, 0.1}, {0.0, -1.0}, {1, 2}},
        {"paused frames", {0.0, 0.0, 0.5, 0.0}, {0.0, 0.5}, {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        std::vector<int> resumedAt;
        w.sched.start(waitChain(&w, c.waits, &resumedAt));
        for (double dt : c.dts) w.step(dt);
        EXPECT_EQ(resumedAt, c.frames);
        EXPECT_EQ(w.sched.size(), 0u);
    }
}

// --- pass ordering ---------------------------------------------------------------------------------------

FrameSequence startedInPass(World* w) {
    w->note("B0");
    co_await nextFrame();
    w->note("B1");
    co_await waitSeconds(0.0);
    w->note("B2");
}

FrameSequence passWalker(World* w) {
    w->note("A0");
    co_await nextFrame();
    w->note("A1");
    w->sched.start(startedInPass(w));
    co_await endOfFrame();
    w->note("A-end");
    co_await endOfFrame();  // asked during the end pass: the next frame's end pass
    w->note("A-end2");
    co_await nextFrame();  // asked during the end pass: the next frame's resume pass
    w->note("A2");
}

FrameSequence endOfFrameOnly(World* w) {
    co_await endOfFrame();
    w->note("C-end");
}

TEST(FrameSequenceTest, NextFrameAndEndOfFrameResumeInTheirPasses) {
    World w;
    w.sched.start(passWalker(&w));
    w.due(0.1);
    w.sched.start(endOfFrameOnly(&w));  // started between the passes: this frame's end pass
    w.end();
    w.step();
    w.step();
    w.step();
    const Trace expected = {"A0",   "due1",   "A1",   "B0", "end1", "A-end", "C-end", "due2", "B1",
                            "end2", "A-end2", "due3", "A2", "B2",   "end3",  "due4",  "end4"};
    EXPECT_EQ(w.trace, expected);
    EXPECT_EQ(w.sched.size(), 0u);
}

FrameSequence conditionWaiter(World* w, int* checks, bool* open) {
    co_await waitUntil([checks, open] {
        ++*checks;
        return *open;
    });
    w->note("through");
}

TEST(FrameSequenceTest, WaitUntilChecksNowThenInEveryResumePass) {
    World w;
    int checks = 0;
    bool open = false;
    const SequenceId id = w.sched.start(conditionWaiter(&w, &checks, &open));
    EXPECT_EQ(checks, 1);
    w.step();
    EXPECT_EQ(checks, 2);  // the end pass does not check
    w.due(0.1);
    open = true;
    w.end();
    EXPECT_TRUE(w.sched.running(id));
    w.step();
    EXPECT_EQ(checks, 4);
    EXPECT_FALSE(w.sched.running(id));
    EXPECT_EQ(w.trace, (Trace{"due1", "end1", "due2", "end2", "due3", "through", "end3"}));

    // Already true: straight through, inside start().
    World w2;
    int checks2 = 0;
    bool open2 = true;
    EXPECT_EQ(w2.sched.start(conditionWaiter(&w2, &checks2, &open2)), 0u);
    EXPECT_EQ(w2.trace, Trace{"through"});
}

// --- children --------------------------------------------------------------------------------------------

enum class ChildKind { Immediate, NextFrame, Nested, Throws };

FrameSequence child(World* w, ChildKind kind, std::string name) {
    Guard g(w, name);
    w->note(name + " start");
    switch (kind) {
        case ChildKind::Immediate:
            break;
        case ChildKind::NextFrame:
            co_await nextFrame();
            break;
        case ChildKind::Nested:
            co_await waitSeconds(0.15);
            co_await child(w, ChildKind::NextFrame, "grandchild");
            break;
        case ChildKind::Throws:
            co_await nextFrame();
            throw std::runtime_error("boom");
    }
    w->note(name + " done");
}

FrameSequence parent(World* w, ChildKind kind) {
    Guard g(w, "parent");
    try {
        co_await child(w, kind, "child");
        w->note("parent resumed");
    } catch (const std::exception& e) {
        w->note(std::string("parent caught ") + e.what());
    }
    co_await nextFrame();
    w->note("parent end");
}

TEST(FrameSequenceTest, ParentResumesWhenItsChildFinishes) {
    struct Case {
        const char* name;
        ChildKind kind;
        int frames;
        Trace expected;
    };
    const std::vector<Case> cases = {
        {"child that never waits",
         ChildKind::Immediate,
         1,
         {"child start", "child done", "~child", "parent resumed", "due1", "parent end", "~parent", "end1"}},
        {"child waiting a frame",
         ChildKind::NextFrame,
         2,
         {"child start", "due1", "child done", "~child", "parent resumed", "end1", "due2", "parent end",
          "~parent", "end2"}},
        {"grandchild",
         ChildKind::Nested,
         4,
         {"child start", "due1", "end1", "due2", "grandchild start", "end2", "due3", "grandchild done",
          "~grandchild", "child done", "~child", "parent resumed", "end3", "due4", "parent end", "~parent",
          "end4"}},
        {"child throwing",
         ChildKind::Throws,
         2,
         {"child start", "due1", "~child", "parent caught boom", "end1", "due2", "parent end", "~parent",
          "end2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        EXPECT_NE(w.sched.start(parent(&w, c.kind)), 0u);
        EXPECT_EQ(w.sched.size(), 1u);  // a child is part of its parent
        for (int i = 0; i < c.frames; ++i) w.step();
        EXPECT_EQ(w.trace, c.expected);
        EXPECT_EQ(w.sched.size(), 0u);
        EXPECT_TRUE(w.log.errors.empty());
    }
}

// --- lifetime and cancellation ---------------------------------------------------------------------------

FrameSequence holding(World* w, Guard param) {
    (void)param;
    Guard local(w, "local");
    co_await nextFrame();
    w->note("resumed");
}

TEST(FrameSequenceTest, FramesAreDestroyedWithTheirOwner) {
    World w;
    {
        Guard g(&w, "unstarted");
        FrameSequence seq = holding(&w, std::move(g));
        EXPECT_TRUE(seq.valid());
        Guard g2(&w, "replacement");
        seq = holding(&w, std::move(g2));  // the replaced frame goes first
        EXPECT_EQ(w.trace, Trace{"~unstarted"});
    }
    EXPECT_EQ(w.trace, (Trace{"~unstarted", "~replacement"}));  // never ran: no local

    w.trace.clear();
    {
        Scheduler sched;
        Guard g(&w, "param");
        sched.start(holding(&w, std::move(g)));
        EXPECT_TRUE(w.trace.empty());
    }
    EXPECT_EQ(w.trace, (Trace{"~local", "~param"}));
}

FrameSequence waitingParent(World* w) {
    Guard g(w, "parent");
    co_await child(w, ChildKind::Nested, "child");
    w->note("parent resumed");
}

TEST(FrameSequenceTest, CancellingAWaitingSequenceDestroysItAndItsChildren) {
    for (bool byOwner : {false, true}) {
        SCOPED_TRACE(byOwner ? "cancelOwner" : "cancel");
        World w;
        const SequenceId id = w.sched.start(waitingParent(&w), 5);
        const SequenceId other = w.sched.start(ticker(&w, "other"), 6);
        w.step();
        w.step();  // the grandchild is waiting now
        w.trace.clear();
        if (byOwner) {
            w.sched.cancelOwner(5);
        } else {
            w.sched.cancel(id);
        }
        EXPECT_EQ(w.trace, (Trace{"~grandchild", "~child", "~parent"}));
        EXPECT_FALSE(w.sched.running(id));
        EXPECT_TRUE(w.sched.running(other));
        EXPECT_EQ(w.sched.size(), 1u);
        w.sched.cancel(id);  // cancelling again is harmless
        w.step();
        EXPECT_EQ(w.trace, (Trace{"~grandchild", "~child", "~parent", "due3", "other3", "end3"}));
    }
}

// Where a sequence cancels itself, from inside its own execution.
enum class SelfCancel { FirstStepByOwner, LaterStep, LaterStepByOwner, InChild, InCondition };

constexpr SequenceOwner kVictimOwner = 9;

void cancelSelf(World* w, SelfCancel how, SequenceId self) {
    if (how == SelfCancel::FirstStepByOwner || how == SelfCancel::LaterStepByOwner) {
        w->sched.cancelOwner(kVictimOwner);
    } else {
        w->sched.cancel(self);
    }
}

FrameSequence cancellingChild(World* w, SelfCancel how, const SequenceId* self) {
    Guard g(w, "child");
    co_await nextFrame();
    cancelSelf(w, how, *self);
    w->note("child after cancel");
    co_await nextFrame();
    w->note("child resumed after cancel");
}

FrameSequence victim(World* w, SelfCancel how, const SequenceId* self) {
    Guard g(w, "victim");
    switch (how) {
        case SelfCancel::FirstStepByOwner:
            cancelSelf(w, how, 0);
            break;
        case SelfCancel::LaterStep:
        case SelfCancel::LaterStepByOwner:
            co_await nextFrame();
            cancelSelf(w, how, *self);
            break;
        case SelfCancel::InChild:
            co_await cancellingChild(w, how, self);
            break;
        case SelfCancel::InCondition: {
            auto cancelInFrameOne = [w, how, self] {
                if (w->frame != 1) return false;
                cancelSelf(w, how, *self);
                return true;
            };
            co_await waitUntil(std::move(cancelInFrameOne));
            w->note("resumed after cancel");
            break;
        }
    }
    w->note("after cancel");  // the rest of the step still runs; the frame goes when it suspends
    co_await nextFrame();
    w->note("resumed after cancel");
}

TEST(FrameSequenceTest, SequenceCancellingItselfIsDestroyedOnceItsStepReturns) {
    struct Case {
        const char* name;
        SelfCancel how;
        Trace expected;
    };
    const std::vector<Case> cases = {
        {"first step, by owner",
         SelfCancel::FirstStepByOwner,
         {"after cancel", "~victim", "due1", "end1", "due2", "end2"}},
        {"later step", SelfCancel::LaterStep, {"due1", "after cancel", "~victim", "end1", "due2", "end2"}},
        {"later step, by owner",
         SelfCancel::LaterStepByOwner,
         {"due1", "after cancel", "~victim", "end1", "due2", "end2"}},
        {"inside its child",
         SelfCancel::InChild,
         {"due1", "child after cancel", "~child", "~victim", "end1", "due2", "end2"}},
        {"inside its wait condition", SelfCancel::InCondition, {"due1", "~victim", "end1", "due2", "end2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        SequenceId self = 0;
        self = w.sched.start(victim(&w, c.how, &self), kVictimOwner);
        w.step();
        w.step();
        EXPECT_EQ(w.trace, c.expected);
        EXPECT_FALSE(w.sched.running(self));
        EXPECT_EQ(w.sched.size(), 0u);
        EXPECT_TRUE(w.log.errors.empty());
    }
}

FrameSequence ownerCanceller(World* w) {
    Guard g(w, "canceller");
    co_await nextFrame();
    w->sched.cancelOwner(1);
    w->note("canceller after cancel");
    co_await nextFrame();
    w->note("canceller resumed after cancel");
}

TEST(FrameSequenceTest, CancelOwnerDuringAPassSkipsTheCancelledRestOfThePass) {
    World w;
    w.sched.start(ticker(&w, "x"), 1);
    w.sched.start(ownerCanceller(&w), 1);
    const SequenceId y = w.sched.start(ticker(&w, "y"), 1);  // later in this pass's snapshot
    const SequenceId z = w.sched.start(ticker(&w, "z"), 2);
    w.step();
    w.step();
    const Trace expected = {"due1", "x1",   "~x", "~y",  "canceller after cancel", "~canceller", "z1",
                            "end1", "due2", "z2", "end2"};
    EXPECT_EQ(w.trace, expected);
    EXPECT_FALSE(w.sched.running(y));
    EXPECT_TRUE(w.sched.running(z));
    EXPECT_EQ(w.sched.size(), 1u);
}

// --- errors ----------------------------------------------------------------------------------------------

enum class Failure { FirstStep, LaterStep, InChild, InCondition };

FrameSequence throwingChild(World* w) {
    Guard g(w, "child");
    co_await nextFrame();
    throw std::runtime_error("boom");
}

FrameSequence failing(World* w, Failure failure) {
    Guard g(w, "failing");
    switch (failure) {
        case Failure::FirstStep:
            throw std::runtime_error("boom");
        case Failure::LaterStep:
            co_await nextFrame();
            throw std::runtime_error("boom");
        case Failure::InChild:
            co_await throwingChild(w);
            break;
        case Failure::InCondition: {
            auto throwInFrameOne = [w]() -> bool {
                if (w->frame == 1) throw std::runtime_error("boom");
                return false;
            };
            co_await waitUntil(std::move(throwInFrameOne));
            break;
        }
    }
    w->note("failing went on");
}

TEST(FrameSequenceTest, ExceptionEndsItsSequenceWithOneErrorLine) {
    struct Case {
        const char* name;
        Failure failure;
        Trace expected;
    };
    const std::vector<Case> cases = {
        {"first step", Failure::FirstStep, {"~failing", "due1", "other1", "end1", "due2", "other2", "end2"}},
        {"later step", Failure::LaterStep, {"due1", "~failing", "other1", "end1", "due2", "other2", "end2"}},
        {"uncaught in a child",
         Failure::InChild,
         {"due1", "~child", "~failing", "other1", "end1", "due2", "other2", "end2"}},
        {"wait condition",
         Failure::InCondition,
         {"due1", "~failing", "other1", "end1", "due2", "other2", "end2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        const SequenceId id = w.sched.start(failing(&w, c.failure));
        w.sched.start(ticker(&w, "other"));
        w.step();
        w.step();
        EXPECT_EQ(w.trace, c.expected);
        EXPECT_FALSE(w.sched.running(id));
        EXPECT_EQ(w.sched.size(), 1u);
        ASSERT_EQ(w.log.errors.size(), 1u);
        EXPECT_NE(w.log.errors[0].find("boom"), std::string::npos) << w.log.errors[0];
    }
}

// --- FrameRunner -----------------------------------------------------------------------------------------

FrameSequence raiseAfter(double seconds, bool* flag) {
    co_await waitSeconds(seconds);
    *flag = true;
}

TEST(FrameRunnerTest, StepsFramesUntilThePredicateHolds) {
    FrameRunner runner;
    bool raised = false;
    runner.scheduler().start(raiseAfter(1.0, &raised));
    EXPECT_FALSE(runner.runUntil([&raised] { return raised; }, 0.25, 3));
    EXPECT_EQ(runner.frameCount(), 3u);
    EXPECT_TRUE(runner.runUntil([&raised] { return raised; }, 0.25, 10));
    EXPECT_EQ(runner.frameCount(), 4u);
    EXPECT_DOUBLE_EQ(runner.time(), 1.0);
    EXPECT_TRUE(runner.runUntil([&raised] { return raised; }, 0.25, 10));  // already true: no frame
    EXPECT_EQ(runner.frameCount(), 4u);
    runner.runFrames(2, 0.5);
    EXPECT_EQ(runner.frameCount(), 6u);
    EXPECT_DOUBLE_EQ(runner.time(), 2.0);
}

}  // namespace
}  // namespace tavo::platform
