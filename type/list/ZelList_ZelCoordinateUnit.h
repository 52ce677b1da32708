/*
 * Declares the ZelCoordinateUnit list functions, including the ordered ones.
 */
#pragma once
#include "type/ZelCoordinateUnit.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelCoordinateUnit)
ZEL_LIST_DECLARE_ORDERED(ZelCoordinateUnit)
