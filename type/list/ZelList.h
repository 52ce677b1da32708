/*
 * Declares list types and their C-style functions through macros; nothing is defined here.
 * ZEL_LIST_TYPE alone gives a header the list type for an element without any functions, as the
 * wrap-mode header uses it. ZEL_LIST_DECLARE adds the operations every instance has, and
 * ZEL_LIST_DECLARE_ORDERED adds sorting, comparison and duplicate removal for ordered elements.
 * Each list value is a pointer to a record keyed by its own tag type, so lists of different
 * element types are distinct pointer types that cannot be passed for one another.
 */
#pragma once
// The generic list: one list type per element type, all from one template
// (type/list/ZelListTemplate.h). This header declares the list types and the named
// functions of each instance; each instance's header uses the macros below.
#include <cstdint>
#include <functional>

// Forward-declared so that headers using these macros can name JSON values without including the
// JSON library.
struct json_object;

// Left incomplete here: callers hold and pass only the pointer, and the record's contents, a
// vector of the trait's elements, are defined in the template header. Only the code that defines
// an instance needs to see them. Because every list type is a pointer, a null list is a valid
// argument, and the implementations check for it.
template <class Tag>
struct ZelListRecord;

/// Declares the list type `ZelList_<T>` (a pointer to the instance's record).
#define ZEL_LIST_TYPE(T)   \
    struct ZelListTag_##T; \
    typedef ZelListRecord<ZelListTag_##T> *ZelList_##T;

/// Declares the operations that every instance has.
#define ZEL_LIST_DECLARE(T)                                                                        \
    ZEL_LIST_TYPE(T)                                                                               \
    ZelList_##T ZelList_##T##_makeFromJson(struct json_object *js);                                \
    ZelList_##T ZelListCreate_##T(void);                                                           \
    void ZelListAppendValue_##T(ZelList_##T list, T value);                                        \
    struct json_object *ZelList_##T##_getJson(ZelList_##T list);                                   \
    uint64_t ZelListGetCount_##T(ZelList_##T list);                                                \
    T ZelListGetValue_##T(ZelList_##T list, uint64_t index);                                       \
    char *ZelList_##T##_getSummary(ZelList_##T list);                                              \
    void ZelListDestroy_##T(void *list);                                                           \
    ZelList_##T ZelListCreateWithCount_##T(uint64_t count, T value);                               \
    ZelList_##T ZelListCreateWithValueArray_##T(const T *values, uint64_t count);                  \
    ZelList_##T ZelListCopy_##T(ZelList_##T list);                                                 \
    T *ZelListGetData_##T(ZelList_##T list);                                                       \
    void ZelListForeach_##T(ZelList_##T list, const std::function<bool(T)> &block);               \
    void ZelListSetValue_##T(ZelList_##T list, T value, uint64_t index, bool expandListIfNeeded); \
    void ZelListInsertValue_##T(ZelList_##T list, T value, uint64_t index);                        \
    void ZelListPrependValue_##T(ZelList_##T list, T value);                                       \
    void ZelListExchangeValues_##T(ZelList_##T list, uint64_t indexA, uint64_t indexB);            \
    void ZelListShuffle_##T(ZelList_##T list, double chaos);                                       \
    void ZelListReverse_##T(ZelList_##T list);                                                     \
    ZelList_##T ZelListSubset_##T(ZelList_##T list, int64_t startIndex, int64_t itemCount);        \
    void ZelListRemoveFirstValue_##T(ZelList_##T list);                                            \
    void ZelListRemoveLastValue_##T(ZelList_##T list);                                             \
    void ZelListRemoveAll_##T(ZelList_##T list);                                                   \
    void ZelListRemoveValue_##T(ZelList_##T list, uint64_t index);                                 \
    void ZelList_##T##_retain(ZelList_##T list);                                                   \
    void ZelList_##T##_release(ZelList_##T list);                                                  \
    char *ZelList_##T##_getString(ZelList_##T list);

/// Declares the operations that only instances over ordered elements have.
#define ZEL_LIST_DECLARE_ORDERED(T)                        \
    void ZelListSort_##T(ZelList_##T list);                \
    bool ZelList_##T##_areEqual(ZelList_##T a, ZelList_##T b); \
    bool ZelList_##T##_isLessThan(ZelList_##T a, ZelList_##T b); \
    ZelList_##T ZelListRemoveDuplicates_##T(ZelList_##T list);
