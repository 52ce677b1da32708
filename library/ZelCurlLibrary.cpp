#include "library/ZelCurlLibrary.h"

#include "framework/log/ZelLog.h"

ZEL_MODULE_LOG_NAME()

namespace {

const ZelCurlLibrary *load()
{
    // The library the program was built against (its file name with the major version).
    static ZelSharedLibraries libraries({ZEL_CURL_LIBRARY_NAME});
    static ZelCurlLibrary table;
    if (!(libraries.failure().empty() ZEL_CURL_FUNCTIONS(ZEL_SHARED_LIBRARY_FIND)))
    {
        ZelLogHere("Error: remote files can't be fetched: %s", libraries.failure().c_str());
        return nullptr;
    }
    table.curl_global_init(CURL_GLOBAL_ALL);
    return &table;
}

}  // namespace

const ZelCurlLibrary *ZelCurlLibrary_get(void)
{
    static const ZelCurlLibrary *loaded = load();
    return loaded;
}
