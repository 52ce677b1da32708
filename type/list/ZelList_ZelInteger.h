/*
 * Declares the ZelInteger list functions, including the ordered ones.
 */
#pragma once
#include "type/ZelInteger.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelInteger)
ZEL_LIST_DECLARE_ORDERED(ZelInteger)
