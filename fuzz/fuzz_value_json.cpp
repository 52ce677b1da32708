// The JSON readers of the value types and lists: each reads the input, and what it reads is
// written, summarised and read back. An input is "TypeName\n" and JSON text (the selector
// falls back to the first byte when the name is none of the table's); text that is no JSON
// is read as a JSON string.
#include <json-c/json.h>

#include <cstring>
#include <string_view>

#include "ZelFuzz.h"
#include "framework/gl/ZelGlContext.h"
#include "library/ZelImageRenderer.h"
#include "library/ZelMathExpressionParser.h"
#include "type/ZelAnchor.h"
#include "type/ZelBlendMode.h"
#include "type/ZelBoolean.h"
#include "type/ZelColor.h"
#include "type/ZelCoordinateUnit.h"
#include "type/ZelCubemap.h"
#include "type/ZelCursor.h"
#include "type/ZelData.h"
#include "type/ZelDictionary_ZelText_ZelReal.h"
#include "type/ZelDragEvent.h"
#include "type/ZelFileType.h"
#include "type/ZelFont.h"
#include "type/ZelHorizontalAlignment.h"
#include "type/ZelImage.h"
#include "type/ZelImageColorDepth.h"
#include "type/ZelImageFormat.h"
#include "type/ZelImageWrapMode.h"
#include "type/ZelInteger.h"
#include "type/ZelInteraction.h"
#include "type/ZelInteractionType.h"
#include "type/ZelKey.h"
#include "type/ZelLayer.h"
#include "type/ZelMathExpressionList.h"
#include "type/ZelMesh.h"
#include "type/ZelModifierKey.h"
#include "type/ZelMouseButton.h"
#include "type/ZelMultisample.h"
#include "type/ZelNumberFormat.h"
#include "type/ZelPoint2d.h"
#include "type/ZelPoint3d.h"
#include "type/ZelPoint4d.h"
#include "type/ZelReal.h"
#include "type/ZelRectangle.h"
#include "type/ZelSceneObject.h"
#include "type/ZelScreen.h"
#include "type/ZelShader.h"
#include "type/ZelText.h"
#include "type/ZelTextCase.h"
#include "type/ZelTime.h"
#include "type/ZelTimeUnit.h"
#include "type/ZelTransform.h"
#include "type/ZelTransform2d.h"
#include "type/ZelUrl.h"
#include "type/ZelUuid.h"
#include "type/ZelVerticalAlignment.h"
#include "type/ZelWindowDescription.h"
#include "type/ZelWindowProperty.h"
#include "type/ZelWindowReference.h"
#include "type/ZelWrapMode.h"
#include "type/list/ZelList_ZelAnchor.h"
#include "type/list/ZelList_ZelBlendMode.h"
#include "type/list/ZelList_ZelBoolean.h"
#include "type/list/ZelList_ZelColor.h"
#include "type/list/ZelList_ZelCoordinateUnit.h"
#include "type/list/ZelList_ZelCursor.h"
#include "type/list/ZelList_ZelFileType.h"
#include "type/list/ZelList_ZelHorizontalAlignment.h"
#include "type/list/ZelList_ZelImage.h"
#include "type/list/ZelList_ZelImageColorDepth.h"
#include "type/list/ZelList_ZelImageFormat.h"
#include "type/list/ZelList_ZelImageWrapMode.h"
#include "type/list/ZelList_ZelInteger.h"
#include "type/list/ZelList_ZelInteraction.h"
#include "type/list/ZelList_ZelInteractionType.h"
#include "type/list/ZelList_ZelKey.h"
#include "type/list/ZelList_ZelLayer.h"
#include "type/list/ZelList_ZelModifierKey.h"
#include "type/list/ZelList_ZelMouseButton.h"
#include "type/list/ZelList_ZelMultisample.h"
#include "type/list/ZelList_ZelNumberFormat.h"
#include "type/list/ZelList_ZelPoint2d.h"
#include "type/list/ZelList_ZelPoint3d.h"
#include "type/list/ZelList_ZelPoint4d.h"
#include "type/list/ZelList_ZelReal.h"
#include "type/list/ZelList_ZelSceneObject.h"
#include "type/list/ZelList_ZelScreen.h"
#include "type/list/ZelList_ZelText.h"
#include "type/list/ZelList_ZelTextCase.h"
#include "type/list/ZelList_ZelTime.h"
#include "type/list/ZelList_ZelTimeUnit.h"
#include "type/list/ZelList_ZelUrl.h"
#include "type/list/ZelList_ZelUuid.h"
#include "type/list/ZelList_ZelVerticalAlignment.h"
#include "type/list/ZelList_ZelWindowProperty.h"
#include "type/list/ZelList_ZelWrapMode.h"

