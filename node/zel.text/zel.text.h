#pragma once
// Text node classes: splitting, joining and formatting numbers.
#include "node/ZelNodeClass.h"
#include "type/ZelBoolean.h"
#include "type/ZelInteger.h"
#include "type/ZelNumberFormat.h"
#include "type/ZelReal.h"
#include "type/list/ZelList_ZelText.h"

/// splitTexts = a new list of the parts of text between occurrences of the separator; an
/// empty list for a NULL text or separator.
ZEL_NODE_FUNCTION void zel_text_split_ZelText__nodeEvent(ZelText text, ZelText separator, ZelBoolean includeEmptyParts,
                                                         ZelList_ZelText *splitTexts);

/// compositeText = the list's texts joined with the separator; NULL for an empty list.
ZEL_NODE_FUNCTION void zel_text_append__nodeEvent(ZelList_ZelText texts, ZelText separator,
                                                  ZelBoolean includeEmptyParts, ZelText *compositeText);

/// text = the value in the user's locale in the given style and digit limits.
ZEL_NODE_FUNCTION void zel_text_format_number__nodeEvent(ZelReal value, ZelNumberFormat format,
                                                         ZelInteger minimumIntegerDigits,
                                                         ZelInteger minimumDecimalPlaces, ZelInteger decimalPlaces,
                                                         ZelBoolean showThousandSeparator, ZelText *text);
