#pragma once
// The list node classes: counting and picking the items of a text list, and the generated
// list makers `zel.list.make.<N>.<T>`, which build a new list from N inputs.
#include "node/ZelNodeClass.h"
#include "type/ZelInteger.h"
#include "type/list/ZelList_ZelLayer.h"
#include "type/list/ZelList_ZelReal.h"
#include "type/list/ZelList_ZelText.h"

/// itemCount = the number of items; 0 for a NULL list.
ZEL_NODE_FUNCTION void zel_list_count_ZelText__nodeEvent(ZelList_ZelText list, ZelInteger *itemCount);

/// item = the item at the 1-based position `which` (0 and negative numbers give the first,
/// a position past the end the last; an empty or NULL list the NULL text).
ZEL_NODE_FUNCTION void zel_list_get_ZelText__nodeEvent(ZelList_ZelText list, ZelInteger which, ZelText *item);

// A list maker takes item 1, its event, ..., item N, its event, the list's slot and the list's
// event flag. It stores a new list of the N items in input order (NULL items included) and
// reads and writes no event flag.
#define ZEL_LIST_MAKE_PARAMETERS_1(T) T item1, [[maybe_unused]] bool item1Event
#define ZEL_LIST_MAKE_PARAMETERS_2(T) ZEL_LIST_MAKE_PARAMETERS_1(T), T item2, [[maybe_unused]] bool item2Event
#define ZEL_LIST_MAKE_PARAMETERS_3(T) ZEL_LIST_MAKE_PARAMETERS_2(T), T item3, [[maybe_unused]] bool item3Event
#define ZEL_LIST_MAKE_PARAMETERS_4(T) ZEL_LIST_MAKE_PARAMETERS_3(T), T item4, [[maybe_unused]] bool item4Event
#define ZEL_LIST_MAKE_PARAMETERS_5(T) ZEL_LIST_MAKE_PARAMETERS_4(T), T item5, [[maybe_unused]] bool item5Event
#define ZEL_LIST_MAKE_PARAMETERS_6(T) ZEL_LIST_MAKE_PARAMETERS_5(T), T item6, [[maybe_unused]] bool item6Event
#define ZEL_LIST_MAKE_PARAMETERS_7(T) ZEL_LIST_MAKE_PARAMETERS_6(T), T item7, [[maybe_unused]] bool item7Event
#define ZEL_LIST_MAKE_PARAMETERS_8(T) ZEL_LIST_MAKE_PARAMETERS_7(T), T item8, [[maybe_unused]] bool item8Event
#define ZEL_LIST_MAKE_PARAMETERS_9(T) ZEL_LIST_MAKE_PARAMETERS_8(T), T item9, [[maybe_unused]] bool item9Event
#define ZEL_LIST_MAKE_PARAMETERS_10(T) ZEL_LIST_MAKE_PARAMETERS_9(T), T item10, [[maybe_unused]] bool item10Event
#define ZEL_LIST_MAKE_PARAMETERS_11(T) ZEL_LIST_MAKE_PARAMETERS_10(T), T item11, [[maybe_unused]] bool item11Event
#define ZEL_LIST_MAKE_PARAMETERS_12(T) ZEL_LIST_MAKE_PARAMETERS_11(T), T item12, [[maybe_unused]] bool item12Event
#define ZEL_LIST_MAKE_PARAMETERS_13(T) ZEL_LIST_MAKE_PARAMETERS_12(T), T item13, [[maybe_unused]] bool item13Event
#define ZEL_LIST_MAKE_PARAMETERS_14(T) ZEL_LIST_MAKE_PARAMETERS_13(T), T item14, [[maybe_unused]] bool item14Event
#define ZEL_LIST_MAKE_PARAMETERS_15(T) ZEL_LIST_MAKE_PARAMETERS_14(T), T item15, [[maybe_unused]] bool item15Event
#define ZEL_LIST_MAKE_PARAMETERS_16(T) ZEL_LIST_MAKE_PARAMETERS_15(T), T item16, [[maybe_unused]] bool item16Event
#define ZEL_LIST_MAKE_PARAMETERS_17(T) ZEL_LIST_MAKE_PARAMETERS_16(T), T item17, [[maybe_unused]] bool item17Event
#define ZEL_LIST_MAKE_PARAMETERS_18(T) ZEL_LIST_MAKE_PARAMETERS_17(T), T item18, [[maybe_unused]] bool item18Event
#define ZEL_LIST_MAKE_PARAMETERS_19(T) ZEL_LIST_MAKE_PARAMETERS_18(T), T item19, [[maybe_unused]] bool item19Event
#define ZEL_LIST_MAKE_PARAMETERS_20(T) ZEL_LIST_MAKE_PARAMETERS_19(T), T item20, [[maybe_unused]] bool item20Event
#define ZEL_LIST_MAKE_PARAMETERS_21(T) ZEL_LIST_MAKE_PARAMETERS_20(T), T item21, [[maybe_unused]] bool item21Event
#define ZEL_LIST_MAKE_PARAMETERS_22(T) ZEL_LIST_MAKE_PARAMETERS_21(T), T item22, [[maybe_unused]] bool item22Event
#define ZEL_LIST_MAKE_PARAMETERS_23(T) ZEL_LIST_MAKE_PARAMETERS_22(T), T item23, [[maybe_unused]] bool item23Event
#define ZEL_LIST_MAKE_PARAMETERS_24(T) ZEL_LIST_MAKE_PARAMETERS_23(T), T item24, [[maybe_unused]] bool item24Event
#define ZEL_LIST_MAKE_PARAMETERS_25(T) ZEL_LIST_MAKE_PARAMETERS_24(T), T item25, [[maybe_unused]] bool item25Event
#define ZEL_LIST_MAKE_ITEMS_1 item1
#define ZEL_LIST_MAKE_ITEMS_2 ZEL_LIST_MAKE_ITEMS_1, item2
#define ZEL_LIST_MAKE_ITEMS_3 ZEL_LIST_MAKE_ITEMS_2, item3
#define ZEL_LIST_MAKE_ITEMS_4 ZEL_LIST_MAKE_ITEMS_3, item4
#define ZEL_LIST_MAKE_ITEMS_5 ZEL_LIST_MAKE_ITEMS_4, item5
#define ZEL_LIST_MAKE_ITEMS_6 ZEL_LIST_MAKE_ITEMS_5, item6
#define ZEL_LIST_MAKE_ITEMS_7 ZEL_LIST_MAKE_ITEMS_6, item7
#define ZEL_LIST_MAKE_ITEMS_8 ZEL_LIST_MAKE_ITEMS_7, item8
#define ZEL_LIST_MAKE_ITEMS_9 ZEL_LIST_MAKE_ITEMS_8, item9
#define ZEL_LIST_MAKE_ITEMS_10 ZEL_LIST_MAKE_ITEMS_9, item10
#define ZEL_LIST_MAKE_ITEMS_11 ZEL_LIST_MAKE_ITEMS_10, item11
#define ZEL_LIST_MAKE_ITEMS_12 ZEL_LIST_MAKE_ITEMS_11, item12
#define ZEL_LIST_MAKE_ITEMS_13 ZEL_LIST_MAKE_ITEMS_12, item13
#define ZEL_LIST_MAKE_ITEMS_14 ZEL_LIST_MAKE_ITEMS_13, item14
#define ZEL_LIST_MAKE_ITEMS_15 ZEL_LIST_MAKE_ITEMS_14, item15
#define ZEL_LIST_MAKE_ITEMS_16 ZEL_LIST_MAKE_ITEMS_15, item16
#define ZEL_LIST_MAKE_ITEMS_17 ZEL_LIST_MAKE_ITEMS_16, item17
#define ZEL_LIST_MAKE_ITEMS_18 ZEL_LIST_MAKE_ITEMS_17, item18
#define ZEL_LIST_MAKE_ITEMS_19 ZEL_LIST_MAKE_ITEMS_18, item19
#define ZEL_LIST_MAKE_ITEMS_20 ZEL_LIST_MAKE_ITEMS_19, item20
#define ZEL_LIST_MAKE_ITEMS_21 ZEL_LIST_MAKE_ITEMS_20, item21
#define ZEL_LIST_MAKE_ITEMS_22 ZEL_LIST_MAKE_ITEMS_21, item22
#define ZEL_LIST_MAKE_ITEMS_23 ZEL_LIST_MAKE_ITEMS_22, item23
#define ZEL_LIST_MAKE_ITEMS_24 ZEL_LIST_MAKE_ITEMS_23, item24
#define ZEL_LIST_MAKE_ITEMS_25 ZEL_LIST_MAKE_ITEMS_24, item25

#define ZEL_LIST_MAKE_DECLARE(N, T)                                                                                 \
    ZEL_NODE_FUNCTION void zel_list_make_##N##_##T##__nodeEvent(ZEL_LIST_MAKE_PARAMETERS_##N(T), ZelList_##T *list, \
                                                                bool *listEvent);

ZEL_LIST_MAKE_DECLARE(1, ZelText)
ZEL_LIST_MAKE_DECLARE(2, ZelText)
ZEL_LIST_MAKE_DECLARE(3, ZelText)
ZEL_LIST_MAKE_DECLARE(7, ZelText)
ZEL_LIST_MAKE_DECLARE(14, ZelText)
ZEL_LIST_MAKE_DECLARE(15, ZelText)
ZEL_LIST_MAKE_DECLARE(1, ZelReal)
ZEL_LIST_MAKE_DECLARE(2, ZelReal)
ZEL_LIST_MAKE_DECLARE(2, ZelLayer)
ZEL_LIST_MAKE_DECLARE(25, ZelLayer)
