/*
 * Declares the ZelImageFormat list functions with the ordered set.
 */
#pragma once
#include "type/ZelImageFormat.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelImageFormat)
ZEL_LIST_DECLARE_ORDERED(ZelImageFormat)
