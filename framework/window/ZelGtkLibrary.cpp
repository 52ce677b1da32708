#include "framework/window/ZelGtkLibrary.h"

#include "framework/log/ZelLog.h"

ZEL_MODULE_LOG_NAME()

namespace {

const ZelGtkLibrary *load()
{
    // GTK 3 keeps these file names for all its versions.
    static ZelSharedLibraries libraries({"libgdk-3.so.0", "libgtk-3.so.0"});
    static ZelGtkLibrary table;
    if (libraries.failure().empty() ZEL_GTK_FUNCTIONS(ZEL_SHARED_LIBRARY_FIND))
        return &table;
    ZelLogHere("Panels can't be shown: %s", libraries.failure().c_str());
    return nullptr;
}

}  // namespace

const ZelGtkLibrary *ZelGtkLibrary_get(void)
{
    static const ZelGtkLibrary *loaded = load();
    return loaded;
}
