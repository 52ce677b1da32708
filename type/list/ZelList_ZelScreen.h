/*
 * Declares the ZelScreen list functions, including the ordered set.
 */
#pragma once
#include "type/ZelScreen.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelScreen)
ZEL_LIST_DECLARE_ORDERED(ZelScreen)
