/*
 * Declares the ZelBoolean list functions, both the basic and the ordered ones.
 */
#pragma once
#include "type/ZelBoolean.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelBoolean)
ZEL_LIST_DECLARE_ORDERED(ZelBoolean)
