#include "floor/heap/ZelHeap.h"

#include <atomic>
#include <cstddef>
#include <new>
#include <vector>

namespace {

// The side table from pointer to count. Every pointer hashes to one of a fixed set of buckets;
// a bucket holds seven values and, when more come, links a pair of overflow buckets below it,
// one more bit of the pointer's hash choosing which of the two the pointer goes on to. Slots
// never move and buckets are never freed, so a lookup needs no lock: it compares the keys of
// the pointer's path and acts on the count it finds with one atomic operation. A value comes
// in by claiming an empty slot with a compare-and-swap, and goes by emptying its slot when its
// last reference goes. A path grows with the logarithm of the values that share its home
// bucket: a list of a million texts (a large file split into words) is registered, retained
// and freed in time proportional to its length, where a single chain made each step walk
// hundreds of buckets.
//
// A caller only retains or releases a value that it (or someone it hands the value to) holds,
// so a value's own slot cannot be emptied under a lookup of that value; the slots of other
// values may come and go meanwhile, which never hides a key from a lookup.

constexpr unsigned slotsPerBucket = 7;
constexpr unsigned bucketBits = 13;  // 8192 buckets: about 57,000 values before paths grow
constexpr size_t bucketCount = size_t(1) << bucketBits;

constexpr uintptr_t emptyKey = 0;
constexpr uintptr_t claimedKey = ~uintptr_t(0);  // a slot being filled in

// Three cache lines. Lookups read the keys, which change only when values come and go; the
// counts, which every retain and release writes, sit on a line of their own, so that threads
// sharing one value contend for that line alone.
struct alignas(64) Bucket
{
    std::atomic<uintptr_t> keys[slotsPerBucket] = {};
    std::atomic<Bucket *> children = nullptr;  // two buckets, or none yet

    std::atomic<int64_t> counts[slotsPerBucket] = {};
    std::atomic<uint64_t> permanent = 0;  // one bit per slot; set only while a singleton holds it

    std::atomic<ZelDestructor> destructors[slotsPerBucket] = {};
};
static_assert(sizeof(Bucket) == 192);

// Constant-initialised: values registered by other modules' static initialisers find it ready,
// and it is never torn down while values outlive static destruction.
constinit Bucket table[bucketCount];

struct Slot
{
    Bucket *bucket = nullptr;
    unsigned index = 0;

    explicit operator bool() const { return bucket != nullptr; }
    std::atomic<int64_t> &count() const { return bucket->counts[index]; }
    uint64_t bit() const { return uint64_t(1) << index; }
    bool isPermanent() const { return bucket->permanent.load(std::memory_order_relaxed) & bit(); }
};

inline uint64_t hashOf(uintptr_t key)
{
    return key * 0x9E3779B97F4A7C15ull;
}

inline Bucket *homeBucket(uint64_t hash)
{
    return &table[hash >> (64 - bucketBits)];
}

/// Which of a bucket's two children the path of `hash` takes below depth `depth` (0 for the
/// home bucket): the hash's bits after those that chose the home bucket, one per depth.
inline unsigned childIndex(uint64_t hash, unsigned depth)
{
    constexpr unsigned bits = 64 - bucketBits;
    return unsigned(hash >> (bits - 1 - depth % bits)) & 1;
}

/// The next bucket on the path of `hash` after `bucket`, at depth `depth`; NULL at the end.
inline Bucket *nextOnPath(Bucket *bucket, uint64_t hash, unsigned depth)
{
    Bucket *children = bucket->children.load(std::memory_order_acquire);
    return children ? &children[childIndex(hash, depth)] : nullptr;
}

inline Slot find(uintptr_t key)
{
    uint64_t hash = hashOf(key);
    unsigned depth = 0;
    for (Bucket *bucket = homeBucket(hash); bucket; bucket = nextOnPath(bucket, hash, depth++))
        for (unsigned i = 0; i < slotsPerBucket; ++i)
            if (bucket->keys[i].load(std::memory_order_acquire) == key)
                return Slot{bucket, i};
    return Slot{};
}

/// The next bucket on the path of `hash` after `bucket`, the pair of children linked now when
/// there is none.
Bucket *nextOnPathAdding(Bucket *bucket, uint64_t hash, unsigned depth)
{
    Bucket *children = bucket->children.load(std::memory_order_acquire);
    if (!children)
    {
        auto *added = new Bucket[2]();
        if (bucket->children.compare_exchange_strong(children, added, std::memory_order_acq_rel,
                                                     std::memory_order_acquire))
            children = added;
        else
            delete[] added;  // another thread linked a pair first
    }
    return &children[childIndex(hash, depth)];
}

/// Claims the slot if it is still empty and fills it in; the key is published last.
bool claim(Bucket *bucket, unsigned i, uintptr_t key, ZelDestructor destructor)
{
    uintptr_t expected = emptyKey;
    if (!bucket->keys[i].compare_exchange_strong(expected, claimedKey, std::memory_order_acquire,
                                                 std::memory_order_relaxed))
        return false;
    bucket->counts[i].store(0, std::memory_order_relaxed);
    bucket->destructors[i].store(destructor, std::memory_order_relaxed);
    bucket->keys[i].store(key, std::memory_order_release);
    return true;
}

/// Claims an empty slot on the key's path, linking buckets at its end when all are taken.
void insert(uintptr_t key, ZelDestructor destructor)
{
    uint64_t hash = hashOf(key);
    unsigned depth = 0;
    for (Bucket *bucket = homeBucket(hash);; bucket = nextOnPathAdding(bucket, hash, depth++))
        for (unsigned i = 0; i < slotsPerBucket; ++i)
            if (bucket->keys[i].load(std::memory_order_relaxed) == emptyKey && claim(bucket, i, key, destructor))
                return;
}

}  // namespace

