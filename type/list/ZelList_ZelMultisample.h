/*
 * Declares the ZelMultisample list functions, including the ordered set.
 */
#pragma once
#include "type/ZelMultisample.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelMultisample)
ZEL_LIST_DECLARE_ORDERED(ZelMultisample)
