/*
 * Reads the pointer's root-window position and held modifiers through the shared X connection.
 * Only the non-NULL outputs are written.
 */
#include "platform/events/ZelPointerLocation.h"

#include <X11/Xlib.h>

#include "platform/events/ZelEventMonitor.h"
#include "platform/events/ZelX11Connection.h"

bool ZelPointerLocation_get(double *x, double *y, uint64_t *modifierFlags)
{
    bool found = false;
    ZelX11Connection_perform([&](Display *display) {
        Window root, child;
        int rootX, rootY, windowX, windowY;
        unsigned int mask;
        if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY,
                           &mask))
            return;
        found = true;
        if (x)
            *x = rootX;
        if (y)
            *y = rootY;
        // Only Lock, Shift, Control, Mod1 and Mod4 are mapped, to caps lock, shift, control,
        // option and command. Other X modifier bits are dropped.
        if (modifierFlags)
            *modifierFlags = ((mask & LockMask) ? ZelEventModifier_capsLock : 0) |
                             ((mask & ShiftMask) ? ZelEventModifier_shift : 0) |
                             ((mask & ControlMask) ? ZelEventModifier_control : 0) |
                             ((mask & Mod1Mask) ? ZelEventModifier_option : 0) |
                             ((mask & Mod4Mask) ? ZelEventModifier_command : 0);
    });
    return found;
}
