#include "library/ZelCurlLibrary.h"

#include "framework/log/ZelLog.h"
#include "library/ZelSharedLibraries.h"

ZEL_MODULE_LOG_NAME()

namespace {

const ZelCurlLibrary *load()
{
    // The library the program was built against (its file name with the major version).
    static ZelSharedLibraries libraries({ZEL_CURL_LIBRARY_NAME});
    static ZelCurlLibrary functions;
#define ZEL_CURL_FIND(name) &&libraries.find(functions.name, #name)
    if (!(true ZEL_CURL_FUNCTIONS(ZEL_CURL_FIND)))
    {
        ZelLogHere("Error: remote files can't be fetched: %s", libraries.failure().c_str());
        return nullptr;
    }
#undef ZEL_CURL_FIND
    functions.curl_global_init(CURL_GLOBAL_ALL);
    return &functions;
}

}  // namespace

const ZelCurlLibrary *ZelCurlLibrary_get(void)
{
    static const ZelCurlLibrary *loaded = load();
    return loaded;
}
