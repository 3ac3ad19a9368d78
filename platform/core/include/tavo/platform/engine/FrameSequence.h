#pragma once
// FrameSequence: a piece of game flow written as a C++20 coroutine that runs across frames ("show the
// banner, wait two seconds, fade it out"). A sequence does nothing until a Scheduler starts it; the
// Scheduler alone resumes it, at the waits below:
//
//     co_await waitSeconds(1.5);     // game time; resumes on the first later frame whose time has reached it
//     co_await nextFrame();          // resumes in the next frame's resume pass
//     co_await endOfFrame();         // resumes in the end-of-frame pass of the current frame
//     co_await waitUntil(predicate); // checked now, then once in every resume pass
//     co_await child(args);          // runs the child sequence to its end; see below
//
// Awaiting a child sequence runs the child's first step at once; when the child finishes without waiting,
// the parent goes straight on. Otherwise the parent sleeps while the scheduler drives the child, and
// continues in the same pass in which the child finishes. An exception escaping the child is rethrown
// from the parent's co_await, like one from a function call; an exception nobody catches ends the
// outermost sequence and the scheduler logs it. The parent's frame owns the child's, so cancelling the
// parent ends the child too. Other awaitables are rejected at compile time: a sequence may only wait in
// ways the scheduler understands.
//
// g++ 12 coroutine bug, and the house rules that keep clear of it: a temporary lambda or aggregate passed
// by value into a coroutine inside a co_await expression is destroyed twice (a double free, silent in a
// normal build):
//
//     co_await run([this] { ... });            // broken with g++ 12
//     auto step = [this] { ... };
//     co_await run(std::move(step));           // fine: name the temporary first
//
// Further, coroutine parameters are taken by value, never by reference (a reference parameter dangles
// as soon as the caller's full expression ends, while the frame lives on), and a coroutine is never a
// capturing lambda (the captures live in the lambda object, not in the frame, and die with it). Pass
// what a sequence needs as by-value parameters of a plain function or member function.

#include <coroutine>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

#pragma GCC visibility push(default)

namespace tavo::platform {

class Scheduler;

namespace sequence_detail {

// What a sequence asked to wait for when it last suspended; the scheduler reads it after each step.
enum class WaitKind { None, Seconds, NextFrame, EndOfFrame, Condition };

struct WaitRequest {
    WaitKind kind = WaitKind::None;
    double seconds = 0.0;
    std::function<bool()> condition;
};

struct SecondsWait;
struct NextFrameWait;
struct EndOfFrameWait;
struct ConditionWait;
struct ChildWait;

}  // namespace sequence_detail

class [[nodiscard]] FrameSequence {
  public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    FrameSequence() noexcept = default;
    FrameSequence(FrameSequence&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    FrameSequence& operator=(FrameSequence&& other) noexcept;
    FrameSequence(const FrameSequence&) = delete;
    FrameSequence& operator=(const FrameSequence&) = delete;
    ~FrameSequence();

    // False for a default-constructed or moved-from sequence.
    bool valid() const noexcept { return static_cast<bool>(m_handle); }

    // Awaiting a sequence takes it over: `co_await child(args)` or `co_await std::move(seq)`.
    sequence_detail::ChildWait operator co_await() && noexcept;

  private:
    friend class Scheduler;
    friend struct sequence_detail::ChildWait;
    explicit FrameSequence(Handle handle) noexcept : m_handle(handle) {}
    Handle m_handle;
};

namespace sequence_detail {

template <typename T>
concept SequenceAwaitable = std::is_same_v<std::remove_cvref_t<T>, SecondsWait> ||
    std::is_same_v<std::remove_cvref_t<T>, NextFrameWait> ||
    std::is_same_v<std::remove_cvref_t<T>, EndOfFrameWait> ||
    std::is_same_v<std::remove_cvref_t<T>, ConditionWait> ||
    std::is_same_v<std::remove_cvref_t<T>, FrameSequence>;

}  // namespace sequence_detail

struct FrameSequence::promise_type {
    FrameSequence get_return_object() noexcept { return FrameSequence(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }

    // A child that finishes hands control straight back to the parent waiting for it.
    struct FinalWait {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle self) noexcept;
        void await_resume() const noexcept {}
    };
    FinalWait final_suspend() noexcept { return {}; }

    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }

    // Only the waits above may be awaited; anything else does not compile.
    template <sequence_detail::SequenceAwaitable A>
    A&& await_transform(A&& awaitable) noexcept {
        return static_cast<A&&>(awaitable);
    }

    // State shared with the awaitables and the scheduler.
    sequence_detail::WaitRequest request;
    Handle parent;  // the sequence awaiting this one, while it does
    Handle child;   // the sequence this one awaits, while it does
    std::exception_ptr error;
};

namespace sequence_detail {

struct SecondsWait {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(FrameSequence::Handle h) const noexcept {
        h.promise().request.kind = WaitKind::Seconds;
        h.promise().request.seconds = seconds;
    }
    void await_resume() const noexcept {}
};

struct NextFrameWait {
    bool await_ready() const noexcept { return false; }
    void await_suspend(FrameSequence::Handle h) const noexcept {
        h.promise().request.kind = WaitKind::NextFrame;
    }
    void await_resume() const noexcept {}
};

struct EndOfFrameWait {
    bool await_ready() const noexcept { return false; }
    void await_suspend(FrameSequence::Handle h) const noexcept {
        h.promise().request.kind = WaitKind::EndOfFrame;
    }
    void await_resume() const noexcept {}
};

struct ConditionWait {
    explicit ConditionWait(std::function<bool()> c) : condition(std::move(c)) {}
    std::function<bool()> condition;
    bool await_ready() const { return condition(); }
    void await_suspend(FrameSequence::Handle h) noexcept {
        h.promise().request.kind = WaitKind::Condition;
        h.promise().request.condition = std::move(condition);
    }
    void await_resume() const noexcept {}
};

struct ChildWait {
    FrameSequence child;
    bool await_ready() const noexcept { return !child.valid(); }
    bool await_suspend(FrameSequence::Handle parent);
    void await_resume();
};

}  // namespace sequence_detail

inline sequence_detail::ChildWait FrameSequence::operator co_await() && noexcept {
    return sequence_detail::ChildWait{std::move(*this)};
}

// Resumes on the first frame, after the current one, whose game time is at least now + seconds.
inline sequence_detail::SecondsWait waitSeconds(double seconds) noexcept {
    return {seconds};
}
// Resumes in the next frame's resume pass; never in the pass that asked.
inline sequence_detail::NextFrameWait nextFrame() noexcept {
    return {};
}
// Resumes in the end-of-frame pass of the current frame (of the next one, when asked during that pass).
inline sequence_detail::EndOfFrameWait endOfFrame() noexcept {
    return {};
}
// Goes straight on when the condition already holds; otherwise checks it in every resume pass.
inline sequence_detail::ConditionWait waitUntil(std::function<bool()> condition) {
    return sequence_detail::ConditionWait(std::move(condition));
}

}  // namespace tavo::platform

#pragma GCC visibility pop
