#pragma once
// File node classes.
#include "node/ZelNodeClass.h"
#include "type/ZelBoolean.h"
#include "type/ZelFileType.h"
#include "type/list/ZelList_ZelText.h"

/// files = the "file://" URLs of the folder's entries of the type, depth first in name order:
/// hidden entries (names beginning ".") skipped; folders listed only for the folder type and
/// entered, each right after its own place, when includeSubfolders is true; bundles (folders
/// ending ".app") never entered and matched by name like files; links never followed. A NULL
/// folder stores nothing; a remote URL and a folder that does not open give an empty list.
ZEL_NODE_FUNCTION void zel_file_list__nodeEvent(ZelText folder, ZelBoolean includeSubfolders, ZelFileType fileType,
                                                ZelList_ZelText *files);
