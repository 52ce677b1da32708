/*
 * Declares the ZelCursor list functions; no ordered set is declared.
 */
#pragma once
#include "type/ZelCursor.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelCursor)
