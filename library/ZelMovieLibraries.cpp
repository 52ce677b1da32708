#include "library/ZelMovieLibraries.h"

#include <dlfcn.h>

extern "C" {
#include <libavutil/macros.h>
}

#include <iterator>
#include <type_traits>

#include "framework/log/ZelLog.h"

ZEL_MODULE_LOG_NAME()

namespace {

/// The libraries by the names of the major versions the headers describe (what the program
/// was built against, and what a package of it depends on).
const char *const libraryNames[] = {
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};

const ZelMovieLibraries *load()
{
    void *handles[std::size(libraryNames)] = {};
    for (size_t i = 0; i < std::size(libraryNames); ++i)
        if (!(handles[i] = dlopen(libraryNames[i], RTLD_NOW | RTLD_LOCAL)))
        {
            ZelLogHere("Error: movies can't be recorded: %s", dlerror());
            return nullptr;
        }
    static ZelMovieLibraries functions;
    auto find = [&](auto &pointer, const char *name) {
        for (void *handle : handles)
            if (void *found = dlsym(handle, name))
            {
                pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(found);
                return true;
            }
        ZelLogHere("Error: movies can't be recorded: FFmpeg has no function %s", name);
        return false;
    };
#define ZEL_MOVIE_FIND(name) find(functions.name, #name) &&
    // The libraries stay loaded for the process's life, whether or not all was found.
    return ZEL_MOVIE_FUNCTIONS(ZEL_MOVIE_FIND) true ? &functions : nullptr;
#undef ZEL_MOVIE_FIND
}

}  // namespace

const ZelMovieLibraries *ZelMovieLibraries_get(void)
{
    static const ZelMovieLibraries *loaded = load();
    return loaded;
}
