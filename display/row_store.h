// Inside the blitters: a row of pixels stored where it differs from what memory holds, and
// whether anything did. Used by the blitters' own files only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "machine/word_pair.h"

template <typename T> inline T LoadAs(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> inline void StoreAs(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

inline bool AnySet(WordPair v) {
    return (v[0] | v[1]) != 0;
}
inline bool AnySet(uint64_t v) {
    return v != 0;
}
inline bool AnySet(uint32_t v) {
    return v != 0;
}

// Two values of type T from FROM to DEST, at 0 and at N - sizeof(T), where N lies between one
// and two of them: together they cover the N bytes, whatever overlaps being the same in both.
// Both are read before either is written, and written only when something differs. Returns
// whether a byte changed.
template <typename T> inline bool StoreEnds(uint8_t* dest, const uint8_t* from, size_t n) {
    const size_t end = n - sizeof(T);
    const T o0 = LoadAs<T>(dest), o1 = LoadAs<T>(dest + end);
    const T n0 = LoadAs<T>(from), n1 = LoadAs<T>(from + end);
    if (!AnySet((o0 ^ n0) | (o1 ^ n1))) {
        return false;
    }
    StoreAs(dest, n0);
    StoreAs(dest + end, n1);
    return true;
}

// DEST[0..N-1] := FROM[0..N-1], N from 1 to 3. Returns whether a byte changed.
inline bool StoreBytes(uint8_t* dest, const uint8_t* from, size_t n) {
    uint8_t d = 0;
    for (size_t k = 0; k < n; ++k) {
        d |= static_cast<uint8_t>(dest[k] ^ from[k]);
        dest[k] = from[k];
    }
    return d != 0;
}

// DEST[0..N-1] := FROM[0..N-1], N at least 32, as the library compares and copies: with the
// widest registers the processor has. Memory is written only when something differs: a
// picture drawn again over itself costs a look at both, which is less than copying them.
inline bool StoreLong(uint8_t* dest, const uint8_t* from, size_t n) {
    if (std::memcmp(dest, from, n) == 0) {
        return false;
    }
    std::memcpy(dest, from, n);
    return true;
}

// The store of each width, as a type: a loop over many rows of one width takes it once.
struct BytesStore {
    static bool Store(uint8_t* d, const uint8_t* f, size_t n) { return StoreBytes(d, f, n); }
};
template <typename T> struct EndsStore {
    static bool Store(uint8_t* d, const uint8_t* f, size_t n) { return StoreEnds<T>(d, f, n); }
};
struct LongStore {
    static bool Store(uint8_t* d, const uint8_t* f, size_t n) { return StoreLong(d, f, n); }
};

// Returns ACTION(store) with the store for rows of N bytes, N at least 1: byte by byte up to 3,
// two overlapping words up to 31, the library's beyond.
template <typename Action> inline auto WithRowStore(size_t n, Action action) {
    if (n < 4) {
        return action(BytesStore{});
    }
    if (n < 8) {
        return action(EndsStore<uint32_t>{});
    }
    if (n < 16) {
        return action(EndsStore<uint64_t>{});
    }
    if (n < 32) {
        return action(EndsStore<WordPair>{});
    }
    return action(LongStore{});
}

// DEST[0..N-1] := FROM[0..N-1], N at least 1. Returns whether a byte changed. Nothing is read
// or written outside the N bytes of either.
inline bool StoreRow(uint8_t* dest, const uint8_t* from, size_t n) {
    return WithRowStore(n, [&](auto store) { return store.Store(dest, from, n); });
}
