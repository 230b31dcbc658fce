// The archive benchmarks' peer: an archive's entries read at their offsets
// and inflated by zlib's uncompress, once per iteration.
#pragma once

#include <zlib.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/archive/arc_archive.h"

inline void ZlibUncompressEntries(benchmark::State& state, const std::string& path,
                                  const std::vector<arcENTRY>& entries, size_t entrySize)
{
    std::vector<unsigned char> packed, out(entrySize);
    for (auto _ : state) {
        // The open and the close below sit inside the timed loop, so each iteration pays for them
        // too.
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            state.SkipWithError("the archive did not open");
            return;
        }
        for (const arcENTRY& e : entries) {
            // Shrinking keeps the vector's capacity, so memory is allocated only when an entry is
            // larger than those read before it.
            packed.resize(e.packedSize);
            std::fseek(f, long(e.offset), SEEK_SET);
            if (std::fread(packed.data(), 1, packed.size(), f) != packed.size())
                state.SkipWithError("short read");
            // uncompress reads the room in out from n and overwrites n with the size it produced,
            // so n is set again for each entry; entrySize has to cover the largest unpacked entry.
            uLongf n = uLongf(out.size());
            uncompress(out.data(), &n, packed.data(), uLong(packed.size()));
        }
        std::fclose(f);
        benchmark::DoNotOptimize(out.data());
    }
}
