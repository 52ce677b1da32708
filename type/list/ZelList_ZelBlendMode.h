/*
 * Declares the ZelBlendMode list functions; the list has no order.
 */
#pragma once
#include "type/ZelBlendMode.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelBlendMode)
