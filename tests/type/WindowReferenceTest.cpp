// Window references without a window system: stand-in windows (heap values registered as
// live windows) and stand-in answers.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "ZelTestSupport.h"
#include "framework/app/ZelApp.h"
#include "framework/app/ZelEventLoop.h"
#include "floor/heap/ZelHeap.h"
#include "type/ZelWindowReference.h"

namespace {

/// A heap value that the registry takes for a live window, as the window layer's are.
ZelWindowReference makeStandInWindow()
{
    // Only the address matters: ZelRegister enters it in the heap registry and
    // ZelWindowReference_registerWindow marks it as a window, which is what lets JSON naming it
    // read back.
    void *window = calloc(1, 16);
    // The unary plus turns the captureless lambda into a plain function pointer for the release
    // callback, which takes the window off the window list before its memory is freed.
    ZelRegister(window, +[](void *w) {
        ZelWindowReference_unregisterWindow(static_cast<ZelWindowReference>(w));
        free(w);
    }, "window");
    ZelWindowReference_registerWindow(static_cast<ZelWindowReference>(window));
    return static_cast<ZelWindowReference>(window);
}

class StandInAnswers : public ZelWindowReferenceWindows
{
public:
    // Atomic because the answer methods may run on a thread other than the one that reads the flag
    // after offMain returns.
    std::atomic<bool> askedOffMainThread{false};
    // Sticky: once any answer runs off the main thread the flag stays true, so one stray call
    // among many is still caught.
    void note() { askedOffMainThread = askedOffMainThread || !ZelApp_isMainThread(); }

    char *copyTitle(ZelWindowReference) override
    {
        note();
        return strdup("Parameter control");
    }
    void getContentSize(ZelWindowReference, int64_t *width, int64_t *height, float *scale) override
    {
        note();
        *width = 800;
        *height = 600;
        *scale = 2;
    }
    ZelPoint2d getPosition(ZelWindowReference) override
    {
        note();
        return ZelPoint2d_make(10, 0);
    }
    double getFirstScreenHeight() override { return 768; }
    bool isFocused(ZelWindowReference) override
    {
        note();
        return true;
    }
    bool isFullScreen(ZelWindowReference) override
    {
        note();
        return true;
    }
    ZelScreen getScreen(ZelWindowReference) override
    {
        note();
        ZelScreen s = ZelScreen_makeFromJson(nullptr);
        s.isRealized = true;
        return s;
    }
    // Counts the addDragCallbacks calls that reach the answers: NoWindow expects 0 for a null
    // window, the threading test expects 1.
    int dragAdds = 0;
    void addDragCallbacks(ZelWindowReference, ZelWindowReferenceDragTrigger, ZelWindowReferenceDragTrigger,
                          ZelWindowReferenceDragTrigger, ZelWindowReferenceDragTrigger) override
    {
        note();
        ++dragAdds;
    }
    void removeDragCallbacks(ZelWindowReference, ZelWindowReferenceDragTrigger, ZelWindowReferenceDragTrigger,
                             ZelWindowReferenceDragTrigger, ZelWindowReferenceDragTrigger) override
    {
    }
};

class WindowReference : public testing::Test
{
protected:
    // Installs this fixture's answers for the test and keeps whatever was set before; TearDown
    // puts it back, so no test leaks its answers into the next.
    void SetUp() override { previous = ZelWindowReference_setWindows(&answers); }
    void TearDown() override { ZelWindowReference_setWindows(previous); }
    StandInAnswers answers;
    ZelWindowReferenceWindows *previous = nullptr;
};

/// Runs `work` on another thread while this (main) thread runs the event loop.
void offMain(const std::function<void()> &work)
{
    // Shared by reference with the worker; atomic since it is written there and polled here.
    std::atomic<bool> done{false};
    std::thread thread([&] {
        work();
        done = true;
        // Wakes the event loop after done is set, so the main thread's next check of done can see
        // it.
        ZelEventLoop_wake();
    });
    // The main thread keeps handling events meanwhile, which is how questions passed from the
    // worker to the main thread get answered instead of waiting forever.
    while (!done)
        ZelEventLoop_processEvent(0);
    // Joined only after done, so the worker's references to done and work never outlive this
    // frame.
    thread.join();
}

}  // namespace

TEST_F(WindowReference, NoWindow)
{
    EXPECT_EQ(ZelWindowReference_getJson(nullptr), nullptr);
    EXPECT_EQ(ZelTest_take(ZelWindowReference_getString(nullptr)), "null");
    EXPECT_EQ(ZelTest_take(ZelWindowReference_getSummary(nullptr)), "No window");
    int64_t width = 1, height = 1;
    float scale = 1;
    // The outputs start at 1 so the test sees them overwritten with 0.
    ZelWindowReference_getContentSize(nullptr, &width, &height, &scale);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(scale, 0.f);
    // A null window has no size and so no aspect ratio: NaN rather than a number.
    EXPECT_TRUE(std::isnan(ZelWindowReference_getAspectRatio(nullptr)));
    ZelPoint2d position = ZelWindowReference_getPosition(nullptr);
    EXPECT_EQ(position.x, 0.f);
    // The 768 here is the value getFirstScreenHeight returns.
    EXPECT_EQ(position.y, 768.f);
    EXPECT_FALSE(ZelWindowReference_isFocused(nullptr));
    // Callbacks for a null window must not reach the answers, as dragAdds confirms.
    ZelWindowReference_addDragCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(answers.dragAdds, 0);

    // Neither object carries the "pointer" member that OnlyLiveWindowsOfThisProcessRead builds by
    // hand, so both read as no window, and a rejected object gets no userdata attached.
    for (const char *text : {"{}", "{\"x\":1}"})
    {
        json_object *js = json_tokener_parse(text);
        EXPECT_EQ(ZelWindowReference_makeFromJson(js), nullptr) << text;
        EXPECT_EQ(json_object_get_userdata(js), nullptr) << text;
        json_object_put(js);
    }
    EXPECT_EQ(ZelWindowReference_makeFromJson(nullptr), nullptr);
}

