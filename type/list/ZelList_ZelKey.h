/*
 * Declares the ZelKey list functions, without an ordered set.
 */
#pragma once
#include "type/ZelKey.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelKey)
