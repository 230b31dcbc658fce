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
#include <vector>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"

namespace mp {

class DEMO_RECORDS {
public:
    explicit DEMO_RECORDS(uint32_t seed) : m_random(seed) {}

    // Draws the next `count` records' values now, so that writing them
    // later costs only the packing (benchmarks); Restart goes back to the
    // first of them.
    void Prepare(int count);
    void Restart() { m_next = 0; }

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

    DRAW Next();

    std::mt19937 m_random;
    uint16_t m_execId = 0;
    std::vector<DRAW> m_prepared;
    size_t m_next = 0;
};

// Registers the event domain's records and packs `count` demo records with
// statistics collected: afterwards the statistics registry holds the
// values seen under each key. The registry's collecting flag is restored.
void CollectDemoRecordStatistics(int count, uint32_t seed);

class PACKER_FILE_WRITER;
class PACKER;
// For every statistics object registered, in the order of their id texts,
// the packer the registry chooses from it (CreatePackerFromStatistics),
// keyed by the statistics id, added to the writer; where that is the
// type's default packer, a range packer when RangePackerFor gives one.
// The number added; ids no kind is chosen for are skipped, said on stderr.
int AddPackersChosenFromStatistics(PACKER_FILE_WRITER& writer);
// A range packer over the values of the int, dword or word statistics
// under the id, from one below the least to one above the greatest, when
// that interval needs fewer bits than the type less one; else null.
dsSHARED_PTR<PACKER> RangePackerFor(dsSTRID id);

// Packs `count` demo records with the packers the registry holds now and
// reads each back: the bits they took, or -1 when one does not read back.
int64_t MeasureDemoRecords(int count, uint32_t seed);

}   // namespace mp
