/*
 * Makes the unordered list of ZelFileType values, giving the generic template only JSON conversion
 * and summaries and no reference counting.
 */
#include "type/list/ZelList_ZelFileType.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelFileType>
{
    using Element = ZelFileType;
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelFileType_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelFileType_getJson(e); }
    static char *getSummary(Element e) { return ZelFileType_getSummary(e); }
};

ZEL_LIST_INSTANCE(ZelFileType)
