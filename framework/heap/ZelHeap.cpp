/*
 * Keeps reference counts for arbitrary pointers in a side table rather than in the objects. A
 * pointer is registered with a destructor, then retained and released, and its destructor runs
 * once a release leaves the count at zero or below. The table is split into 64 mutex-guarded maps
 * picked by a hash of the address, so each call locks a single shard. Permanent entries are never
 * destroyed, and a global counter tracks the registered entries that are not permanent.
 */
#include "framework/heap/ZelHeap.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace {

// Count starts at 0 on registration, and a release that leaves it at 0 or below destroys the
// pointer. So at count 1 one release destroys it, while at count 2 it survives one.
struct Entry
{
    int64_t count;
    ZelDestructor destructor;
    bool permanent;
};

// A side table from pointer to count, split into shards so that unrelated values do not
// contend for one lock.
struct alignas(64) Shard
{
    std::mutex mutex;
    std::unordered_map<const void *, Entry> entries;
};

constexpr size_t shardCount = 64;

std::array<Shard, shardCount> &shards()
{
    static auto *table = new std::array<Shard, shardCount>();  // never destroyed: values outlive static teardown
    return *table;
}

std::atomic<uint64_t> liveCount{0};

// Folds high address bits into the low ones and multiplies before taking the top 32 bits, so that
// neighbouring allocations spread over the shards.
Shard &shardFor(const void *pointer)
{
    uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
    p ^= p >> 17;
    p *= 0x9E3779B97F4A7C15ull;
    return shards()[(p >> 32) % shardCount];
}

}  // namespace

extern "C" {

int ZelRegisterF(const void *pointer, ZelDestructor destructor, const char *, unsigned int, const char *, const char *)
{
    if (!pointer)
        return 0;
    Shard &shard = shardFor(pointer);
    std::lock_guard<std::mutex> lock(shard.mutex);
    // Registering a live pointer again resets its count, destructor and permanence without
    // changing liveCount.
    auto [it, inserted] = shard.entries.insert_or_assign(pointer, Entry{0, destructor, false});
    (void)it;
    if (inserted)
        liveCount.fetch_add(1, std::memory_order_relaxed);
    return 1;
}

int ZelRetain(const void *pointer)
{
    if (!pointer)
        return 0;
    Shard &shard = shardFor(pointer);
    std::lock_guard<std::mutex> lock(shard.mutex);
    auto it = shard.entries.find(pointer);
    if (it == shard.entries.end())
        return 0;
    ++it->second.count;
    return 1;
}

int ZelRelease(const void *pointer)
{
    if (!pointer)
        return 0;
    ZelDestructor destructor = nullptr;
    {
        Shard &shard = shardFor(pointer);
        std::lock_guard<std::mutex> lock(shard.mutex);
        auto it = shard.entries.find(pointer);
        if (it == shard.entries.end())
            return 0;
        // Permanent entries only count down to 0 and are never erased.
        if (it->second.permanent)
        {
            if (it->second.count > 0)
                --it->second.count;
            return 1;
        }
        if (--it->second.count > 0)
            return 1;
        destructor = it->second.destructor;
        // The entry is erased under the lock but destroyed after the lock is dropped, so a
        // destructor that releases other pointers, even in the same shard, cannot deadlock.
        shard.entries.erase(it);
    }
    liveCount.fetch_sub(1, std::memory_order_relaxed);
    if (destructor)
        destructor(const_cast<void *>(pointer));
    return 1;
}

void ZelHeap_makePermanent(const void *pointer)
{
    if (!pointer)
        return;
    Shard &shard = shardFor(pointer);
    std::lock_guard<std::mutex> lock(shard.mutex);
    auto it = shard.entries.find(pointer);
    if (it == shard.entries.end() || it->second.permanent)
        return;
    it->second.permanent = true;
    liveCount.fetch_sub(1, std::memory_order_relaxed);
}

uint64_t ZelHeap_getLiveCount(void)
{
    return liveCount.load(std::memory_order_relaxed);
}

int64_t ZelHeap_getReferenceCount(const void *pointer)
{
    if (!pointer)
        return -1;
    Shard &shard = shardFor(pointer);
    std::lock_guard<std::mutex> lock(shard.mutex);
    auto it = shard.entries.find(pointer);
    return it == shard.entries.end() ? -1 : it->second.count;
}

bool ZelHeap_isRegistered(const void *pointer)
{
    return ZelHeap_getReferenceCount(pointer) >= 0;
}
}
