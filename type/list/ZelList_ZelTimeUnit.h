/*
 * Declares the ZelTimeUnit list functions, including the ordered set.
 */
#pragma once
#include "type/ZelTimeUnit.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelTimeUnit)
ZEL_LIST_DECLARE_ORDERED(ZelTimeUnit)
