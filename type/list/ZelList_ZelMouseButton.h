/*
 * Declares the ZelMouseButton list functions; the list has no order.
 */
#pragma once
#include "type/ZelMouseButton.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelMouseButton)
