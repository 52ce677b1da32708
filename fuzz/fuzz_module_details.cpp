// Module-details texts, whose reader also takes a comma after the last member.
#include <json-c/json.h>

#include <string>

#include "ZelFuzz.h"
#include "node/ZelNodeClass.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ZelFuzz_quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    ZelFuzz_run([&] {
        json_object *details = ZelModuleDetails_parse(text.c_str());
        if (details && !json_object_is_type(details, json_type_object))
            abort();
        json_object_put(details);
    });
    return 0;
}
