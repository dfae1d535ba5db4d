#pragma once
// Timed routines: coroutines a component starts, each suspended on a wait of
// scaled or real seconds, the next frame or the end of the frame.

#include <coroutine>
#include <cstdint>
#include <utility>

namespace engine {

/// What a suspended routine waits for. Kept trivially destructible on purpose:
/// GCC 12 may destroy temporaries of a co_await expression twice. To wait for
/// a condition, loop: `while (!ready) co_await nextFrame();`.
struct Wait {
    enum class Kind { NextFrame, Seconds, RealSeconds, EndOfFrame };
    Kind kind = Kind::NextFrame;
    double seconds = 0;
};

/// A timed routine: a coroutine started by a component that suspends on
/// waitSeconds, waitRealSeconds, nextFrame or endOfFrame.
class Routine {
public:
    struct promise_type {
        Wait wait;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using CoHandle = std::coroutine_handle<promise_type>;

    Routine(Routine&& o) noexcept : m_handle(std::exchange(o.m_handle, {})) {}
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    /// Hands the coroutine over to its new owner (the world's scheduler).
    CoHandle release() { return std::exchange(m_handle, {}); }

private:
    explicit Routine(CoHandle h) : m_handle(h) {}
    CoHandle m_handle;
};

/// The awaitable behind every wait; use the helpers below.
struct WaitAwaiter {
    Wait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::CoHandle h) noexcept { h.promise().wait = wait; }
    void await_resume() const noexcept {}
};

/// Waits seconds of scaled game time: stands still while the time scale is 0.
inline WaitAwaiter waitSeconds(double seconds) { return {{Wait::Kind::Seconds, seconds}}; }
/// Waits seconds of real time, whatever the time scale.
inline WaitAwaiter waitRealSeconds(double seconds) { return {{Wait::Kind::RealSeconds, seconds}}; }
/// Resumes after the next frame's updates.
inline WaitAwaiter nextFrame() { return {{Wait::Kind::NextFrame, 0}}; }
/// Resumes at the end of the current frame, after the GUI pass.
inline WaitAwaiter endOfFrame() { return {{Wait::Kind::EndOfFrame, 0}}; }

/// Identifies one running routine, for stopping it.
struct RoutineId {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
};

}  // namespace engine
