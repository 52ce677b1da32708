#pragma once
// Conversion node classes between texts, numbers and raw data.
#include "node/ZelNodeClass.h"
#include "type/ZelData.h"
#include "type/ZelInteger.h"
#include "type/ZelReal.h"
#include "type/ZelText.h"

/// real = the number that begins the text, read as atof reads it (leading blanks skipped,
/// "inf" and "nan" accepted, 0 when no number begins it). A NULL text stores nothing.
ZEL_NODE_FUNCTION void zel_type_text_real__nodeEvent(ZelText text, ZelReal *real);

/// real = the integer as the nearest 64-bit float.
ZEL_NODE_FUNCTION void zel_type_integer_real__nodeEvent(ZelInteger integer, ZelReal *real);

/// text = the bytes up to the first NUL, at most `size` of them; NULL for no bytes or bytes
/// that are not valid UTF-8.
ZEL_NODE_FUNCTION void zel_type_data_text__nodeEvent(ZelData data, ZelText *text);

/// data = the text's bytes without its NUL. A NULL text stores nothing.
ZEL_NODE_FUNCTION void zel_type_text_data__nodeEvent(ZelText text, ZelData *data);
