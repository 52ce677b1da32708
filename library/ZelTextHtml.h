#pragma once
// Removing HTML markup from a text.
#include <libxml/xmlerror.h>

#include "type/ZelText.h"

/// The plain text of a text that may hold HTML: markup removed, entities decoded, style and
/// script elements dropped with their content. A text without "&" and "<" comes back as a
/// copy. NULL for NULL and when the text cannot be parsed.
ZelText ZelText_removeHtml(ZelText text);

/// Logs an error that libxml2 reports, from whatever thread reports it.
#if LIBXML_VERSION >= 21200
void ZelXmlError(void *userData, const xmlError *error);
#else
void ZelXmlError(void *userData, xmlErrorPtr error);
#endif
