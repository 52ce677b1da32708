/*
 * Declares the list of ZelUuid values, with no ordered operations.
 */
#pragma once
#include "type/ZelUuid.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelUuid)
