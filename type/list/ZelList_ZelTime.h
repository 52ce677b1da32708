/*
 * Declares the ZelTime list functions, including the ordered set.
 */
#pragma once
#include "type/ZelTime.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelTime)
ZEL_LIST_DECLARE_ORDERED(ZelTime)
