// The generated list makers `zel.list.make.<N>.<T>`: one template, one line per class in use.
// Generated classes carry "{}" as their details and log nothing, so they have no log name.
#include <array>

#include "node/zel.list/zel.list.h"

namespace {

// Port names by position, so item i+1 is named itemNames[i]; the 25 entries match
// ZEL_LIST_MAKE_PARAMETERS_25.
const char *const itemNames[] = {"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12", "13",
                                 "14", "15", "16", "17", "18", "19", "20", "21", "22", "23", "24", "25"};

/// Items 1 to N, each with its event declared, then the list with its event declared.
template <size_t N>
std::array<ZelNodePort, N + 1> makerPorts(const char *itemType, const char *listType)
{
    // Stops compilation for an N the names cannot cover, such as makerPorts<26>.
    static_assert(N <= std::size(itemNames));
    // For N = 2 that is 3 ports: indices 0 and 1 are items, and 2 is the list.
    std::array<ZelNodePort, N + 1> ports;
    // Input order here lines up port i with parameter item(i+1) of the generated nodeEvent.
    for (size_t i = 0; i < N; ++i)
        ports[i] = ZelNodePort ZEL_IN_EVENT_PASSED(itemNames[i], itemType);
    ports[N] = ZelNodePort ZEL_OUT_EVENT_PASSED("list", listType);
    return ports;
}

}  // namespace

// The order inside matters: the port array is defined before the class declaration that points at
// it, and both come before the static bool whose comma expression runs the registration. Static
// initialization within the file follows definition order, so registration sees filled ports. For
// example, ZEL_LIST_MAKE_DEFINE(2, ZelReal) registers "zel.list.make.2.ZelReal" with ports "1",
// "2" and "list". The nodeEvent copies the N items into an array and creates the list from it,
// never writing listEvent.
#define ZEL_LIST_MAKE_DEFINE(N, T)                                                                                   \
    ZEL_MODULE_DETAILS(zel_list_make_##N##_##T, "{}")                                                                \
    static const std::array<ZelNodePort, N + 1> zel_list_make_##N##_##T##__ports = makerPorts<N>(#T, "ZelList_" #T); \
    static const ZelNodeClassDeclaration zel_list_make_##N##_##T##__class = {                                        \
        "zel.list.make." #N "." #T, &zel_list_make_##N##_##T##__moduleDetails, ZelNodeFunction_nodeEvent,            \
        zel_list_make_##N##_##T##__ports.data(), N + 1};                                                             \
    [[maybe_unused]] static const bool zel_list_make_##N##_##T##__registered =                                       \
        (ZelNodeClassDeclaration_register(&zel_list_make_##N##_##T##__class), true);                                 \
    void zel_list_make_##N##_##T##__nodeEvent(ZEL_LIST_MAKE_PARAMETERS_##N(T), ZelList_##T *list, [[maybe_unused]] bool *listEvent)   \
    {                                                                                                                \
        const T items[] = {ZEL_LIST_MAKE_ITEMS_##N};                                                                 \
        *list = ZelListCreateWithValueArray_##T(items, N);                                                           \
    }

// These lines mirror the ZEL_LIST_MAKE_DECLARE lines in zel.list.h, one per N and type.
ZEL_LIST_MAKE_DEFINE(1, ZelText)
ZEL_LIST_MAKE_DEFINE(2, ZelText)
ZEL_LIST_MAKE_DEFINE(3, ZelText)
ZEL_LIST_MAKE_DEFINE(7, ZelText)
ZEL_LIST_MAKE_DEFINE(14, ZelText)
ZEL_LIST_MAKE_DEFINE(15, ZelText)
ZEL_LIST_MAKE_DEFINE(1, ZelReal)
ZEL_LIST_MAKE_DEFINE(2, ZelReal)
ZEL_LIST_MAKE_DEFINE(2, ZelLayer)
ZEL_LIST_MAKE_DEFINE(25, ZelLayer)
