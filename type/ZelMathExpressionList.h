#pragma once
// ZelMathExpressionList: the texts of one or more math expressions and the parser built
// from them when the value is made (NULL when there are none or they do not parse). A plain
// record copied by value; retain and release act on the list and the parser. Copies share
// one parser, which serialises their calculations itself.
//
// The parser belongs to the expression library (library/ZelMathExpressionParser.h), which
// builds and runs it through the functions it installs here when it is linked in. This
// layer only holds it: without the library every value has no parser.
#include "type/ZelDictionary_ZelText_ZelReal.h"
#include "type/list/ZelList_ZelText.h"

struct json_object;

/// A parser of the expression library: a heap value, opaque here.
typedef struct ZelMathExpressionParserInternal *ZelMathExpressionParser;

typedef struct
{
    ZelList_ZelText expressions;
    ZelMathExpressionParser parser;
} ZelMathExpressionList;

/// What the value asks of the expression library.
struct ZelMathExpressionList_ParserFunctions
{
    /// A new, registered and unretained parser of the expressions; NULL when they do not parse.
    ZelMathExpressionParser (*make)(ZelList_ZelText expressions);
    /// New, unretained lists of the input names and the output names.
    ZelList_ZelText (*getInputVariables)(ZelMathExpressionParser parser);
    ZelList_ZelText (*getOutputVariables)(ZelMathExpressionParser parser);
    /// A new dictionary of output names and results.
    ZelDictionary_ZelText_ZelReal (*calculate)(ZelMathExpressionParser parser,
                                               ZelDictionary_ZelText_ZelReal inputValues);
};

/// Installs the library's functions (the library does so when it is loaded); the table must
/// outlive the process's values.
void ZelMathExpressionList_setParserFunctions(const ZelMathExpressionList_ParserFunctions *functions);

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
