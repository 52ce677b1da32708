#pragma once
// The list of scene objects: a group's children, the lights that a tree search collects. It holds
// one reference on each element; NULL is a valid element and the default one. No order.
#include "type/ZelSceneObject.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelSceneObject)
