// The demo's records: a seeded stream of the event domain's records as a
// four-machine session sends them (client references, online states, host
// requests, domain messages with their ids and small data), packed through
// the packer registry under their keys. Statistics are collected from it
// (apps/demogen writes data/demo/packers.dat from them), and tools and
// benchmarks measure packers on it.
//
// A writer and a reader built with the same seed walk the same records:
// WriteNext packs the next one, ReadNext reads one and answers whether it
// is the record the writer packed at that point.
#pragma once

#include <cstdint>
#include <random>

#include "engine/ds/ds_bit_stream.h"

namespace mp {

class DEMO_RECORDS {
public:
    explicit DEMO_RECORDS(uint32_t seed) : m_random(seed) {}

    void WriteNext(ds::BIT_STREAM& stream);
    bool ReadNext(ds::BIT_STREAM& stream);

private:
    // The next record's kind and values, the same for writer and reader.
    struct DRAW {
        int kind;
        int32_t a;
        int32_t b;
        int32_t c;
    };
    DRAW Draw();

    std::mt19937 m_random;
};

// Registers the event domain's records and packs `count` demo records with
// statistics collected: afterwards the statistics registry holds the
// values seen under each key. The registry's collecting flag is restored.
void CollectDemoRecordStatistics(int count, uint32_t seed);

class PACKER_FILE_WRITER;
// For every statistics object registered, in the order of their id texts,
// the packer the registry chooses from it (CreatePackerFromStatistics),
// keyed by the statistics id, added to the writer. The number added; ids
// no kind is chosen for are skipped, said on stderr.
int AddPackersChosenFromStatistics(PACKER_FILE_WRITER& writer);

}   // namespace mp
