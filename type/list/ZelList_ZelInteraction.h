/*
 * Declares the ZelInteraction list functions, with the ordered set.
 */
#pragma once
#include "type/ZelInteraction.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelInteraction)
ZEL_LIST_DECLARE_ORDERED(ZelInteraction)
