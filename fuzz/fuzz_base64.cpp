// Base64: any text decodes without reading outside it, and any bytes come back from their
// encoding unchanged.
#include <cstring>
#include <string>

#include "ZelFuzz.h"
#include "type/ZelBase64.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ZelFuzz_quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ZelFuzz_run([&] {
        std::string text(reinterpret_cast<const char *>(data), size);
        // length starts at -1, so a decode that never writes it, or writes a negative count,
        // aborts: decoding any text must report a length of zero or more.
        int64_t length = -1;
        free(ZelBase64_decode(text.c_str(), &length));
        if (length < 0)
            abort();

        char *encoded = ZelBase64_encode(int64_t(size), data);
        unsigned char *decoded = ZelBase64_decode(encoded, &length);
        // memcmp is skipped for zero bytes, where there is nothing to compare; the length must
        // still match and be zero.
        if (length != int64_t(size) || (size && memcmp(decoded, data, size) != 0))
        {
            fprintf(stderr, "==fuzz== %zu bytes came back from Base64 as %lld other bytes\n", size, (long long)length);
            abort();
        }
        free(decoded);
        free(encoded);
    });
    return 0;
}