namespace {

// Pairs a type name, matched against the input's first line, with the function that runs one type
// through its JSON round trips.
struct Reader
{
    const char *name;
    // The function neither keeps nor gives up the object it is passed; the caller puts it after
    // both reads.
    void (*read)(json_object *js);
};

// Read, hold, describe, write as JSON and as text, read both back, let go. The pointer forms
// reference travels with the text and is given up by the JSON object read from it.
#define READER(T)                                              \
    Reader                                                     \
    {                                                          \
        #T, [](json_object *js) {                              \
            T value = T##_makeFromJson(js);                    \
            T##_retain(value);                                 \
            ZelFuzz_free(T##_getSummary(value));               \
            json_object *written = T##_getJson(value);         \
            T again = T##_makeFromJson(written);               \
            T##_retain(again);                                 \
            T##_release(again);                                \
            json_object_put(written);                          \
            char *text = T##_getString(value);                 \
            json_object *parsed = json_tokener_parse(text);    \
            T fromText = T##_makeFromJson(parsed);             \
            T##_retain(fromText);                              \
            T##_release(fromText);                             \
            json_object_put(parsed);                           \
            ZelFuzz_free(text);                                \
            T##_release(value);                                \
        }                                                      \
    }

// Order matters: a first byte selects an entry by its position modulo the count, so reordering or
// adding entries changes which input reaches which type; entry 0 also takes empty input.
const Reader readers[] = {
    READER(ZelAnchor), READER(ZelBlendMode), READER(ZelBoolean), READER(ZelColor), READER(ZelCoordinateUnit),
    READER(ZelCursor), READER(ZelData), READER(ZelDictionary_ZelText_ZelReal), READER(ZelFileType),
    READER(ZelFont), READER(ZelHorizontalAlignment), READER(ZelImageColorDepth), READER(ZelImageFormat),
    READER(ZelImageWrapMode), READER(ZelInteger), READER(ZelInteraction), READER(ZelInteractionType),
    READER(ZelKey), READER(ZelMathExpressionList), READER(ZelMesh), READER(ZelModifierKey),
    READER(ZelMouseButton), READER(ZelMultisample), READER(ZelNumberFormat), READER(ZelPoint2d),
    READER(ZelPoint3d), READER(ZelPoint4d), READER(ZelReal), READER(ZelRectangle), READER(ZelSceneObject),
    READER(ZelScreen), READER(ZelShader), READER(ZelText), READER(ZelTextCase), READER(ZelTime),
    READER(ZelTimeUnit), READER(ZelTransform), READER(ZelTransform2d), READER(ZelUrl), READER(ZelUuid),
    READER(ZelVerticalAlignment), READER(ZelWindowDescription), READER(ZelWindowProperty), READER(ZelWrapMode),
    READER(ZelImage), READER(ZelCubemap), READER(ZelLayer), READER(ZelDragEvent), READER(ZelWindowReference),
    READER(ZelList_ZelLayer), READER(ZelList_ZelImage),
    READER(ZelList_ZelAnchor), READER(ZelList_ZelBlendMode), READER(ZelList_ZelBoolean),
    READER(ZelList_ZelColor), READER(ZelList_ZelCoordinateUnit), READER(ZelList_ZelCursor),
    READER(ZelList_ZelFileType), READER(ZelList_ZelHorizontalAlignment), READER(ZelList_ZelImageColorDepth),
    READER(ZelList_ZelImageFormat), READER(ZelList_ZelImageWrapMode), READER(ZelList_ZelInteger),
    READER(ZelList_ZelInteraction), READER(ZelList_ZelInteractionType), READER(ZelList_ZelKey),
    READER(ZelList_ZelModifierKey), READER(ZelList_ZelMouseButton), READER(ZelList_ZelMultisample),
    READER(ZelList_ZelNumberFormat), READER(ZelList_ZelPoint2d), READER(ZelList_ZelPoint3d),
    READER(ZelList_ZelPoint4d), READER(ZelList_ZelReal), READER(ZelList_ZelSceneObject),
    READER(ZelList_ZelScreen), READER(ZelList_ZelText), READER(ZelList_ZelTextCase), READER(ZelList_ZelTime),
    READER(ZelList_ZelTimeUnit), READER(ZelList_ZelUrl), READER(ZelList_ZelUuid),
    READER(ZelList_ZelVerticalAlignment), READER(ZelList_ZelWindowProperty), READER(ZelList_ZelWrapMode),
};
// The entry count, used as the modulus of the first-byte selection.
constexpr size_t readerCount = sizeof readers / sizeof readers[0];

// Takes the input by reference and strips the selector from it: "ZelReal\n1.5" picks ZelReal and
// leaves "1.5" to be read as JSON.
const Reader &readerFor(std::string_view &input)
{
    size_t newline = input.find('\n');
    // Without a newline no name is tried, and the input goes straight to the first-byte fallback.
    if (newline != std::string_view::npos)
        for (const Reader &r : readers)
            if (input.substr(0, newline) == r.name)
            {
                input.remove_prefix(newline + 1);
                return r;
            }
    // The fallback uses the first byte as unsigned, so bytes above 127 index correctly: 5, or any
    // byte equal to 5 modulo the count, selects ZelCursor. A first line naming no entry also lands
    // here, and only its first byte is removed, so the rest of that line stays in the JSON text.
    const Reader &r = readers[input.empty() ? 0 : uint8_t(input[0]) % readerCount];
    if (!input.empty())
        input.remove_prefix(1);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ZelFuzz_quietLog();
    ZelGlContext_setPlatform(ZelGlContext_PlatformSurfaceless);  // images in their colour form are drawn
    // These installs run once per process, before any input, so every reader sees the same set-up.
    ZelMathExpressionParser_installForValues();
    ZelImageRenderer_installForImages();
    // Made once for the process, before any input is counted.
    ZelShader_makeDefaultShader();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The view is not NUL-terminated; the parse below takes an explicit length, so it needs no
    // terminator.
    std::string_view input(reinterpret_cast<const char *>(data), size);
    const Reader &reader = readerFor(input);
    json_tokener *tokener = json_tokener_new();
    // The text "null" parses with success to a null object, so a reader can also be called with
    // null.
    json_object *js = json_tokener_parse_ex(tokener, input.data(), int(input.size()));
    // Any result short of success counts as a failure, including a text that stops partway, such
    // as "{", for which the tokener asks for more input.
    if (json_tokener_get_error(tokener) != json_tokener_success)
    {
        // json_object_put accepts null, so this covers both a null result and any object the
        // failed parse returned.
        json_object_put(js);
        // The whole remaining text becomes one JSON string: "{" is read as the string "{".
        js = json_object_new_string_len(input.data(), int(input.size()));
    }
    // The object does not depend on the tokener, so freeing the tokener here leaves js usable by
    // both reads.
    json_tokener_free(tokener);
    ZelFuzz_run([&] {
        reader.read(js);
        reader.read(js);  // a second reader of the same JSON object
    });
    // The object is put only after both reads, so it stays valid for each of them.
    json_object_put(js);
    return 0;
}
