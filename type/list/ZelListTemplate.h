/*
 * Implements each list operation once, as a static member of ZelListImpl, over a record that wraps
 * a std::vector of the trait's Element; the DEFINE macros turn each member into a named C-style
 * function. A list comes from make, which takes a record, possibly a spare kept on this thread,
 * and registers it with its destroy function. destroy releases the items and either keeps the
 * record as a spare or deletes it. Every growth runs through tryToGrow, so a failed allocation is
 * logged and the list is left as it was. Public indices are 1-based: get, set, insert, exchange
 * and subset clamp them to the ends, while removeValue ignores out-of-range ones.
 */
#pragma once
// The one list template. An instance's .cpp specialises ZelListTraits for its tag, declares
// its module (ZEL_MODULE) and then emits its named functions with ZEL_LIST_DEFINE (and
// ZEL_LIST_DEFINE_ORDERED for ordered elements).
//
// A trait gives:
//   using Element;                        the in-memory form
//   static constexpr bool counted;        elements held by reference
//   static Element makeFromJson(json_object *);   absent JSON gives the default
//   static json_object *getJson(Element);
//   static char *getSummary(Element);     the item text in a list summary (caller frees)
//   static void retain(Element); static void release(Element);      (counted only)
//   static bool areEqual(Element, Element); static bool isLessThan(Element, Element); (ordered only)
// and optionally `static Element defaultValue()` when the default is not makeFromJson(NULL),
// `static Element fillerValue()` when the slots that SetValue's growth adds must hold
// something other than the zero element (the filler holds no reference), and, for ordered
// elements whose comparison has work to do on each element first, a `SortKey` type with
// `static std::vector<SortKey> makeSortKeys(const Element *, size_t)` and
// `static bool isKeyLessThan(const SortKey &, const SortKey &)` ordering the keys as
// isLessThan orders their elements: a sort then does that work once per element. Such elements may
// also have a plain order for the common case: `static bool areAllPlain(const Element *, size_t)`
// and `static bool isPlainLessThan(const Element &, const Element &)`, ordering plain elements as
// isLessThan does; when every element is plain, the sort compares them directly, with no keys.
#include <json-c/json.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "floor/ZelModule.h"
#include "type/ZelInteger.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList.h"
#include "type/list/ZelListSort.h"

// Only declared: each instance must specialise it for its tag, or any use of Element fails to
// compile.
template <class Tag>
struct ZelListTraits;

template <class Tag>
struct ZelListRecord
{
    // For counted elements, each slot holds one reference. append, set and insert take it, and
    // removeAt, removeLast and set's replacement drop it. exchange, reverse, shuffle and sort only
    // move elements around, so the counts stay balanced.
    std::vector<typename ZelListTraits<Tag>::Element> items;
};

namespace ZelListDetail {

// True when the trait has a defaultValue callable with no arguments.
template <class Tr>
concept HasDefaultValue = requires { Tr::defaultValue(); };

template <class Tr>
concept HasFillerValue = requires { Tr::fillerValue(); };

// Checks only for the SortKey type; sort then also requires makeSortKeys and isKeyLessThan.
template <class Tr>
concept HasSortKeys = requires { typename Tr::SortKey; };

// Both functions must exist for the plain path to be taken.
template <class Tr>
concept HasPlainOrder = requires(const typename Tr::Element *items, size_t count) {
    Tr::areAllPlain(items, count);
    Tr::isPlainLessThan(*items, *items);
};

}  // namespace ZelListDetail

template <class Tag>
struct ZelListImpl
{
    using Tr = ZelListTraits<Tag>;
    using E = typename Tr::Element;
    using Record = ZelListRecord<Tag>;
    using List = Record *;

    // Returned by get for a null or empty list. Without a trait override, it is what the trait's
    // makeFromJson makes of NULL.
    static E defaultValue()
    {
        if constexpr (ZelListDetail::HasDefaultValue<Tr>)
            return Tr::defaultValue();
        else
            return Tr::makeFromJson(nullptr);
    }
    // Used only by set's growth to fill the gap slots. E{} value-initialises, giving 0, a null
    // pointer or a record of zeros.
    static E fillerValue()
    {
        if constexpr (ZelListDetail::HasFillerValue<Tr>)
            return Tr::fillerValue();
        else
            return E{};
    }
    // For uncounted elements this compiles to nothing, as does release below.
    static void retain(E e)
    {
        if constexpr (Tr::counted)
            Tr::retain(e);
    }
    static void release(E e)
    {
        if constexpr (Tr::counted)
            Tr::release(e);
    }

