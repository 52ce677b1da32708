#pragma once
// The list of layers: the layers a window shows, the members of a layer group. It holds one
// reference on each element; NULL is a valid element and the default one. No order.
#include "type/ZelLayer.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelLayer)
