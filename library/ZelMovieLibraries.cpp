#include "library/ZelMovieLibraries.h"

extern "C" {
#include <libavutil/macros.h>
}

#include "floor/log/ZelLog.h"

ZEL_MODULE_LOG_NAME()

const ZelMovieLibraries *ZelMovieLibraries_get(void)
{
    // By the names of the major versions the headers describe: what the program was built
    // against, and what a package of it depends on.
    return ZelSharedLibraries_table<ZelMovieLibraries>(
        {
            "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
            "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
            "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
            "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
        },
        [](ZelSharedLibraries &libraries, ZelMovieLibraries &table) {
            return true ZEL_MOVIE_FUNCTIONS(ZEL_SHARED_LIBRARY_FIND);
        },
        [](const char *why) { ZelLogHere("Error: movies can't be recorded: %s", why); });
}
