/*
 * Converts a real input to a 64-bit integer output, rounding halves away from zero and guarding
 * the conversion.
 */
#include <cmath>

#include "node/zel.math/zel.math.h"

ZEL_NODE_MODULE(zel_math_round, "node/zel.math/zel.math.round",
                "{ \"title\" : \"Round\", \"keywords\" : [ \"near\", \"close\", \"approximate\", \"integer\", "
                "\"whole\", \"real\" ], \"version\" : \"2.0.0\", \"node\" : { \"exampleCompositions\" : [ ] } }")

ZEL_NODE_CLASS(zel_math_round, "zel.math.round", ZelNodeFunction_nodeEvent, ZEL_IN("real", "ZelReal"),
               ZEL_OUT("rounded", "ZelInteger"))

void zel_math_round__nodeEvent(ZelReal real, ZelInteger *rounded)
{
    // 2^63 is the first real past the integers; converting anything beyond them is undefined.
    constexpr double limit = 9223372036854775808.0;
    // NaN is tested first because every comparison with it is false. Example: 1e19 gives
    // INT64_MAX, while exactly -2^63 is not below -limit and converts directly.
    if (std::isnan(real))
        *rounded = 0;
    else if (real >= limit)
        *rounded = INT64_MAX;
    else if (real < -limit)
        *rounded = INT64_MIN;
    else
        *rounded = ZelInteger(std::round(real));
}
