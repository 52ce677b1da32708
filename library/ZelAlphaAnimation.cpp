/*
 * Runs a fade as a main-queue timer, started at once and repeating 60 times a second, that
 * interpolates linearly from the start value to the target and hands each value to the setter.
 * Every start first cancels any previous fade. The timer's handler holds only a weak reference to
 * its Running state, so a fade that cancel or a newer start has dropped stops stepping. On the
 * last step the completion is moved out, the timer stopped and the Running dropped before the
 * completion is called.
 */
#include "library/ZelAlphaAnimation.h"

#include <algorithm>

#include "framework/window/ZelWindowSystem.h"
#include "platform/dispatch/ZelDispatch.h"

struct ZelAlphaAnimation::Running
{
    zel_dispatch_source_t timer = nullptr;
    float from = 0, to = 0;
    double start = 0, duration = 0;
    std::function<void(float)> set;
    std::function<void()> completion;
    bool done = false;

    // stop only cancels the timer; the timer is released in the destructor, once the last
    // reference to this state goes.
    void stop()
    {
        done = true;
        if (timer)
            zel_dispatch_source_cancel(timer);
    }

    ~Running()
    {
        if (timer)
        {
            zel_dispatch_source_cancel(timer);
            zel_dispatch_release(timer);
        }
    }
};

void ZelAlphaAnimation::cancel()
{
    if (running)
        running->stop();
    // Dropping this object's reference makes the handler's weak pointer fail to lock, so a
    // cancelled fade neither steps again nor completes.
    running.reset();
}

void ZelAlphaAnimation::start(float from, float to, double seconds, std::function<void(float)> set,
                              std::function<void()> completion)
{
    cancel();
    // The negated test also catches NaN: a zero, negative or NaN duration sets the target at once.
    if (!(seconds > 0))
    {
        set(to);
        if (completion)
            zel_dispatch_async(zel_dispatch_get_main_queue(), std::move(completion));
        return;
    }
    auto a = std::make_shared<Running>();
    a->from = from;
    a->to = to;
    a->start = ZelWindowSystem_now();
    a->duration = seconds;
    a->set = std::move(set);
    a->completion = std::move(completion);
    a->timer = zel_dispatch_source_create(ZEL_DISPATCH_SOURCE_TYPE_TIMER, 0, 0, zel_dispatch_get_main_queue());
    std::weak_ptr<Running> weak = a;
    // this is captured raw and used only to compare against and reset running; the handler returns
    // early once its fade is gone or done.
    zel_dispatch_source_set_event_handler(a->timer, [this, weak] {
        std::shared_ptr<Running> step = weak.lock();
        if (!step || step->done)
            return;
        // t is the elapsed fraction capped at 1: 0.25 s into a 0.5 s fade from 0 to 1 gives t =
        // 0.5 and sets 0.5; every step past the end sets exactly the target.
        double t = std::min(1.0, (ZelWindowSystem_now() - step->start) / step->duration);
        step->set(step->from + float(t) * (step->to - step->from));
        if (t < 1)
            return;
        // Moved into a local so the completion still exists when it runs, whatever happens
        // afterwards to step or this.
        std::function<void()> completion = std::move(step->completion);
        step->stop();
        // running is reset only if it still holds this fade, so a newer fade started elsewhere is
        // left alone.
        if (running == step)
            running.reset();
        if (completion)
            completion();  // may free the window and this with it: nothing of either is touched after this
    });
    // The first event is due at once, then every 1/60 s, with no leeway.
    zel_dispatch_source_set_timer(a->timer, ZEL_DISPATCH_TIME_NOW, ZEL_NSEC_PER_SEC / 60, 0);
    zel_dispatch_resume(a->timer);
    running = a;
}