    /// Records of lists destroyed on this thread, kept with their item storage for the next
    /// lists made here: a list made and dropped on every event costs no allocation. Plain data,
    /// so that it can be read at any point of the thread's end; `spareKeeper` empties it then.
    struct Spares
    {
        // At most four records are kept per thread and element type; further destroyed records are
        // deleted.
        static constexpr int capacity = 4;
        // A record whose vector has grown past this capacity is deleted rather than kept, so a
        // spare never pins a large buffer.
        static constexpr size_t largestKept = 64;  // items a kept record may have room for
        Record *records[capacity];
        // Records are pushed and popped at records[count - 1], last in, first out.
        int count;
        bool closed;  // the thread is ending: nothing more is kept
    };
    struct SpareKeeper
    {
        bool armed = false;
        // Runs when the thread ends, but only if the keeper was constructed, which happens when
        // deleteRecord first touches armed.
        ~SpareKeeper()
        {
            while (spares.count > 0)
                delete spares.records[--spares.count];
            // Set after emptying, so that lists destroyed by later thread-exit destructors are
            // deleted directly instead of being stranded in the spares.
            spares.closed = true;
        }
    };
    // A thread_local aggregate with no initialiser is zero-initialised, so count is 0 and closed
    // is false without any constructor having run.
    static inline thread_local Spares spares;
    static inline thread_local SpareKeeper spareKeeper;
#if defined(__SANITIZE_ADDRESS__)
    // Under the address sanitizer every record is really deleted, so misuse after destroy is
    // reported.
    static constexpr bool keepsSpares = false;  // the address sanitizer sees each record's end
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    static constexpr bool keepsSpares = false;
#else
    static constexpr bool keepsSpares = true;
#endif
#else
    static constexpr bool keepsSpares = true;
#endif

    // A reused record comes back with an empty vector that keeps its old capacity, up to
    // largestKept items.
    static Record *newRecord()
    {
        if (keepsSpares && spares.count > 0)
            return spares.records[--spares.count];
        return new Record;
    }

    // Callers must empty the record first, as destroy does through removeAll; otherwise a kept
    // spare would still hold its items and their references.
    static void deleteRecord(Record *record)
    {
        if (keepsSpares && !spares.closed && spares.count < Spares::capacity &&
            record->items.capacity() <= Spares::largestKept)
        {
            spareKeeper.armed = true;  // made on first use: it empties the spares when the thread ends
            spares.records[spares.count++] = record;
            return;
        }
        delete record;
    }

    // Hands the record, the destroy function, the call site and the label to ZelRegisterF. destroy
    // is the per-instance function that frees this record.
    static List make(const char *label, const char *file, unsigned line, const char *func, void (*destroy)(void *))
    {
        List list = newRecord();
        ZelRegisterF(list, destroy, file, line, func, label);
        return list;
    }

    /// Runs `growth`, which adds to the list; when the memory for it can't be had, logs and
    /// answers false with the list as it was (the standard containers change nothing then).
    template <class Growth>
    static bool tryToGrow(uint64_t wanted, Growth growth)
    {
        try
        {
            growth();
            return true;
        }
        catch (const std::exception &)
        {
            ZelLog(logName, __FILE__, __LINE__, __func__, "Error: can't grow the list to %llu items.",
                   (unsigned long long)wanted);
            return false;
        }
    }

    static void append(List list, E value)
    {
        if (!list)
            return;
        // The reference is taken only after push_back succeeds, so a failed append holds no extra
        // reference.
        if (tryToGrow(list->items.size() + 1, [&] { list->items.push_back(value); }))
            retain(value);
    }

    // A null list counts as empty.
    static uint64_t count(List list) { return list ? list->items.size() : 0; }

