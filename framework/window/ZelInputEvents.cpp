/*
 * Turns key, button, move, scroll and pressure callbacks into ZelEvents that carry the modifier
 * word as it stands after the event. Each call first rebuilds the flags from the reported modifier
 * bits, which give the state before the event, and from the set of modifier keys seen held. resync
 * drops tracked keys whose modifier the window system no longer reports. A held-button bitmask
 * drives the choice between dragged and moved and supplies the button of pressure events. The last
 * press and a per-button count give the click counts.
 */
#include "framework/window/ZelInputEvents.h"

#include <cmath>

#include "platform/events/ZelKeyCodeTable.h"

namespace {

/// The flags that the window system reports in its modifier state; others (the function key)
/// are known only from the keys held.
constexpr uint64_t reportedFlags = ZelEventModifier_shift | ZelEventModifier_control | ZelEventModifier_option |
                                   ZelEventModifier_command | ZelEventModifier_capsLock;

}  // namespace

// Num lock has no flag in the word, so its bit is dropped; every other modifier bit maps to one
// flag.
uint64_t ZelInputEventTranslator::flagsFromModifiers(int modifiers)
{
    uint64_t f = 0;
    if (modifiers & ZelInputModifier_shift)
        f |= ZelEventModifier_shift;
    if (modifiers & ZelInputModifier_control)
        f |= ZelEventModifier_control;
    if (modifiers & ZelInputModifier_alt)
        f |= ZelEventModifier_option;
    if (modifiers & ZelInputModifier_super)
        f |= ZelEventModifier_command;
    if (modifiers & ZelInputModifier_capsLock)
        f |= ZelEventModifier_capsLock;
    return f;
}

ZelEvent ZelInputEventTranslator::makeEvent(ZelEventType type, void *window, double time) const
{
    ZelEvent e{};
    e.type = type;
    e.window = window;
    e.timestamp = time;
    e.modifierFlags = flags;
    return e;
}

// Caps lock is masked out because its key being held is not its state: the lock flag comes only
// from the reported bits and the toggle in key.
uint64_t ZelInputEventTranslator::heldFlags() const
{
    uint64_t f = 0;
    for (uint16_t code : heldModifierKeys)
        f |= ZelKeyCodeTable_modifierFlagForVirtualKeyCode(code);
    return f & ~uint64_t(ZelEventModifier_capsLock);
}

// Example: left control is tracked as held, but a later event reports no control bit, because its
// release went to another application. The key is erased, so control stops sticking. Keys whose
// flag is outside reportedFlags, such as the function key, are never dropped here.
void ZelInputEventTranslator::resync(uint64_t reported)
{
    for (auto it = heldModifierKeys.begin(); it != heldModifierKeys.end();)
    {
        uint64_t flag = ZelKeyCodeTable_modifierFlagForVirtualKeyCode(*it);
        // A key is kept if its modifier is still reported, or if the window system cannot report
        // that modifier at all.
        if ((flag & reportedFlags) && !(reported & flag))
            it = heldModifierKeys.erase(it);
        else
            ++it;
    }
}

std::vector<ZelEvent> ZelInputEventTranslator::key(void *window, int x11Keycode, int action, int modifiers,
                                                   double time)
{
    std::vector<ZelEvent> events;
    if (action != ZelInputAction_press && action != ZelInputAction_release && action != ZelInputAction_repeat)
        return events;
    // Unknown X keycodes map to noKey and are never treated as modifiers; they still produce
    // key-downs and key-ups with that code.
    uint16_t code = ZelKeyCodeTable_virtualKeyCodeForX11Keycode(x11Keycode);
    uint64_t modifierFlag = code == ZelKeyCodeTable_noKey ? 0 : ZelKeyCodeTable_modifierFlagForVirtualKeyCode(code);
    uint64_t before = flagsFromModifiers(modifiers);

    if (modifierFlag)
    {
        // Auto-repeat of a modifier would only repeat an unchanged flag word, so it produces no
        // event.
        if (action == ZelInputAction_repeat)
            return events;
        if (modifierFlag == ZelEventModifier_capsLock)
        {
            // The lock toggles when the key goes down; its release changes nothing.
            if (action == ZelInputAction_release)
                return events;
            resync(before);
            // The reported bits are the state before the press, so the toggle is applied here.
            // Example: caps lock off before the press means the flags after it have caps lock on.
            flags = (before ^ ZelEventModifier_capsLock) | heldFlags();
        }
        else
        {
            // Held keys of the same modifier as this one are not trusted to the reported state,
            // which cannot tell left from right: keep them as tracked.
            resync(before | modifierFlag);
            if (action == ZelInputAction_press)
                heldModifierKeys.insert(code);
            else
                heldModifierKeys.erase(code);
            // Example: right shift is held and left shift is released. The reported bits include
            // shift, and resync keeps right shift because shift was added to the reported mask.
            // Left shift is erased, and heldFlags still adds shift from right shift, so shift
            // stays on. Releasing the only shift key leaves no held shift, so the flag clears.
            flags = (before & ~modifierFlag) | heldFlags();
        }
        ZelEvent e = makeEvent(ZelEventType_flagsChanged, window, time);
        e.keyCode = code;
        events.push_back(e);
        return events;
    }

    // Ordinary keys change no modifier, so the flags are the reported state plus the tracked keys,
    // for example the function key.
    resync(before);
    flags = before | heldFlags();
    ZelEvent e = makeEvent(action == ZelInputAction_release ? ZelEventType_keyUp : ZelEventType_keyDown, window, time);
    e.keyCode = code;
    e.isRepeat = action == ZelInputAction_repeat;
    events.push_back(e);
    return events;
}

