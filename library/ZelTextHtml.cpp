#include "library/ZelTextHtml.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <cstring>
#include <string>
#include <vector>

#include "floor/ZelModule.h"

ZEL_MODULE(ZelTextHtml, "{\"title\":\"ZelTextHtml\",\"dependencies\":[\"xml2\",\"z\",\"ZelText\"]}")

namespace {

/// libxml2 is set up once, when the program is loaded: every structured error it reports,
/// on this thread or on any thread made later, comes to ZelXmlError.
const bool xmlSetUp = [] {
    xmlInitParser();
    xmlSetStructuredErrorFunc(nullptr, ZelXmlError);
    xmlThrDefSetStructuredErrorFunc(nullptr, ZelXmlError);
    return true;
}();

const int parseOptions = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;

htmlDocPtr parse(ZelText text)
{
    return htmlReadDoc(reinterpret_cast<const xmlChar *>(text), "", "UTF-8", parseOptions);
}

}  // namespace

ZelText ZelText_removeHtml(ZelText text)
{
    if (!text)
        return nullptr;
    if (!strpbrk(text, "&<"))
        return ZelText_make(text);

    htmlDocPtr document = parse(text);
    if (!document)
        document = parse(text);
    if (!document)
        return nullptr;

    xmlXPathContextPtr context = xmlXPathNewContext(document);
    if (!context)
    {
        xmlFreeDoc(document);
        return nullptr;
    }
    xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>("//style|//script"), context);
    if (!result)
    {
        xmlXPathFreeContext(context);
        xmlFreeDoc(document);
        return nullptr;
    }
    if (xmlNodeSetPtr nodes = result->nodesetval)
    {
        // Every node is taken out of the tree before any is freed, so that a node that lies
        // inside another selected node is never reached through freed memory.
        std::vector<xmlNodePtr> removed;
        for (int i = 0; i < nodes->nodeNr; ++i)
        {
            if (nodes->nodeTab[i])
            {
                xmlUnlinkNode(nodes->nodeTab[i]);
                removed.push_back(nodes->nodeTab[i]);
            }
            nodes->nodeTab[i] = nullptr;
        }
        for (xmlNodePtr node : removed)
            xmlFreeNode(node);  // with its children and attributes
    }
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);

    ZelText plain;
    xmlNodePtr root = xmlDocGetRootElement(document);
    if (root)
    {
        xmlChar *content = xmlNodeGetContent(root);
        plain = ZelText_make(reinterpret_cast<const char *>(content));
        xmlFree(content);
    }
    else
        plain = ZelText_make("");
    xmlFreeDoc(document);
    return plain;
}

#if LIBXML_VERSION >= 21200
void ZelXmlError(void * /*userData*/, const xmlError *error)
#else
void ZelXmlError(void * /*userData*/, xmlErrorPtr error)
#endif
{
    if (!error)
        return;
    std::string message = error->message ? error->message : "";
    if (!message.empty() && message.back() == '\n')
        message.pop_back();
    ZelLogHere("Error: %s (line %i)", message.c_str(), error->line);
}
