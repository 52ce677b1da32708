/*
 * Declares the list of vertical alignments, along with its ordered operations.
 */
#pragma once
#include "type/ZelVerticalAlignment.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelVerticalAlignment)
ZEL_LIST_DECLARE_ORDERED(ZelVerticalAlignment)
