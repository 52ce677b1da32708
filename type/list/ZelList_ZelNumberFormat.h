/*
 * Declares the ZelNumberFormat list functions, with the ordered set.
 */
#pragma once
#include "type/ZelNumberFormat.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelNumberFormat)
ZEL_LIST_DECLARE_ORDERED(ZelNumberFormat)