    // Index 0 reads the first item and an index past the end reads the last. For example, with
    // items [a, b, c], index 0 gives a, 2 gives b and 9 gives c. The element is returned without
    // taking a reference.
    static E get(List list, uint64_t index)
    {
        if (!list || list->items.empty())
            return defaultValue();
        if (index == 0)
            return list->items.front();
        if (index > list->items.size())
            return list->items.back();
        return list->items[index - 1];
    }

    static json_object *getJson(List list)
    {
        if (!list)
            return nullptr;
        // The array is preallocated to the item count; the size is narrowed to int for this call.
        json_object *array = json_object_new_array_ext(int(list->items.size()));
        for (const E &e : list->items)
            json_object_array_add(array, Tr::getJson(e));  // NULL becomes JSON null
        return array;
    }

    // Precondition: js is a JSON array and list is non-null; makeFromJson checks the type before
    // calling.
    static void fromJson(List list, json_object *js)
    {
        size_t n = json_object_array_length(js);
        // Reserving once up front means an oversized array fails as a whole, before any element is
        // made from it.
        if (!tryToGrow(n, [&] { list->items.reserve(n); }))
            return;
        for (size_t i = 0; i < n; ++i)
            append(list, Tr::makeFromJson(json_object_array_get_idx(js, i)));
    }

    // Builds an HTML list of at most 20 items and stops once the collected item text exceeds 400
    // characters. The check comes before each item, so the item that crosses the limit is still
    // shown. For example, with 5 items of 150 characters each, three are shown (used reaches 450)
    // and then an ellipsis. The caller frees the result with free.
    static char *summary(List list)
    {
        uint64_t n = count(list);
        if (n == 0)
            return strdup("Empty list");
        std::string s = "List containing " + std::to_string(n) + " item" + (n == 1 ? "" : "s") + ": <ul>";
        uint64_t k = 1;
        size_t used = 0;
        while (k <= n && k <= 20 && used <= 400)
        {
            char *item = Tr::getSummary(list->items[k - 1]);
            std::string text = item ? item : "";
            free(item);
            // An empty string also gives npos, so both empty and all-space items render as a
            // non-breaking space.
            if (text.find_first_not_of(' ') == std::string::npos)
                s += "\n<li>&nbsp;</li>";
            else
                s += "\n<li>" + text + "</li>";
            used += text.size();
            ++k;
        }
        // k <= n means some items were left out.
        if (k <= n)
            s += "\n<li>\u2026</li>";
        s += "</ul>";
        return strdup(s.c_str());
    }

    static void destroy(void *p)
    {
        List list = static_cast<List>(p);
        // Releases every item and empties the vector, which deleteRecord needs before it may keep
        // the record.
        removeAll(list);
        deleteRecord(list);
    }

    // Precondition: list is non-null, as it is when called straight after make. Each append
    // retains the value, so a counted element ends up with n new references; n = 0 leaves the list
    // empty.
    static void fill(List list, uint64_t n, E value)
    {
        if (!tryToGrow(n, [&] { list->items.reserve(n); }))  // beyond max_size() too
            return;
        for (uint64_t i = 0; i < n; ++i)
            append(list, value);
    }

    static void fillFromArray(List list, const E *values, uint64_t n)
    {
        // A null array leaves the new list empty. ZelListCopy may pass null when the source list
        // is empty, and gets an empty copy.
        if (!values)
            return;
        if (!tryToGrow(n, [&] { list->items.reserve(n); }))  // beyond max_size() too
            return;
        for (uint64_t i = 0; i < n; ++i)
            append(list, values[i]);
    }

    // Returns null rather than the address of an empty vector's storage. Any later growth of the
    // list can move the items and invalidate the pointer.
    static E *data(List list) { return list && !list->items.empty() ? list->items.data() : nullptr; }

    // The block returns false to stop early. Each element is passed by value, and the size is
    // re-read on every pass.
    static void foreach(List list, const std::function<bool(E)> &block)
    {
        if (!list || !block)
            return;
        for (size_t i = 0; i < list->items.size(); ++i)
            if (!block(list->items[i]))
                break;
    }

