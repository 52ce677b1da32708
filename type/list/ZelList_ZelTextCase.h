/*
 * Declares the ZelTextCase list functions; the list has no order.
 */
#pragma once
#include "type/ZelTextCase.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelTextCase)
