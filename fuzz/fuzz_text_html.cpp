// Removing HTML markup from any text.
#include "ZelFuzz.h"
#include "library/ZelTextHtml.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ZelFuzz_quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ZelFuzz_run([&] {
        // ZelText_makeFromData reads the raw bytes, NULs included, so any byte sequence reaches
        // removeHtml.
        ZelText text = ZelText_makeFromData(data, size);
        ZelText_retain(text);
        ZelText plain = ZelText_removeHtml(text);
        ZelText_retain(plain);
        ZelText_release(plain);
        ZelText_release(text);
    });
    return 0;
}