    // Index 0 is treated as 1. Without grow, an index past the end overwrites the last item, and
    // an empty list is left alone. With grow, the list is extended with filler values up to the
    // index. For example, with 2 items and index 5: p = 4, so the list is resized to 5, slots 3
    // and 4 get the filler, and the value goes in slot 5. Without grow, p is clamped to 1 and the
    // second item is replaced.
    static void set(List list, E value, uint64_t index, bool grow)
    {
        if (!list)
            return;
        auto &items = list->items;
        if (!grow && items.empty())
            return;
        uint64_t p = index == 0 ? 0 : index - 1;
        if (grow && p >= items.size())
        {
            // Keeping p below the int64 maximum also ensures that p + 1 in the resize cannot wrap
            // around.
            if (p >= items.max_size() || p >= uint64_t(std::numeric_limits<int64_t>::max()))
            {
                ZelLog(logName, __FILE__, __LINE__, __func__, "Error: can't grow the list to %llu items.", (unsigned long long)index);
                return;
            }
            // The filler is by default zero: 0, NULL or a record of zeros.
            if (!tryToGrow(index, [&] { items.resize(p + 1, fillerValue()); }))
                return;
            // Only the new value is retained; the filler slots hold no references.
            retain(value);
            items[p] = value;
            return;
        }
        if (p >= items.size())
            p = items.size() - 1;
        // Retaining before releasing keeps an element alive when it is set over itself.
        retain(value);
        E old = items[p];
        items[p] = value;
        release(old);
    }

    // Index 0 or 1 puts the value first, and an index past the end appends it; otherwise the value
    // is inserted so that it becomes item index. For example, inserting x at 3 into [a, b, c]
    // gives [a, b, x, c], and at 4 or 5 gives [a, b, c, x].
    static void insert(List list, E value, uint64_t index)
    {
        if (!list)
            return;
        auto &items = list->items;
        bool grown = tryToGrow(items.size() + 1, [&] {
            if (index <= 1)
                items.insert(items.begin(), value);
            else if (index > items.size())
                items.push_back(value);
            else
                items.insert(items.begin() + (index - 1), value);
        });
        if (grown)
            retain(value);
    }

    static void exchange(List list, uint64_t a, uint64_t b)
    {
        if (!list || list->items.empty())
            return;
        uint64_t n = list->items.size();
        // Both indices are clamped into 1..n, so exchanging an item with itself leaves the list
        // unchanged.
        a = std::clamp<uint64_t>(a, 1, n);
        b = std::clamp<uint64_t>(b, 1, n);
        std::swap(list->items[a - 1], list->items[b - 1]);
    }

    // chaos is the fraction of positions, counted from the front, that get a swap with a random
    // later-or-same position. For example, with n = 10 and chaos 0.35, i runs from 0 to 3, giving
    // 4 swaps; chaos 1 gives a swap at every position, and 0 leaves the list unchanged.
    static void shuffle(List list, double chaos)
    {
        if (!list || list->items.empty())
            return;
        if (!(chaos > 0))  // also NaN
            chaos = 0;
        if (chaos > 1)
            chaos = 1;
        auto &items = list->items;
        int64_t n = int64_t(items.size());
        for (int64_t i = 0; double(i) < double(n) * chaos; ++i)
        {
            int64_t j = ZelInteger_random(i, n - 1);
            std::swap(items[size_t(i)], items[size_t(j)]);
        }
    }

    static void reverse(List list)
    {
        if (list)
            std::reverse(list->items.begin(), list->items.end());
    }

