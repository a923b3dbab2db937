// The heap: one bounded arena with a first-fit allocator in 8-byte units whose frees merge
// with their free neighbours, so that fragmentation and "no room" come out as on the DOS heap.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "machine/runtime.h"
#include "machine/trace.h"

namespace {

constexpr uint32_t Granule = 8;

struct FreeMemory {
    void operator()(uint8_t* p) const { std::free(p); }
};

struct Arena {
    // Zeroed by calloc: a large arena comes as fresh pages from the system, which are zero
    // without being written, so memory the program never uses costs nothing.
    std::unique_ptr<uint8_t, FreeMemory> Memory;
    uint32_t Size = 0;
    std::map<uint32_t, uint32_t> Free; // offset -> length; disjoint, never adjacent
    std::map<uint32_t, uint32_t> Used; // offset -> length in whole granules
};

Arena Heap;

void ResetArena(uint32_t bytes) {
    Heap.Size = bytes / Granule * Granule;
    Heap.Memory.reset(); // the old arena goes back first, so two are never held at once
    Heap.Memory.reset(static_cast<uint8_t*>(std::calloc(Heap.Size ? Heap.Size : 1, 1)));
    if (!Heap.Memory) {
        throw std::bad_alloc();
    }
    Heap.Free.clear();
    Heap.Used.clear();
    if (Heap.Size) {
        Heap.Free[0] = Heap.Size;
    }
}

void EnsureArena() {
    if (!Heap.Memory) {
        ResetArena(HeapDefaultArena);
    }
}

// A block of SIZE bytes takes whole granules; an empty request still takes one, so that
// every block has an address of its own.
uint64_t Granules(uint32_t size) {
    uint64_t bytes = size == 0 ? Granule : size;
    return (bytes + Granule - 1) / Granule * Granule;
}

void* Take(uint32_t size) {
    EnsureArena();
    uint64_t need = Granules(size);
    for (auto it = Heap.Free.begin(); it != Heap.Free.end(); ++it) {
        if (it->second < need) {
            continue;
        }
        uint32_t offset = it->first;
        uint32_t left = it->second - static_cast<uint32_t>(need);
        Heap.Free.erase(it);
        if (left) {
            Heap.Free[offset + static_cast<uint32_t>(need)] = left;
        }
        Heap.Used[offset] = static_cast<uint32_t>(need);
        uint8_t* block = Heap.Memory.get() + offset;
        std::memset(block, HeapFillByte, need);
        return block;
    }
    return nullptr;
}

// Gives back the block at BLOCK of SIZE bytes; false when no such block is in use.
bool Give(void* block, uint32_t size) {
    EnsureArena();
    uintptr_t at = reinterpret_cast<uintptr_t>(block);
    uintptr_t base = reinterpret_cast<uintptr_t>(Heap.Memory.get());
    if (!block || at < base || at >= base + Heap.Size) {
        return false;
    }
    uint32_t offset = static_cast<uint32_t>(at - base);
    auto used = Heap.Used.find(offset);
    if (used == Heap.Used.end() || used->second != Granules(size)) {
        return false;
    }
    uint32_t length = used->second;
    Heap.Used.erase(used);
    auto next = Heap.Free.lower_bound(offset);
    if (next != Heap.Free.end() && next->first == offset + length) {
        length += next->second;
        next = Heap.Free.erase(next);
    }
    if (next != Heap.Free.begin()) {
        auto previous = std::prev(next);
        if (previous->first + previous->second == offset) {
            previous->second += length;
            return true;
        }
    }
    Heap.Free[offset] = length;
    return true;
}

} // namespace

void* HeapGet(uint32_t size, std::source_location where) {
    void* block = Take(size);
    TraceEvent("heap get " + std::to_string(size) + (block ? " ok" : " fail"));
    if (!block) {
        RunError(203, where);
    }
    return block;
}

void HeapFree(void* block, uint32_t size, std::source_location where) {
    TraceEvent("heap free " + std::to_string(size));
    if (!Give(block, size)) {
        RunError(204, where); // invalid pointer operation
    }
}

void* HeapTryGet(uint32_t size) {
    return Take(size);
}

// The player may give back a block after the run time was reset under it (a stop ends the
// run with the module still loaded); such a block is simply forgotten.
void HeapTryFree(void* block, uint32_t size) {
    Give(block, size);
}

void HeapSetArena(uint32_t bytes) {
    ResetArena(bytes);
}
