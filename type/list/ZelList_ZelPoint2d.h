/*
 * Declares the ZelPoint2d list functions, including the ordered ones.
 */
#pragma once
#include "type/ZelPoint2d.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelPoint2d)
ZEL_LIST_DECLARE_ORDERED(ZelPoint2d)
