/*
 * Declares the list of window properties, with no ordered operations.
 */
#pragma once
#include "type/ZelWindowProperty.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelWindowProperty)
