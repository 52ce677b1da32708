/*
 * Declares the ZelImageColorDepth list functions; the list has no order.
 */
#pragma once
#include "type/ZelImageColorDepth.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelImageColorDepth)