TEST_F(WindowReference, JsonCarriesOneReferenceToTheReader)
{
    ZelWindowReference window = makeStandInWindow();
    // The expectations below count this ZelRetain as the single reference the window starts with.
    ZelRetain(window);

    // Writing retains once; reading the same object, even twice, and freeing it gives it back.
    json_object *js = ZelWindowReference_getJson(window);
    // getJson adds one reference, carried by js.
    EXPECT_EQ(ZelHeap_getReferenceCount(window), 2);
    EXPECT_EQ(ZelWindowReference_makeFromJson(js), window);
    // A second read of the same object takes no new reference: the count stays 2.
    EXPECT_EQ(ZelWindowReference_makeFromJson(js), window);
    EXPECT_EQ(ZelHeap_getReferenceCount(window), 2);
    json_object_put(js);
    // Putting js gives back the reference it carried: 2 becomes 1.
    EXPECT_EQ(ZelHeap_getReferenceCount(window), 1);

    // One text read by two readers: each reading object holds a reference of its own.
    std::string text = ZelTest_take(ZelWindowReference_getString(window));
    json_object *first = json_tokener_parse(text.c_str());
    json_object *second = json_tokener_parse(text.c_str());
    // Each parsed object takes its own reference when read: 1 + 2 = 3, and putting both returns
    // the count to 1.
    EXPECT_EQ(ZelWindowReference_makeFromJson(first), window);
    EXPECT_EQ(ZelWindowReference_makeFromJson(second), window);
    EXPECT_EQ(ZelHeap_getReferenceCount(window), 3);
    json_object_put(first);
    json_object_put(second);
    EXPECT_EQ(ZelHeap_getReferenceCount(window), 1);

    ZelRelease(window);
    // The last release ran the callback from makeStandInWindow, so the address is no longer
    // registered.
    EXPECT_FALSE(ZelHeap_isRegistered(window));
}

TEST_F(WindowReference, OnlyLiveWindowsOfThisProcessRead)
{
    ZelWindowReference window = makeStandInWindow();
    ZelRetain(window);
    std::string text = ZelTest_take(ZelWindowReference_getString(window));
    // Texts never read back give their references back when the window closes.
    ZelWindowReference_releaseUnreadJson(window);
    EXPECT_EQ(ZelHeap_getReferenceCount(window), 1);
    ZelRelease(window);

    // The window has gone: its address reads as no window, and nothing is attached.
    json_object *js = json_tokener_parse(text.c_str());
    // The text still names the old address, but that address is no longer a registered window, so
    // nothing is read.
    EXPECT_EQ(ZelWindowReference_makeFromJson(js), nullptr);
    EXPECT_EQ(json_object_get_userdata(js), nullptr);
    json_object_put(js);

    // Neither does any other address: a heap value that is not a window, or a number.
    void *notAWindow = calloc(1, 8);
    ZelRegister(notAWindow, free, "other");
    ZelRetain(notAWindow);
    // A registered heap value that is not a window, and a number that was never registered: both
    // are refused.
    for (int64_t address : {int64_t(uintptr_t(notAWindow)), int64_t(12345)})
    {
        json_object *object = json_object_new_object();
        json_object_object_add(object, "pointer", json_object_new_int64(address));
        EXPECT_EQ(ZelWindowReference_makeFromJson(object), nullptr) << address;
        json_object_put(object);
    }
    // Refusing takes no reference: the count is still the one from the ZelRetain above.
    EXPECT_EQ(ZelHeap_getReferenceCount(notAWindow), 1);
    ZelRelease(notAWindow);
}

TEST_F(WindowReference, QuestionsAreAnsweredOnTheMainThread)
{
    ZelWindowReference window = makeStandInWindow();
    ZelRetain(window);
    std::string summary;
    int64_t width = 0, height = 0;
    float scale = 0;
    double ratio = 0;
    bool focused = false, fullScreen = false;
    ZelScreen screen{};
    // Every question is asked from a worker thread; the flag checked afterwards shows that each
    // answer method still ran on the main thread.
    offMain([&] {
        summary = ZelTest_take(ZelWindowReference_getSummary(window));
        ZelWindowReference_getContentSize(window, &width, &height, &scale);
        ratio = ZelWindowReference_getAspectRatio(window);
        focused = ZelWindowReference_isFocused(window);
        fullScreen = ZelWindowReference_isFullscreen(window);
        screen = ZelWindowReference_getScreen(window);
        ZelWindowReference_addDragCallbacks(window, nullptr, nullptr, nullptr, nullptr);
    });
    EXPECT_FALSE(answers.askedOffMainThread);
    EXPECT_EQ(summary, "Title: “Parameter control”");
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(scale, 2.f);
    // 800 / 600, from getContentSize.
    EXPECT_DOUBLE_EQ(ratio, 4.0 / 3.0);
    EXPECT_TRUE(focused);
    EXPECT_TRUE(fullScreen);
    EXPECT_TRUE(screen.isRealized);
    EXPECT_EQ(answers.dragAdds, 1);
    // The returned screen is the caller's to release.
    ZelScreen_release(screen);
    ZelRelease(window);
}
