#pragma once
// ZelFileType: the kind of information a file holds, decided from its name's extension.
// Not ordered.
#include <cstdint>

#include "type/ZelText.h"
#include "type/list/ZelList.h"

struct json_object;

enum ZelFileType : uint32_t
{
    ZelFileType_AnyFile,
    ZelFileType_Audio,
    ZelFileType_Image,
    ZelFileType_Mesh,
    ZelFileType_Movie,
    ZelFileType_Scene,
    ZelFileType_Folder,
    ZelFileType_Feed,
    ZelFileType_App,
    ZelFileType_Data,
    ZelFileType_Json,
    ZelFileType_Table,
    ZelFileType_Xml,
};
ZEL_LIST_TYPE(ZelFileType)

ZelFileType ZelFileType_makeFromJson(struct json_object *js);
struct json_object *ZelFileType_getJson(ZelFileType value);
char *ZelFileType_getSummary(ZelFileType value);
char *ZelFileType_getString(ZelFileType value);
/// Every type but data, in display order.
ZelList_ZelFileType ZelFileType_getAllowedValues(void);
inline void ZelFileType_retain(ZelFileType) {}
inline void ZelFileType_release(ZelFileType) {}

/// Whether the text after the last "." of `path` (a name, a path or a URL) is one of the
/// type's extensions, ASCII letter case ignored. Any accepts every path, folder none. The
/// file itself is never looked at.
bool ZelFileType_isFileOfType(ZelText path, ZelFileType type);
/// Parses the extension table once per process; callers that come while it runs wait.
void ZelFileType_initExtensions(void);
/// The JSON array of the type's extensions, owned by the table (neither change nor free it);
/// NULL for any, folder and codes outside the table.
struct json_object *ZelFileType_getExtensions(ZelFileType type);
