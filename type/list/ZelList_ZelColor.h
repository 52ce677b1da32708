/*
 * Declares the ZelColor list functions, with the ordered set alongside.
 */
#pragma once
#include "type/ZelColor.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelColor)
ZEL_LIST_DECLARE_ORDERED(ZelColor)
