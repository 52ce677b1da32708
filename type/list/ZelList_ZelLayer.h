#pragma once
// The list of layers: what the list-making nodes build and the control window renders, and the
// children of a group layer. It holds one reference on each element; NULL is a valid element
// and the default one. No order.
#include "type/ZelLayer.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelLayer)
