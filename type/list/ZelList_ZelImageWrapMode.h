/*
 * Declares the ZelImageWrapMode list functions; no ordered set exists.
 */
#pragma once
#include "type/ZelImageWrapMode.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelImageWrapMode)
