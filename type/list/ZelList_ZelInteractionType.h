/*
 * Declares the ZelInteractionType list functions; the list has no order.
 */
#pragma once
#include "type/ZelInteractionType.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelInteractionType)
