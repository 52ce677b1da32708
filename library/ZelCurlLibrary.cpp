#include "library/ZelCurlLibrary.h"

#include "floor/log/ZelLog.h"

ZEL_MODULE_LOG_NAME()

const ZelCurlLibrary *ZelCurlLibrary_get(void)
{
    // The library the program was built against (its file name with the major version).
    return ZelSharedLibraries_table<ZelCurlLibrary>(
        {ZEL_CURL_LIBRARY_NAME},
        [](ZelSharedLibraries &libraries, ZelCurlLibrary &table) {
            if (!(true ZEL_CURL_FUNCTIONS(ZEL_SHARED_LIBRARY_FIND)))
                return false;
            table.curl_global_init(CURL_GLOBAL_ALL);
            return true;
        },
        [](const char *why) { ZelLogHere("Error: remote files can't be fetched: %s", why); });
}
