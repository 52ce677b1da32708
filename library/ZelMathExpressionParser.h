#pragma once
// The math-expression parser: one or several expressions in muParser's language (plus the
// standard library below), each optionally assigning its value to a named output with one
// "=". A parser knows its input variables (every name read and not assigned) and its output
// variables (one per expression) and evaluates the expressions for a dictionary of inputs.
//
// A parser is a heap value (retain and release it). Calculations on one parser are
// serialised by the parser itself, so copies of a value that share it may calculate on any
// threads.
//
// The library installs itself as the parser of math-expression values
// (type/ZelMathExpressionList.h) when it is loaded.
#include "type/ZelDictionary_ZelText_ZelReal.h"
#include "type/ZelMathExpressionList.h"
#include "type/list/ZelList_ZelInteger.h"
#include "type/list/ZelList_ZelReal.h"
#include "type/list/ZelList_ZelText.h"

namespace mu {
class ParserBase;
}
typedef struct ZelMathExpressionErrorInternal *ZelMathExpressionError;

/// A new registered, unretained parser of one expression; NULL with `*error` set to a new
/// error (without expression indices) when it does not parse. `*error` must be NULL.
ZelMathExpressionParser ZelMathExpressionParser_makeFromSingleExpression(const char *expression, ZelMathExpressionError *error);
/// A new registered, unretained parser of a list of expressions; NULL with `*error` set to a
/// new error naming the 1-based indices of the expressions involved.
ZelMathExpressionParser ZelMathExpressionParser_makeFromMultipleExpressions(ZelList_ZelText expressions,
                                                                            ZelMathExpressionError *error);
/// New, unretained lists of new texts: the input names in byte order, the output names in
/// expression order.
ZelList_ZelText ZelMathExpressionParser_getInputVariables(ZelMathExpressionParser parser);
ZelList_ZelText ZelMathExpressionParser_getOutputVariables(ZelMathExpressionParser parser);
/// Evaluates with every variable at 0 except those the dictionary names. A new dictionary
/// from each output name to its result; nothing in it is retained.
ZelDictionary_ZelText_ZelReal ZelMathExpressionParser_calculate(ZelMathExpressionParser parser,
                                                                ZelDictionary_ZelText_ZelReal inputValues);
/// The value of the first output alone, as ZelMathExpressionParser_calculate gives it first,
/// without making a dictionary: for callers that evaluate on every event. False (and nothing
/// stored) for a NULL parser or when the evaluation gives no result.
bool ZelMathExpressionParser_calculateFirst(ZelMathExpressionParser parser, ZelDictionary_ZelText_ZelReal inputValues,
                                            double *result);
/// Evaluates once per list element, with "x" and "X" set to the element and "i" and "I" to
/// its 1-based position; the first result of each. NULL for a NULL parser or list.
ZelList_ZelReal ZelMathExpressionParser_calculateList(ZelMathExpressionParser parser, ZelList_ZelReal list,
                                                      ZelDictionary_ZelText_ZelReal constants);
/// The parser's destructor (called by the heap).
void ZelMathExpressionParser_free(void *parser);

const char *ZelMathExpressionError_getMessage(ZelMathExpressionError error);
/// A new, unretained list of the error's expression indices, ascending.
ZelList_ZelInteger ZelMathExpressionError_getExpressionIndices(ZelMathExpressionError error);
void ZelMathExpressionError_free(ZelMathExpressionError error);

/// Links the library's installation into every program that links the library (the build
/// asks the linker for this symbol); it does nothing when called.
extern "C" void ZelMathExpressionParser_installForValues(void);

/// Installs the constants, the "%" operator and the functions that expressions may use
/// beyond muParser's own: degree-based trigonometry, rounding, shader-style interpolation,
/// random numbers and gradient noise.
void ZelMathExpressionParser_defineStandardLibrary(mu::ParserBase &parser);
