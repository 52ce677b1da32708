/*
 * Keeps one process-wide table of node class declarations, keyed by class name, which classes fill
 * at load and the engine reads. It also gives helpers that work on one declaration: the exported
 * symbol prefix of a class name, port lookup by name, and the event rule that decides whether the
 * outputs carry an event after a call. It also reads module-details JSON after dropping trailing
 * commas, so lenient texts still parse under a strict tokener. Every table access takes the same
 * mutex, and the table stores the declaration pointers as given.
 */
#include "node/ZelNodeClass.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// The std::less<> comparator lets find search with a string_view without building a std::string.
struct Registry
{
    std::mutex mutex;
    // Because the map is ordered by name, getAll returns classes sorted by name, and registering a
    // name a second time replaces the earlier declaration.
    std::map<std::string, const ZelNodeClassDeclaration *, std::less<>> classes;
};

/// Made on first use: classes register from their modules' load-time initialisers, in
/// whatever order the linker placed them.
Registry &registry()
{
    // The table is allocated once and never deleted, so it is never destroyed at exit and stays
    // usable by code that runs during static destruction.
    static Registry *instance = new Registry;
    return *instance;
}

/// The text without commas that stand (white space aside) right before "]" or "}", outside
/// strings.
std::string withoutTrailingCommas(const char *text)
{
    std::string out;
    out.reserve(strlen(text));
    bool inString = false;
    for (const char *p = text; *p; ++p)
    {
        char c = *p;
        if (inString)
        {
            out += c;
            // A backslash copies the next character too, so an escaped quote such as \" inside a
            // string does not end the string.
            if (c == '\\' && p[1])
                out += *++p;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == ',')
        {
            const char *next = p + 1;
            while (*next && isspace(static_cast<unsigned char>(*next)))
                ++next;
            // Only the comma is dropped and the white space after it is kept, so `[1, 2, ]`
            // becomes `[1, 2 ]`, while a comma inside a string is kept.
            if (*next == ']' || *next == '}')
                continue;
        }
        out += c;
    }
    return out;
}

}  // namespace

void ZelNodeClassDeclaration_register(const ZelNodeClassDeclaration *nodeClass)
{
    // A null declaration or one without a name is ignored rather than stored.
    if (!nodeClass || !nodeClass->name)
        return;
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.classes[nodeClass->name] = nodeClass;
}

const ZelNodeClassDeclaration *ZelNodeClassDeclaration_find(const char *className)
{
    if (!className)
        return nullptr;
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto found = r.classes.find(std::string_view(className));
    return found == r.classes.end() ? nullptr : found->second;
}

std::vector<const ZelNodeClassDeclaration *> ZelNodeClassDeclaration_getAll(void)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::vector<const ZelNodeClassDeclaration *> all;
    all.reserve(r.classes.size());
    for (const auto &entry : r.classes)
        all.push_back(entry.second);
    return all;
}

std::string ZelNodeClassDeclaration_getSymbol(const char *className)
{
    // A null name gives an empty symbol.
    std::string symbol = className ? className : "";
    std::replace(symbol.begin(), symbol.end(), '.', '_');
    return symbol;
}

const ZelNodePort *ZelNodeClassDeclaration_findPort(const ZelNodeClassDeclaration *nodeClass, const char *portName)
{
    if (!nodeClass || !portName)
        return nullptr;
    // The scan is linear, and the first port with an equal name wins.
    for (size_t i = 0; i < nodeClass->portCount; ++i)
        if (strcmp(nodeClass->ports[i].name, portName) == 0)
            return &nodeClass->ports[i];
    return nullptr;
}

bool ZelNodeClassDeclaration_outputCarriesEvent(const ZelNodeClassDeclaration *nodeClass, bool refreshEvent,
                                                const bool *inputEvents, bool classFlag)
{
    bool passes = refreshEvent;  // P: refresh or a non-blocking input received the event
    bool door = false;           // D: a door received it
    for (size_t i = 0; nodeClass && inputEvents && i < nodeClass->portCount; ++i)
    {
        const ZelNodePort &port = nodeClass->ports[i];
        // Output entries of inputEvents are skipped, so the caller need not fill them.
        if (port.kind != ZelNodePortKind::InputData && port.kind != ZelNodePortKind::InputEvent)
            continue;
        if (!inputEvents[i])
            continue;
        if (port.eventBlocking == ZelNodeEventBlocking::NonBlocking)
            passes = true;
        else if (port.eventBlocking == ZelNodeEventBlocking::Door)
            door = true;
    }
    // With refresh off, a door that got the event and no non-blocking input that did, passes is
    // false and door is true, so the class flag decides. With nothing received, both are false and
    // the result is false, and a wall alone sets neither.
    if (passes || !door)
        return passes;
    return classFlag;
}

json_object *ZelModuleDetails_parse(const char *text)
{
    if (!text)
        return nullptr;
    std::string cleaned = withoutTrailingCommas(text);
    json_tokener *tokener = json_tokener_new();
    if (!tokener)
        return nullptr;
    // Strict mode would reject trailing commas, which is why the text was cleaned first.
    json_tokener_set_flags(tokener, JSON_TOKENER_STRICT);
    json_object *js = json_tokener_parse_ex(tokener, cleaned.c_str(), int(cleaned.size()));
    bool complete = json_tokener_get_error(tokener) == json_tokener_success;
    // Nothing but white space may follow the object.
    for (size_t i = json_tokener_get_parse_end(tokener); complete && i < cleaned.size(); ++i)
        complete = isspace(static_cast<unsigned char>(cleaned[i]));
    json_tokener_free(tokener);
    // A top-level array or number is rejected as well, and json_object_put does nothing on a null
    // js.
    if (!complete || !json_object_is_type(js, json_type_object))
    {
        json_object_put(js);
        return nullptr;
    }
    return js;
}
