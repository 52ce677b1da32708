/*
 * Declares the list of ZelUrl values, along with its ordered operations.
 */
#pragma once
#include "type/ZelUrl.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelUrl)
ZEL_LIST_DECLARE_ORDERED(ZelUrl)
