/*
 * Declares the ZelAnchor list functions, including the ordered ones.
 */
#pragma once
#include "type/ZelAnchor.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelAnchor)
ZEL_LIST_DECLARE_ORDERED(ZelAnchor)
