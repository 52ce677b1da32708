/*
 * Declares the ZelPoint3d list functions, including the ordered ones.
 */
#pragma once
#include "type/ZelPoint3d.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelPoint3d)
ZEL_LIST_DECLARE_ORDERED(ZelPoint3d)
