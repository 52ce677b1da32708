// Image loading from data URLs: the input is the file's bytes. Whatever the header claims, the
// load must end, refuse what is too large and leave nothing behind.
#include <string>

#include "ZelFuzz.h"
#include "framework/gl/ZelGlContext.h"
#include "library/ZelImageGet.h"
#include "type/ZelBase64.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ZelFuzz_quietLog();
    ZelGlContext_setPlatform(ZelGlContext_PlatformSurfaceless);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    char *base64 = ZelBase64_encode(int64_t(size), data);
    std::string url = std::string("data:application/octet-stream;base64,") + base64;
    free(base64);
    ZelFuzz_run([&] {
        ZelImage image = ZelImage_get(url.c_str());
        ZelImage_retain(image);
        ZelImage_release(image);
    });
    return 0;
}
