#pragma once
// Dictionary node classes.
#include "node/ZelNodeClass.h"
#include "type/ZelDictionary_ZelText_ZelReal.h"

/// dictionary = the two lists themselves, key i belonging to value i (nothing is copied).
ZEL_NODE_FUNCTION void zel_dictionary_make_ZelText_ZelReal__nodeEvent(ZelList_ZelText keys, ZelList_ZelReal values,
                                                                      ZelDictionary_ZelText_ZelReal *dictionary);
