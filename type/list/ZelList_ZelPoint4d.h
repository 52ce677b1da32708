/*
 * Declares the ZelPoint4d list functions, including the ordered ones.
 */
#pragma once
#include "type/ZelPoint4d.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelPoint4d)
ZEL_LIST_DECLARE_ORDERED(ZelPoint4d)
