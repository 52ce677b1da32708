/*
 * Declares the ZelHorizontalAlignment list functions, including the ordered set.
 */
#pragma once
#include "type/ZelHorizontalAlignment.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelHorizontalAlignment)
ZEL_LIST_DECLARE_ORDERED(ZelHorizontalAlignment)