    // start is 1-based and itemCount is the number of items; last is the 0-based end, computed as
    // start + itemCount - 2 from the raw start. For example, with 10 items, start 2 and count 3
    // give items 2 to 4. Start 0 with count 3 gives last = 1, so only the first two items are
    // returned. An empty range, including a negative count, returns null rather than an empty
    // list.
    static List subset(List list, int64_t start, int64_t itemCount, void (*destroy)(void *))
    {
        if (!list || list->items.empty())
            return nullptr;
        int64_t n = int64_t(list->items.size());
        int64_t last;
        if (__builtin_add_overflow(start, itemCount, &last) || __builtin_sub_overflow(last, 2, &last))
        {
            ZelLog(logName, __FILE__, __LINE__, __func__, "Error: the subset from %lld of %lld items lies outside the list.", (long long)start,
                       (long long)itemCount);
            return nullptr;
        }
        // start - 1 would overflow for the minimum value, so that case is mapped directly to 0.
        int64_t first = start == std::numeric_limits<int64_t>::min() ? 0 : std::max<int64_t>(start - 1, 0);
        last = std::min(last, n - 1);
        if (first > last)
            return nullptr;
        List result = make("newList", __FILE__, __LINE__, __func__, destroy);
        for (int64_t i = first; i <= last; ++i)
            append(result, list->items[size_t(i)]);
        return result;
    }

    // The element is copied before erase, so it is released only after it has left the list.
    // Precondition: p < size.
    static void removeAt(List list, size_t p)
    {
        E old = list->items[p];
        list->items.erase(list->items.begin() + p);
        release(old);
    }

    static void removeFirst(List list)
    {
        if (list && !list->items.empty())
            removeAt(list, 0);
    }

    static void removeLast(List list)
    {
        if (list && !list->items.empty())
        {
            E old = list->items.back();
            list->items.pop_back();
            release(old);
        }
    }

    static void removeAll(List list)
    {
        if (!list)
            return;
        // Removing from the back avoids shifting the remaining items on each removal.
        while (!list->items.empty())
            removeLast(list);
    }

    static void removeValue(List list, uint64_t index)
    {
        // Unlike get and set, an out-of-range index is ignored here rather than clamped.
        if (!list || index == 0 || index > list->items.size())
            return;
        removeAt(list, index - 1);
    }

    // Ordered elements only.

    static void sort(List list)
    {
        // Fewer than two items need no sorting. All three paths below use the stable merge sort,
        // so equal elements keep their order.
        if (!list || list->items.size() < 2)
            return;
        auto &items = list->items;
        if constexpr (ZelListDetail::HasPlainOrder<Tr>)
        {
            // The check is made on every sort, over the whole list, before taking the direct
            // comparison path.
            if (Tr::areAllPlain(items.data(), items.size()))
            {
                ZelListDetail::mergeSort(items, [](const E &a, const E &b) { return Tr::isPlainLessThan(a, b); });
                return;
            }
        }
        if constexpr (ZelListDetail::HasSortKeys<Tr>)
        {
            // The same merges on the positions, deciding by the keys.
            std::vector<typename Tr::SortKey> keys = Tr::makeSortKeys(items.data(), items.size());
            std::vector<size_t> order(items.size());
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            ZelListDetail::mergeSort(order, [&keys](size_t a, size_t b) { return Tr::isKeyLessThan(keys[a], keys[b]); });
            std::vector<E> sorted(items.size());
            for (size_t i = 0; i < order.size(); ++i)
                sorted[i] = items[order[i]];
            // Copies are moved around but none is added or dropped, so reference counts stay
            // balanced without retain or release.
            items.swap(sorted);
        }
        else
            ZelListDetail::mergeSort(items, [](const E &a, const E &b) { return Tr::isLessThan(a, b); });
    }

    static bool areEqual(List a, List b)
    {
        // The same pointer, including two nulls, is equal.
        if (a == b)
            return true;
        if (!a || !b)
            return false;
        if (a->items.size() != b->items.size())
            return false;
        for (size_t i = 0; i < a->items.size(); ++i)
            if (!Tr::areEqual(a->items[i], b->items[i]))
                return false;
        return true;
    }

    static bool isLessThan(List a, List b)
    {
        // A null list orders before a non-null one, and two nulls are not less than each other.
        if (!a || !b)
            return !a && b;
        // Shorter lists order first regardless of contents, so [5] is less than [1, 2]. Lists of
        // equal length compare item by item, so [1, 2] is less than [1, 3].
        if (a->items.size() != b->items.size())
            return a->items.size() < b->items.size();
        for (size_t i = 0; i < a->items.size(); ++i)
        {
            if (Tr::isLessThan(a->items[i], b->items[i]))
                return true;
            if (Tr::isLessThan(b->items[i], a->items[i]))
                return false;
        }
        return false;
    }