extern "C" {

int ZelRegisterF(const void *pointer, ZelDestructor destructor, const char *, unsigned int, const char *, const char *)
{
    uintptr_t key = reinterpret_cast<uintptr_t>(pointer);
    if (key == emptyKey || key == claimedKey)
        return 0;
    // One pass over the path: the key itself if it is there, else the first empty slot.
    Bucket *empty = nullptr;
    unsigned emptyIndex = 0;
    uint64_t hash = hashOf(key);
    unsigned depth = 0;
    for (Bucket *bucket = homeBucket(hash); bucket; bucket = nextOnPath(bucket, hash, depth++))
        for (unsigned i = 0; i < slotsPerBucket; ++i)
        {
            uintptr_t found = bucket->keys[i].load(std::memory_order_acquire);
            if (found == key)
            {
                // Registered again: a new value at the same place, as if the old one had gone.
                bucket->destructors[i].store(destructor, std::memory_order_relaxed);
                bucket->counts[i].store(0, std::memory_order_relaxed);
                bucket->permanent.fetch_and(~(uint64_t(1) << i), std::memory_order_relaxed);
                return 1;
            }
            if (found == emptyKey && !empty)
            {
                empty = bucket;
                emptyIndex = i;
            }
        }
    if (!empty || !claim(empty, emptyIndex, key, destructor))
        insert(key, destructor);
    return 1;
}

int ZelRetain(const void *pointer)
{
    if (!pointer)
        return 0;
    Slot slot = find(reinterpret_cast<uintptr_t>(pointer));
    if (!slot)
        return 0;
    slot.count().fetch_add(1, std::memory_order_relaxed);
    return 1;
}

int ZelRelease(const void *pointer)
{
    if (!pointer)
        return 0;
    Slot slot = find(reinterpret_cast<uintptr_t>(pointer));
    if (!slot)
        return 0;
    int64_t before = slot.count().fetch_sub(1, std::memory_order_acq_rel);
    if (before > 1)
        return 1;
    if (slot.isPermanent())
    {
        if (before <= 0)
            slot.count().fetch_add(1, std::memory_order_relaxed);  // a singleton's count stays at 0 or more
        return 1;
    }
    ZelDestructor destructor = slot.bucket->destructors[slot.index].load(std::memory_order_relaxed);
    slot.bucket->keys[slot.index].store(emptyKey, std::memory_order_release);
    if (destructor)
        destructor(const_cast<void *>(pointer));
    return 1;
}

void ZelHeap_makePermanent(const void *pointer)
{
    if (!pointer)
        return;
    if (Slot slot = find(reinterpret_cast<uintptr_t>(pointer)))
        slot.bucket->permanent.fetch_or(slot.bit(), std::memory_order_relaxed);
}

uint64_t ZelHeap_getLiveCount(void)
{
    // Counted when asked (leak checks ask seldom), so that values coming and going pay nothing
    // for it.
    uint64_t live = 0;
    std::vector<Bucket *> waiting;
    for (Bucket &home : table)
        for (waiting.push_back(&home); !waiting.empty();)
        {
            Bucket *bucket = waiting.back();
            waiting.pop_back();
            uint64_t permanent = bucket->permanent.load(std::memory_order_relaxed);
            for (unsigned i = 0; i < slotsPerBucket; ++i)
                if (bucket->keys[i].load(std::memory_order_acquire) != emptyKey && !(permanent & (uint64_t(1) << i)))
                    ++live;
            if (Bucket *children = bucket->children.load(std::memory_order_acquire))
                waiting.insert(waiting.end(), {&children[0], &children[1]});
        }
    return live;
}

int64_t ZelHeap_getReferenceCount(const void *pointer)
{
    if (!pointer)
        return -1;
    Slot slot = find(reinterpret_cast<uintptr_t>(pointer));
    if (!slot)
        return -1;
    int64_t count = slot.count().load(std::memory_order_relaxed);
    return count < 0 && slot.isPermanent() ? 0 : count;
}

bool ZelHeap_isRegistered(const void *pointer)
{
    return ZelHeap_getReferenceCount(pointer) >= 0;
}
}
