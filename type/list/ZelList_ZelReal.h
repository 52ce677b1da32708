/*
 * Declares the ZelReal list functions, including the ordered set.
 */
#pragma once
#include "type/ZelReal.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelReal)
ZEL_LIST_DECLARE_ORDERED(ZelReal)
