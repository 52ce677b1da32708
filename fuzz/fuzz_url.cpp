// URLs: normalising any text, splitting the result, escaping and decoding.
#include <json-c/json.h>

#include "ZelFuzz.h"
#include "type/ZelInteger.h"
#include "type/ZelText.h"
#include "type/ZelUrl.h"

namespace {

void consume(ZelText text)
{
    ZelText_retain(text);
    ZelText_release(text);
}

void operate(FuzzedDataProvider &in)
{
    // The options value is drawn from 0 to 7.
    ZelUrlNormalizeOptions options = in.ConsumeIntegralInRange<uint32_t>(0, 7);
    // The extension is taken first, at most 16 characters; the rest of the input is the URL text,
    // cut at its first NUL byte.
    std::string extension = in.ConsumeRandomLengthString(16);
    std::string raw = in.ConsumeRemainingBytesAsString();
    ZelText text = ZelText_make(raw.c_str());
    ZelText_retain(text);

    ZelUrl url = ZelUrl_normalize(text, options);
    ZelUrl_retain(url);
    ZelText scheme = nullptr, user = nullptr, host = nullptr, path = nullptr, query = nullptr, fragment = nullptr;
    ZelInteger port = 0;
    // The parts are consumed only when getParts reports success.
    if (ZelUrl_getParts(url, &scheme, &user, &host, &port, &path, &query, &fragment))
        for (ZelText part : {scheme, user, host, path, query, fragment})
            consume(part);
    ZelText folder = nullptr, fileName = nullptr, fileExtension = nullptr;
    // path is cleared because getFileParts writes into the same variable; the value from getParts
    // was already consumed.
    path = nullptr;
    if (ZelUrl_getFileParts(url, &path, &folder, &fileName, &fileExtension))
        for (ZelText part : {path, folder, fileName, fileExtension})
            consume(part);
    consume(ZelUrl_getPosixPath(url));
    ZelUrl_isRelativePath(url);
    ZelFuzz_free(ZelUrl_getSummary(url));
    ZelFuzz_free(ZelUrl_getString(url));
    ZelUrl_release(url);

    consume(ZelUrl_escapePosixPath(text));
    consume(ZelUrl_escapeUTF8(text));
    consume(ZelUrl_decodeRFC3986(text));
    // The extension is the single string of a JSON array, and putting the array after the call
    // frees that string with it.
    json_object *extensions = json_object_new_array();
    json_object_array_add(extensions, json_object_new_string(extension.c_str()));
    consume(ZelUrl_appendFileExtension(text, extensions));
    json_object_put(extensions);
    ZelText_release(text);
}

}  // namespace

ZEL_FUZZ_PROVIDER_TARGET(operate)
