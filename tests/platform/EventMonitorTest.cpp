/*
 * Exercises the event monitor registry. ZelEventMonitor_add takes a type mask and a handler and
 * returns a nonzero token. ZelEventMonitor_dispatch gives an event to each monitor whose mask
 * covers its type, in the order the monitors were added, and ZelEventMonitor_remove takes a
 * monitor out by its token. The tests check that a removal made inside a handler applies to the
 * rest of that same dispatch, and that a removal from another thread blocks until a running
 * handler returns. The last test checks the key code table's mapping between X11 key codes and
 * virtual key codes in both directions.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/dispatch/ZelDispatch.h"
#include "platform/events/ZelEventMonitor.h"

namespace {

// Sets only the type and the key code; the empty braces zero every other field, so no stray
// modifier flags or data reach the handlers.
ZelEvent keyEvent(ZelEventType type, uint16_t code)
{
    ZelEvent event{};
    event.type = type;
    event.keyCode = code;
    return event;
}

}  // namespace

TEST(EventMonitor, MonitorsSeeTheTypesOfTheirMaskInTheOrderAdded)
{
    // Stops the test at once unless it runs on the main dispatch thread, the thread every monitor
    // call below is made from.
    ASSERT_TRUE(ZelDispatch_isMainThread());
    std::vector<int> seen;
    uint64_t keys = ZelEventMonitor_add(ZelEventType_keyDown | ZelEventType_keyUp, [&](const ZelEvent &e) {
        seen.push_back(100 + e.keyCode);
    });
    uint64_t all = ZelEventMonitor_add(ZelEventMask_any, [&](const ZelEvent &e) { seen.push_back(200 + e.keyCode); });
    EXPECT_NE(keys, 0u);
    EXPECT_NE(keys, all);

    // The keyDown with code 1 reaches both monitors in the order they were added, giving 101 then
    // 201. flagsChanged with code 2 is outside the first mask, so only the any-mask monitor
    // records 202.
    ZelEventMonitor_dispatch(keyEvent(ZelEventType_keyDown, 1));
    ZelEventMonitor_dispatch(keyEvent(ZelEventType_flagsChanged, 2));
    EXPECT_EQ(seen, (std::vector<int>{101, 201, 202}));

    ZelEventMonitor_remove(keys);
    ZelEventMonitor_remove(all);
    // Token 0 is never returned by add, so removing it must change nothing.
    ZelEventMonitor_remove(0);
    // With both monitors gone, this dispatch reaches no handler and seen keeps its three entries.
    ZelEventMonitor_dispatch(keyEvent(ZelEventType_keyDown, 3));
    EXPECT_EQ(seen.size(), 3u);
}

TEST(EventMonitor, AMonitorRemovedByAHandlerIsSkippedFromThenOn)
{
    int second = 0;
    uint64_t secondToken = 0;
    // secondToken is captured by reference, so it already holds the second monitor's token by the
    // time this handler runs during dispatch.
    uint64_t first = ZelEventMonitor_add(ZelEventMask_any, [&](const ZelEvent &) { ZelEventMonitor_remove(secondToken); });
    secondToken = ZelEventMonitor_add(ZelEventMask_any, [&](const ZelEvent &) { ++second; });
    ZelEventMonitor_dispatch(keyEvent(ZelEventType_keyDown, 0));
    // The second monitor comes after the first in the dispatch order, so removing it from the
    // first handler keeps it from running in that same pass.
    EXPECT_EQ(second, 0);
    ZelEventMonitor_remove(first);
    // The count falls to 0 only if the removal inside the handler and the explicit removal both
    // took effect.
    EXPECT_EQ(ZelEventMonitor_getCount(), 0u);
}

TEST(EventMonitor, RemovalOnAnotherThreadWaitsForTheRunningDispatch)
{
    // inHandler tells the remover that the dispatch is under way, handlerDone records that the
    // handler returned, and removed records that the remover got past its remove call.
    std::atomic<bool> inHandler{false}, handlerDone{false}, removed{false};
    uint64_t token = ZelEventMonitor_add(ZelEventMask_any, [&](const ZelEvent &) {
        inHandler = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        handlerDone = true;
    });
    // The remover spins until the handler is running and then removes the monitor. remove must
    // block until the handler's 100 ms sleep ends, so handlerDone is already true when it returns.
    std::thread remover([&] {
        while (!inHandler)
            std::this_thread::yield();
        ZelEventMonitor_remove(token);
        EXPECT_TRUE(handlerDone.load());
        removed = true;
    });
    // The dispatch runs on this thread and keeps the handler busy for 100 ms while the remover
    // waits.
    ZelEventMonitor_dispatch(keyEvent(ZelEventType_keyDown, 0));
    remover.join();
    EXPECT_TRUE(removed.load());
    EXPECT_EQ(ZelEventMonitor_getCount(), 0u);
}

#include "platform/events/ZelKeyCodeTable.h"

TEST(KeyCodeTable, KeysMapByPositionBothWays)
{
    struct Case
    {
        int x11;
        uint16_t code;
    } cases[] = {
        {38, 0x00},   // A
        {36, 0x24},   // Return
        {9, 0x35},    // Escape
        {53, 0x07},   // X
        {50, 0x38},   // left Shift
        {111, 0x7E},  // Up
        {23, 0x30},   // Tab
        {65, 0x31},   // Space
    };
    // Each case pairs an X11 key code with the virtual key code of the same key, and each lookup
    // must give back the other value.
    for (const Case &c : cases)
    {
        EXPECT_EQ(ZelKeyCodeTable_virtualKeyCodeForX11Keycode(c.x11), c.code) << c.x11;
        EXPECT_EQ(ZelKeyCodeTable_x11KeycodeForVirtualKeyCode(c.code), c.x11) << c.code;
    }
    // X11 codes outside the table, 0 and 708 here, give ZelKeyCodeTable_noKey instead of a key.
    EXPECT_EQ(ZelKeyCodeTable_virtualKeyCodeForX11Keycode(0), ZelKeyCodeTable_noKey);
    EXPECT_EQ(ZelKeyCodeTable_virtualKeyCodeForX11Keycode(8 + 700), ZelKeyCodeTable_noKey);
    // Virtual key 0x3C gives the shift modifier flag, while 0x00, the A key in the cases above,
    // gives no flag at all.
    EXPECT_EQ(ZelKeyCodeTable_modifierFlagForVirtualKeyCode(0x3C), uint64_t(ZelEventModifier_shift));
    EXPECT_EQ(ZelKeyCodeTable_modifierFlagForVirtualKeyCode(0x00), 0u);
}
