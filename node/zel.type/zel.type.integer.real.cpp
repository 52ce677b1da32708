/*
 * Registers the Convert Integer to Real Number node, which stores the integer cast to ZelReal.
 * Magnitudes past 2^53 can round, so 2^53 + 1 arrives as 2^53.
 */
#include "node/zel.type/zel.type.h"

ZEL_NODE_MODULE(zel_type_integer_real, "node/zel.type/zel.type.integer.real",
                "{ \"title\" : \"Convert Integer to Real Number\", \"keywords\" : [ ], \"version\" : \"1.0.0\" }")

ZEL_NODE_CLASS(zel_type_integer_real, "zel.type.integer.real", ZelNodeFunction_nodeEvent,
               ZEL_IN("integer", "ZelInteger"), ZEL_OUT("real", "ZelReal"))

void zel_type_integer_real__nodeEvent(ZelInteger integer, ZelReal *real)
{
    *real = ZelReal(integer);
}
