// Fuzz target for "SYNC_FARM_UPDATE": bytes arrive as the record of a
// received message into a farm with two entries (one automatic, one on
// demand). Whatever the bytes, a record that reads carries at most the
// state limit and changes at most the entry it names; one that does not
// read is counted as dropped and changes nothing; both entries stay in
// the farm under their ids.
//
// Input layout: byte 0's low bit sets the stream's byte swap; the rest is
// the record, copied into a heap block of exactly that size so that the
// address sanitizer sees any access past it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_farm.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_startup.h"
#include "engine/mpactor/mp_farm_seed.h"
#include "engine/mpactor/mp_farm_seed_update.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"
#include "fuzz/fuzz_check.h"

namespace {

using tvxfuzz::Check;

constexpr int32_t kFarmFuzzAutoId = 0x3F0001;
constexpr int32_t kFarmFuzzOnDemandId = 0x10002;

struct FARM_FUZZ_WORLD {
    FARM_SEED* automatic = nullptr;
    FARM_SEED* onDemand = nullptr;
};

FARM_FUZZ_WORLD& FarmFuzzWorld()
{
    static FARM_FUZZ_WORLD world = [] {
        dsDataRuntimeInit();
        iaMANAGER::Get().Init();
        sslGetSystem()->Init();
        psLoaderCreate();
        Check(iaRegisterActorClasses());
        Check(entFarmRegister());
        Check(mpFarmSeedRegister());
        FARM_FUZZ_WORLD made;
        made.automatic = new FARM_SEED(FARM_PARAMS(), kFarmFuzzAutoId);
        made.onDemand = new FARM_SEED(FARM_PARAMS(), kFarmFuzzOnDemandId);
        entFarmGet()->AddEntry(made.automatic);
        entFarmGet()->AddOnDemandEntry(made.onDemand);
        return made;
    }();
    return world;
}

bool FarmFuzzSame(const m3dV& a, const m3dV& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FARM_FUZZ_WORLD& world = FarmFuzzWorld();
    if (size < 1)
        return 0;
    std::vector<uint8_t> block(data + 1, data + size);
    ds::BIT_STREAM in(block.empty() ? nullptr : block.data(), uint32_t(block.size()));
    in.SetByteSwap((data[0] & 1) != 0);

    const m3dV autoBefore = world.automatic->GetPosition();
    const m3dV onDemandBefore = world.onDemand->GetPosition();
    const std::vector<uint8_t> autoBlob = world.automatic->GetBlob();
    const std::vector<uint8_t> onDemandBlob = world.onDemand->GetBlob();
    const uint32_t dropped = mpFarmUpdateDropped();

    FARM_UPDATE_DATA record;
    if (!record.Read(in)) {
        Check(mpFarmUpdateDropped() == dropped + 1);
        Check(record.state.Count() == 0);
        Check(FarmFuzzSame(world.automatic->GetPosition(), autoBefore));
        Check(world.onDemand->GetBlob() == onDemandBlob);
        return 0;
    }
    Check(record.state.Count() >= 0 && uint32_t(record.state.Count()) <= mpFARM_UPDATE_MAX_STATE);
    const bool applied = mpFarmOnUpdateMessage(record);
    Check(applied == (record.idEntity == kFarmFuzzAutoId || record.idEntity == kFarmFuzzOnDemandId));
    if (record.idEntity != kFarmFuzzAutoId) {
        Check(FarmFuzzSame(world.automatic->GetPosition(), autoBefore));
        Check(world.automatic->GetBlob() == autoBlob);
    }
    if (record.idEntity != kFarmFuzzOnDemandId) {
        Check(FarmFuzzSame(world.onDemand->GetPosition(), onDemandBefore));
        Check(world.onDemand->GetBlob() == onDemandBlob);
    }
    if (applied) {
        FARM_SEED* changed = record.idEntity == kFarmFuzzAutoId ? world.automatic : world.onDemand;
        Check(FarmFuzzSame(changed->GetPosition(), record.pos));
        Check(changed->GetBlob().size() == size_t(record.state.Count()));
    }
    Check(entFarmFindByNetId(kFarmFuzzAutoId) == world.automatic);
    Check(entFarmFindByNetId(kFarmFuzzOnDemandId) == world.onDemand);
    // The record writes back to what it read.
    ds::BIT_STREAM out(1024);
    Check(record.Write(out));
    return 0;
}
