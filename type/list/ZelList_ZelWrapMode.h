/*
 * Declares the list of wrap modes, with no ordered operations.
 */
#pragma once
#include "type/ZelWrapMode.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelWrapMode)
