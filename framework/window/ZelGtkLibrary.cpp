/*
 * Loads the GDK and GTK 3 libraries on first use, fills the function table by name, and logs why
 * panels can't be shown if anything is missing.
 */
#include "framework/window/ZelGtkLibrary.h"

#include "floor/log/ZelLog.h"

ZEL_MODULE_LOG_NAME()

const ZelGtkLibrary *ZelGtkLibrary_get(void)
{
    // GTK 3 keeps these file names for all its versions.
    return ZelSharedLibraries_table<ZelGtkLibrary>(
        {"libgdk-3.so.0", "libgtk-3.so.0"},
        [](ZelSharedLibraries &libraries, ZelGtkLibrary &table) {
            return true ZEL_GTK_FUNCTIONS(ZEL_SHARED_LIBRARY_FIND);
        },
        [](const char *why) { ZelLogHere("Panels can't be shown: %s", why); });
}
