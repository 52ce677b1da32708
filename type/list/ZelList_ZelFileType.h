/*
 * Declares the ZelFileType list functions, without the ordered operations.
 */
#pragma once
#include "type/ZelFileType.h"
#include "type/list/ZelList.h"

ZEL_LIST_DECLARE(ZelFileType)
