/*
 * Holds the one table of data types that composition graphs may name, and looks a type up by its
 * name. Every entry except the image one is built by ZEL_COMPOSITION_TYPE. That macro pastes the
 * type's name into the names of its make-from-JSON, retain, release, summary and string functions,
 * and wraps each one in a lambda that treats the port's untyped slot as that type.
 * ZelCompositionType_find walks the table in order and returns a pointer into it. Because the
 * table is a function-local static, that pointer stays valid for the rest of the program.
 */
#include "composition/engine/ZelCompositionTypes.h"

#include <cstring>

#include "floor/heap/ZelHeap.h"
#include "library/ZelRenderedLayers.h"
#include "type/ZelAnchor.h"
#include "type/ZelBoolean.h"
#include "type/ZelCoordinateUnit.h"
#include "type/ZelData.h"
#include "type/ZelDictionary_ZelText_ZelReal.h"
#include "type/ZelFileType.h"
#include "type/ZelFont.h"
#include "type/ZelImage.h"
#include "type/ZelImageColorDepth.h"
#include "type/ZelImageFormat.h"
#include "type/ZelInteger.h"
#include "type/ZelKey.h"
#include "type/ZelLayer.h"
#include "type/ZelMathExpressionList.h"
#include "type/ZelModifierKey.h"
#include "type/ZelMultisample.h"
#include "type/ZelNumberFormat.h"
#include "type/ZelPoint2d.h"
#include "type/ZelReal.h"
#include "type/ZelScreen.h"
#include "type/ZelText.h"
#include "type/ZelTransform2d.h"
#include "type/ZelWindowDescription.h"
#include "type/ZelWrapMode.h"
#include "type/list/ZelList_ZelLayer.h"
#include "type/list/ZelList_ZelReal.h"
#include "type/list/ZelList_ZelText.h"

namespace {

// Views an untyped port slot as the T stored in it. The slot must really hold a T, which holds
// because each table entry pairs one type only with that type's own functions.
template <class T>
const T &in(const void *slot)
{
    return *static_cast<const T *>(slot);
}

}  // namespace

// #T gives the entry its name as text and sizeof(T) its slot size. The final nullptr leaves
// getInterprocessString empty, so no type made through this macro has an interprocess form.
#define ZEL_COMPOSITION_TYPE(T)                                                                  \
    {                                                                                            \
        #T, sizeof(T), [](void *slot, json_object *js) { *static_cast<T *>(slot) = T##_makeFromJson(js); }, \
            [](const void *slot) { T##_retain(in<T>(slot)); }, [](const void *slot) { T##_release(in<T>(slot)); }, \
            [](const void *slot) { return T##_getSummary(in<T>(slot)); },                      \
            [](const void *slot) { return T##_getString(in<T>(slot)); }, nullptr                 \
    }

// The language builds this local static only once, on the first call, even if several first calls
// race.
const ZelCompositionType *ZelCompositionType_find(const char *name)
{
    // Made on first use: modules load while the program's statics are still being set up.
    static const ZelCompositionType types[] = {
    ZEL_COMPOSITION_TYPE(ZelText),
    ZEL_COMPOSITION_TYPE(ZelList_ZelText),
    ZEL_COMPOSITION_TYPE(ZelReal),
    ZEL_COMPOSITION_TYPE(ZelList_ZelReal),
    ZEL_COMPOSITION_TYPE(ZelAnchor),
    ZEL_COMPOSITION_TYPE(ZelPoint2d),
    ZEL_COMPOSITION_TYPE(ZelWindowDescription),
    ZEL_COMPOSITION_TYPE(ZelKey),
    ZEL_COMPOSITION_TYPE(ZelModifierKey),
    ZEL_COMPOSITION_TYPE(ZelBoolean),
    ZEL_COMPOSITION_TYPE(ZelMultisample),
    ZEL_COMPOSITION_TYPE(ZelInteger),
    ZEL_COMPOSITION_TYPE(ZelData),
    ZEL_COMPOSITION_TYPE(ZelImageFormat),
    ZEL_COMPOSITION_TYPE(ZelMathExpressionList),
    ZEL_COMPOSITION_TYPE(ZelDictionary_ZelText_ZelReal),
    ZEL_COMPOSITION_TYPE(ZelScreen),
    ZEL_COMPOSITION_TYPE(ZelCoordinateUnit),
    ZEL_COMPOSITION_TYPE(ZelWrapMode),
    ZEL_COMPOSITION_TYPE(ZelNumberFormat),
    ZEL_COMPOSITION_TYPE(ZelFileType),
    ZEL_COMPOSITION_TYPE(ZelImageColorDepth),
    ZEL_COMPOSITION_TYPE(ZelRenderedLayers),
    ZEL_COMPOSITION_TYPE(ZelFont),
    ZEL_COMPOSITION_TYPE(ZelLayer),
    ZEL_COMPOSITION_TYPE(ZelList_ZelLayer),
    ZEL_COMPOSITION_TYPE(ZelTransform2d),
    // An image alone has an interprocess form.
    {"ZelImage", sizeof(ZelImage), [](void *slot, json_object *js) { *static_cast<ZelImage *>(slot) =
                                                                        ZelImage_makeFromJson(js); },
     [](const void *slot) { ZelImage_retain(in<ZelImage>(slot)); },
     [](const void *slot) { ZelImage_release(in<ZelImage>(slot)); },
     [](const void *slot) { return ZelImage_getSummary(in<ZelImage>(slot)); },
     [](const void *slot) { return ZelImage_getString(in<ZelImage>(slot)); },
     [](const void *slot) { return ZelImage_getInterprocessString(in<ZelImage>(slot)); }},
    };
    // A null name would otherwise reach strcmp, so it is answered with NULL first.
    if (!name)
        return nullptr;
    // The match is exact and case-sensitive: "ZelReal" matches only its own entry, not
    // "ZelList_ZelReal". If two entries shared a name, the earlier one would always be returned.
    for (const ZelCompositionType &type : types)
        if (strcmp(type.name, name) == 0)
            return &type;
    // Any name not in the table gives NULL, including one that differs only in case.
    return nullptr;
}
