/*
 * Registers the Calculate node and, on each event, evaluates the first output of the parsed
 * expression list against the given name-to-real values. ZelMathExpressionParser_calculateFirst
 * fills a local double and reports whether it succeeded. When it fails, the node outputs 0, so a
 * list with no outputs, or one that did not parse, yields 0.
 */
#include "library/ZelMathExpressionParser.h"
#include "node/zel.math/zel.math.h"

// Module metadata: the keywords make the node findable by operator names and symbols such as ^, %,
// && and atan2, and one example composition is listed.
ZEL_NODE_MODULE(zel_math_calculate, "node/zel.math/zel.math.calculate",
                "{ \"title\" : \"Calculate\", \"keywords\" : [ \"maths\", \"mathematics\", \"add\", \"sum\", \"+\", "
                "\"subtract\", \"minus\", \"difference\", \"-\", \"multiply\", \"product\", \"*\", \"\u2022\", "
                "\"\u00d7\", \"x\", \"divide\", \"quotient\", \"/\", \"power\", \"^\", \"modulus\", \"%\", \"if\", "
                "\"condition\", \"and\", \"&&\", \"or\", \"==\", \"less\", \"<\", \"<=\", \"greater\", \">\", \">=\", "
                "\"equal\", \"==\", \"compare\", \"sin\", \"cos\", \"tan\", \"asin\", \"acos\", \"atan\", \"atan2\", "
                "\"sinh\", \"cosh\", \"tanh\", \"asinh\", \"acosh\", \"atanh\", \"log2\", \"log10\", \"log\", \"ln\", "
                "\"exp\", \"sqrt\", \"sign\", \"rint\", \"abs\", \"min\", \"max\", \"sum\", \"avg\", \"pi\", "
                "\"expression\", \"equation\", \"formula\", \"logic\", \"trigonometry\" ], \"version\" : \"1.0.0\", "
                "\"node\" : { \"exampleCompositions\" : [ \"GraphFunctions.zel\" ] } }")

ZEL_NODE_CLASS(zel_math_calculate, "zel.math.calculate", ZelNodeFunction_nodeEvent,
               ZEL_IN("expression", "ZelMathExpressionList"), ZEL_IN("values", "ZelDictionary_ZelText_ZelReal"),
               ZEL_OUT("result", "ZelReal"))

void zel_math_calculate__nodeEvent(ZelMathExpressionList expression, ZelDictionary_ZelText_ZelReal values,
                                   ZelReal *result)
{
    // The first output's value, without the dictionary of every output that the list's
    // calculation would make and drop again on each event.
    double first = 0;
    *result = ZelMathExpressionParser_calculateFirst(expression.parser, values, &first) ? first : 0;
}