    // Returns a new list and leaves the original unchanged. It keeps the first occurrence of each
    // value in its original order and compares each item with every kept item, which costs
    // quadratic time. A null or empty input gives null.
    static List removeDuplicates(List list, void (*destroy)(void *))
    {
        if (!list || list->items.empty())
            return nullptr;
        List result = make("newList", __FILE__, __LINE__, __func__, destroy);
        for (const E &x : list->items)
        {
            bool seen = false;
            for (const E &y : result->items)
                if (Tr::areEqual(x, y))
                {
                    seen = true;
                    break;
                }
            if (!seen)
                append(result, x);
        }
        return result;
    }

    // The instance's log name (the image that holds its code). Declared after count(): a
    // static member's initialiser sees only the members declared before it.
    static inline const char *const logName = ZelLog_makeModuleName(reinterpret_cast<const void *>(&ZelListImpl::count));
};

/// Module metadata of a list instance.
#define ZEL_LIST_MODULE_DETAILS_TEXT(T)                                                                 \
    "{\"title\":\"List of " #T " elements\",\"keywords\":[],\"version\":\"1.0.0\",\"dependencies\":[" \
    "\"ZelInteger\",\"" #T "\"]}"

/// Emits the named functions that every instance has.
#define ZEL_LIST_DEFINE(T)                                                                                    \
    using ZelListImpl_##T = ZelListImpl<ZelListTag_##T>;                                                      \
    ZelList_##T ZelList_##T##_makeFromJson(struct json_object *js)                                            \
    {                                                                                                         \
        if (!js)                                                                                              \
            return nullptr;                                                                                   \
        ZelList_##T list = ZelListImpl_##T::make("l", __FILE__, __LINE__, __func__, ZelListDestroy_##T);    \
        if (json_object_is_type(js, json_type_array))                                                         \
            ZelListImpl_##T::fromJson(list, js);                                                              \
        return list;                                                                                          \
    }                                                                                                         \
    ZelList_##T ZelListCreate_##T(void)                                                                       \
    {                                                                                                         \
        return ZelListImpl_##T::make("l", __FILE__, __LINE__, __func__, ZelListDestroy_##T);                \
    }                                                                                                         \
    void ZelListAppendValue_##T(ZelList_##T list, T value) { ZelListImpl_##T::append(list, value); }       \
    struct json_object *ZelList_##T##_getJson(ZelList_##T list) { return ZelListImpl_##T::getJson(list); } \
    uint64_t ZelListGetCount_##T(ZelList_##T list) { return ZelListImpl_##T::count(list); }                 \
    T ZelListGetValue_##T(ZelList_##T list, uint64_t index) { return ZelListImpl_##T::get(list, index); }  \
    char *ZelList_##T##_getSummary(ZelList_##T list) { return ZelListImpl_##T::summary(list); }            \
    void ZelListDestroy_##T(void *list) { ZelListImpl_##T::destroy(list); }                                 \
    ZelList_##T ZelListCreateWithCount_##T(uint64_t count, T value)                                           \
    {                                                                                                         \
        ZelList_##T list = ZelListImpl_##T::make("l", __FILE__, __LINE__, __func__, ZelListDestroy_##T);    \
        ZelListImpl_##T::fill(list, count, value);                                                            \
        return list;                                                                                          \
    }                                                                                                         \
    ZelList_##T ZelListCreateWithValueArray_##T(const T *values, uint64_t count)                              \
    {                                                                                                         \
        ZelList_##T list = ZelListImpl_##T::make("l", __FILE__, __LINE__, __func__, ZelListDestroy_##T);    \
        ZelListImpl_##T::fillFromArray(list, values, count);                                                  \
        return list;                                                                                          \
    }                                                                                                         \
    ZelList_##T ZelListCopy_##T(ZelList_##T list)                                                             \
    {                                                                                                         \
        if (!list)                                                                                            \
            return nullptr;                                                                                   \
        ZelList_##T copy =                                                                                    \
            ZelListImpl_##T::make("newList", __FILE__, __LINE__, __func__, ZelListDestroy_##T);              \
        ZelListImpl_##T::fillFromArray(copy, list->items.data(), list->items.size());                        \
        return copy;                                                                                          \
    }                                                                                                         \
    T *ZelListGetData_##T(ZelList_##T list) { return ZelListImpl_##T::data(list); }                         \
    void ZelListForeach_##T(ZelList_##T list, const std::function<bool(T)> &block)                           \
    {                                                                                                         \
        ZelListImpl_##T::foreach(list, block);                                                                \
    }                                                                                                         \
    void ZelListSetValue_##T(ZelList_##T list, T value, uint64_t index, bool expandListIfNeeded)             \
    {                                                                                                         \
        ZelListImpl_##T::set(list, value, index, expandListIfNeeded);                                        \
    }                                                                                                         \
    void ZelListInsertValue_##T(ZelList_##T list, T value, uint64_t index)                                    \
    {                                                                                                         \
        ZelListImpl_##T::insert(list, value, index);                                                          \
    }                                                                                                         \
    void ZelListPrependValue_##T(ZelList_##T list, T value) { ZelListImpl_##T::insert(list, value, 1); }   \
    void ZelListExchangeValues_##T(ZelList_##T list, uint64_t indexA, uint64_t indexB)                        \
    {                                                                                                         \
        ZelListImpl_##T::exchange(list, indexA, indexB);                                                      \
    }                                                                                                         \
    void ZelListShuffle_##T(ZelList_##T list, double chaos) { ZelListImpl_##T::shuffle(list, chaos); }     \
    void ZelListReverse_##T(ZelList_##T list) { ZelListImpl_##T::reverse(list); }                           \
    ZelList_##T ZelListSubset_##T(ZelList_##T list, int64_t startIndex, int64_t itemCount)                    \
    {                                                                                                         \
        return ZelListImpl_##T::subset(list, startIndex, itemCount, ZelListDestroy_##T);                      \
    }                                                                                                         \
    void ZelListRemoveFirstValue_##T(ZelList_##T list) { ZelListImpl_##T::removeFirst(list); }              \
    void ZelListRemoveLastValue_##T(ZelList_##T list) { ZelListImpl_##T::removeLast(list); }                \
    void ZelListRemoveAll_##T(ZelList_##T list) { ZelListImpl_##T::removeAll(list); }                       \
    void ZelListRemoveValue_##T(ZelList_##T list, uint64_t index) { ZelListImpl_##T::removeValue(list, index); } \
    void ZelList_##T##_retain(ZelList_##T list) { ZelRetain(list); }                                        \
    void ZelList_##T##_release(ZelList_##T list) { ZelRelease(list); }                                      \
    char *ZelList_##T##_getString(ZelList_##T list) { return ZelTypeModule_getStringFromJson(ZelList_##T##_getJson(list)); }

