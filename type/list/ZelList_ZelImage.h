#pragma once
// The list of images. It holds one reference on each element; NULL is a valid element and the
// default one. Ordered by the image's order (smaller width first, then smaller height, NULL
// last); equal images show the same pixels. Besides the in-process JSON (an array of pointer
// forms) it has an interprocess form: an array of each image's interprocess form.
#include "type/ZelImage.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelImage)
ZEL_LIST_DECLARE_ORDERED(ZelImage)

/// A new JSON array of each element's interprocess form (JSON null for a NULL image or one that
/// could not be copied); an empty array for a NULL list.
struct json_object *ZelList_ZelImage_getInterprocessJson(ZelList_ZelImage list);
/// That array as compact text ("[]" for a NULL list); the caller frees it.
char *ZelList_ZelImage_getInterprocessString(ZelList_ZelImage list);
