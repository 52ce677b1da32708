#pragma once
// ZelMathExpressionList: the texts of one or more math expressions and the parser built
// from them when the value is made (NULL when there are none or they do not parse). A plain
// record copied by value; retain and release act on the list and the parser. Copies share
// one parser, which serialises their calculations itself.
#include "library/ZelMathExpressionParser.h"
#include "type/ZelDictionary_ZelText_ZelReal.h"
#include "type/list/ZelList_ZelText.h"

struct json_object;

typedef struct
{
    ZelList_ZelText expressions;
    ZelMathExpressionParser parser;
} ZelMathExpressionList;

/// Holds the list (without retaining it) and parses it. A NULL list becomes a new empty one.
/// A list with a NULL element counts as not parsing.
ZelMathExpressionList ZelMathExpressionList_make(ZelList_ZelText expressions);
ZelMathExpressionList ZelMathExpressionList_makeFromJson(struct json_object *js);
struct json_object *ZelMathExpressionList_getJson(ZelMathExpressionList value);
char *ZelMathExpressionList_getString(ZelMathExpressionList value);
char *ZelMathExpressionList_getSummary(ZelMathExpressionList value);
/// A new dictionary of output names and results; empty without a parser. Nothing in it is
/// retained.
ZelDictionary_ZelText_ZelReal ZelMathExpressionList_calculate(ZelMathExpressionList value,
                                                              ZelDictionary_ZelText_ZelReal inputValues);
void ZelMathExpressionList_retain(ZelMathExpressionList value);
void ZelMathExpressionList_release(ZelMathExpressionList value);