/// Emits the operations of instances over ordered elements.
#define ZEL_LIST_DEFINE_ORDERED(T)                                                                     \
    void ZelListSort_##T(ZelList_##T list) { ZelListImpl_##T::sort(list); }                            \
    bool ZelList_##T##_areEqual(ZelList_##T a, ZelList_##T b) { return ZelListImpl_##T::areEqual(a, b); } \
    bool ZelList_##T##_isLessThan(ZelList_##T a, ZelList_##T b) { return ZelListImpl_##T::isLessThan(a, b); } \
    ZelList_##T ZelListRemoveDuplicates_##T(ZelList_##T list)                                          \
    {                                                                                                  \
        return ZelListImpl_##T::removeDuplicates(list, ZelListDestroy_##T);                            \
    }

/// A whole instance module: metadata, log name and functions.
#define ZEL_LIST_INSTANCE(T)                                       \
    ZEL_MODULE(ZelList_##T, ZEL_LIST_MODULE_DETAILS_TEXT(T))       \
    ZEL_LIST_DEFINE(T)

// For ordered elements, this adds sorting, comparison and duplicate removal to a whole instance.
#define ZEL_LIST_INSTANCE_ORDERED(T) \
    ZEL_LIST_INSTANCE(T)             \
    ZEL_LIST_DEFINE_ORDERED(T)