ZelEvent ZelInputEventTranslator::mouseButton(void *window, int button, int action, int modifiers, double x,
                                              double y, double time)
{
    uint64_t reported = flagsFromModifiers(modifiers);
    resync(reported);
    flags = reported | heldFlags();
    // Negative buttons and buttons of 32 or more share slot 31, both in the held mask and in the
    // click counts.
    int index = button >= 0 && button < 32 ? button : 31;
    ZelEvent e = makeEvent(action == ZelInputAction_release ? ZelEventType_mouseUp : ZelEventType_mouseDown, window,
                           time);
    e.button = button;
    e.x = x;
    e.y = y;
    if (action == ZelInputAction_release)
    {
        buttonsHeld &= ~(1u << index);
        // The release repeats the count of its press, so a double-click's second release reports
        // 2.
        e.clickCount = pressCount[index];
        return e;
    }
    buttonsHeld |= 1u << index;
    // The distance is checked in each axis separately, a square and not a circle. The first press
    // in a window cannot continue a sequence unless the window matches lastPress's initial null.
    bool continues = lastPress.window == window && lastPress.button == button &&
                     time - lastPress.time <= ZelEvent_doubleClickInterval &&
                     std::fabs(x - lastPress.x) <= ZelEvent_doubleClickDistance &&
                     std::fabs(y - lastPress.y) <= ZelEvent_doubleClickDistance;
    int count = continues ? lastPress.count + 1 : 1;
    lastPress = {window, button, time, x, y, count};
    pressCount[index] = count;
    e.clickCount = count;
    return e;
}

// Lowest set bit of the held mask. Buttons 0 and 2 held gives 0.
int ZelInputEventTranslator::lowestButtonHeld() const
{
    for (int i = 0; i < 32; ++i)
        if (buttonsHeld & (1u << i))
            return i;
    return -1;
}

ZelEvent ZelInputEventTranslator::pointerMoved(void *window, double x, double y, double time)
{
    int lowest = lowestButtonHeld();
    // With no button held the button field defaults to 0.
    ZelEvent e = makeEvent(lowest >= 0 ? ZelEventType_mouseDragged : ZelEventType_mouseMoved, window, time);
    e.button = lowest >= 0 ? lowest : 0;
    e.x = x;
    e.y = y;
    return e;
}

ZelEvent ZelInputEventTranslator::scroll(void *window, double dx, double dy, double x, double y, double time)
{
    ZelEvent e = makeEvent(ZelEventType_scrollWheel, window, time);
    e.x = x;
    e.y = y;
    e.scrollX = dx;
    e.scrollY = dy;
    return e;
}

ZelEvent ZelInputEventTranslator::pressure(void *window, double pressure, int stage, double x, double y, double time)
{
    ZelEvent e = makeEvent(ZelEventType_pressure, window, time);
    int lowest = lowestButtonHeld();
    e.button = lowest >= 0 ? lowest : 0;
    e.x = x;
    e.y = y;
    e.pressure = pressure;
    e.stage = stage;
    return e;
}

void ZelInputEventTranslator::reset()
{
    heldModifierKeys.clear();
    buttonsHeld = 0;
    // Keys and buttons are forgotten because their releases may go to another application. Caps
    // lock is a toggled state, not a held key, so its flag is kept.
    flags &= ZelEventModifier_capsLock;
}
