/*
 * Declares the ZelText list functions, including the ordered set.
 */
#pragma once
#include "type/ZelText.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelText)
ZEL_LIST_DECLARE_ORDERED(ZelText)
