/*
 * Registers the Format Number node, which turns a real value into text by passing it, the number
 * format and the three digit limits unchanged to ZelNumberFormat_format. Only
 * showThousandSeparator changes on the way: it becomes a bool that is true for any nonzero value.
 * The digit limits are not range-checked here, so negative or conflicting limits reach the
 * formatter as given.
 */
#include "node/zel.text/zel.text.h"

ZEL_NODE_MODULE(zel_text_format_number, "node/zel.text/zel.text.format.number",
                "{ \"title\": \"Format Number\", \"keywords\": [ \"string\", \"currency\", \"dollar\", \"euro\", "
                "\"percentage\", \"round\", \"convert\", \"real\", ], \"version\": \"1.1.0\", \"dependencies\": [], "
                "\"node\": { \"exampleCompositions\": [ \"ShowMousePosition.zel\" ], }, }")

ZEL_NODE_CLASS(zel_text_format_number, "zel.text.format.number", ZelNodeFunction_nodeEvent, ZEL_IN("value", "ZelReal"),
               ZEL_IN("format", "ZelNumberFormat"), ZEL_IN("minimumIntegerDigits", "ZelInteger"),
               ZEL_IN("minimumDecimalPlaces", "ZelInteger"), ZEL_IN("decimalPlaces", "ZelInteger"),
               ZEL_IN("showThousandSeparator", "ZelBoolean"), ZEL_OUT("text", "ZelText"))

void zel_text_format_number__nodeEvent(ZelReal value, ZelNumberFormat format, ZelInteger minimumIntegerDigits,
                                       ZelInteger minimumDecimalPlaces, ZelInteger decimalPlaces,
                                       ZelBoolean showThousandSeparator, ZelText *text)
{
    *text = ZelNumberFormat_format(value, format, minimumIntegerDigits, minimumDecimalPlaces, decimalPlaces,
                                   showThousandSeparator != 0);
}
