/*
 * Declares the ZelModifierKey list functions; no ordered set is declared.
 */
#pragma once
#include "type/ZelModifierKey.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelModifierKey)
