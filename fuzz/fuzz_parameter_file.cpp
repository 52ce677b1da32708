// The parameter file as the top composition reads it: its bytes become a text, the text is split
// at spaces, and each part is read as a real number, by the node classes that do so there.
#include <cstring>

#include "ZelFuzz.h"
#include "node/zel.text/zel.text.h"
#include "node/zel.type/zel.type.h"
#include "type/ZelData.h"
#include "type/list/ZelList_ZelText.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ZelFuzz_quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ZelFuzz_run([&] {
        auto *bytes = static_cast<unsigned char *>(malloc(size ? size : 1));
        memcpy(bytes, data, size);
        ZelData file = ZelData_make(int64_t(size), bytes);
        ZelData_retain(file);
        ZelText text = nullptr;
        zel_type_data_text__nodeEvent(file, &text);
        ZelText_retain(text);
        ZelText space = ZelText_make(" ");
        ZelText_retain(space);
        ZelList_ZelText parts = nullptr;
        zel_text_split_ZelText__nodeEvent(text, space, false, &parts);
        ZelList_ZelText_retain(parts);
        for (uint64_t i = 1; i <= ZelListGetCount_ZelText(parts); ++i)
        {
            ZelReal value = 0;
            zel_type_text_real__nodeEvent(ZelListGetValue_ZelText(parts, i), &value);
        }
        ZelList_ZelText_release(parts);
        ZelText_release(space);
        ZelText_release(text);
        ZelData_release(file);
    });
    return 0;
}
