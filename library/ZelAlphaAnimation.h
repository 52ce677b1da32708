#pragma once
// A window's opacity fading to a new value on the main queue, 60 steps a second: what both
// kinds of window do when they fade in or out.
#include <functional>
#include <memory>

class ZelAlphaAnimation
{
public:
    /// Fades from `from` to `to` over `seconds`, handing each step to `set`, then calls
    /// `completion` on the main queue. With no time to take, `to` is set at once. A running
    /// fade is replaced, and its completion does not run. Call on the main thread.
    void start(float from, float to, double seconds, std::function<void(float)> set, std::function<void()> completion);

    /// Stops a running fade where it is; its completion does not run.
    void cancel();

    ~ZelAlphaAnimation() { cancel(); }

private:
    struct Running;
    std::shared_ptr<Running> running;
};
