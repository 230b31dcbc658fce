// Projectiles between machines: the record PJL_SYNC_DATA that creates a
// launched projectile on the other machines, and its interface
// "prop_pjl_replicator" (one message, "MP_PJL_SYNC", whose context is the
// launched projectile's network id).
//
// The message carries a REPLICATE_INFO (mp/mp_replicate.h): the replication
// kind "PJL_SYNC_DATA" (or a replicator's own kind, whose record begins
// with the PJL_SYNC_DATA fields) and the launch record as its value. A form
// whose kind or value does not read is dropped and counted there.
//
// Wire form, in order: the dispatcher's name (packer key
// "PJL_SYNC_DATA::dspName" joined with the module name "pjl"), the sender
// and shooter ids (compact network-id form), the launch position inside the
// world box (entWorldBox, 3 x 16 bits), the launch direction as polar angle
// in 0..pi and azimuth in -pi..pi (16 bits each; both 0 for a vector
// shorter than 1e-6), the life as a raw float, the launch mark (1 bit) and
// the damage scale as a raw float. Raw floats are byte-swapped when the
// stream says so.
//
// A receiver creates a projectile only for a registered `dsp_pjl` that
// names a class other than "-", and drops a record it cannot read whole
// (its replicator's fields after the PJL_SYNC_DATA included); ids that name
// nobody (-1 included) resolve to nothing.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/prop_base.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_strid.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/mp/mp_replicate.h"

class entENTITY;
class mpSYNC_INTERFACE;
class pjlBASE;

struct PJL_SYNC_DATA {
    static constexpr const char* kTypeName = "PJL_SYNC_DATA";

    dsSTRID dspName;
    // A weapon item's id in the shooter's weapon list, or a network id; -1
    // none.
    int32_t senderId = -1;
    int32_t shooterId = -1;
    m3dV position{0.0f, 0.0f, 0.0f};
    m3dV direction{0.0f, 0.0f, 0.0f};
    float lifeTime = -1.0f;
    bool launchFlag = false;
    float dmgScale = 1.0f;

    void Write(ds::BIT_STREAM& stream) const;
    // False (on a cut record or the stream's overflow).
    bool Read(ds::BIT_STREAM& stream);
};

// A float as its 32 raw bits, byte-swapped when the stream says so; a
// vector as three of them. The readers fail, `out` untouched, on a cut
// stream.
void pjlWriteRawFloat(ds::BIT_STREAM& stream, float value);
bool pjlReadRawFloat(ds::BIT_STREAM& stream, float& out);
void pjlWriteRawVector(ds::BIT_STREAM& stream, const m3dV& v);
bool pjlReadRawVector(ds::BIT_STREAM& stream, m3dV& out);

// The record of a launched projectile.
PJL_SYNC_DATA pjlFillSyncData(const pjlBASE& projectile);

// "prop_pjl_replicator" (under "prop_base"): the property by which a
// projectile class says what its launch record carries. A class without
// one sends pjlFillSyncData; a derived replicator adds to the record.
class propPJL_REPLICATOR_DESC : public propDESC {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    static dsCLASS_MASK s_classMask;
};

class propPJL_REPLICATOR : public propBASE {
public:
    // The owner's launch record (pjlFillSyncData); false, `out` untouched,
    // when the owner is no projectile.
    virtual bool PreparePayload(PJL_SYNC_DATA& out) const;
    // What another machine creates the projectile from: here the kind
    // "PJL_SYNC_DATA" with PreparePayload's record; a derived replicator
    // gives its own kind, whose record adds its fields after those. False
    // when the owner has no record to send.
    virtual bool FillReplicateInfo(REPLICATE_INFO& out) const;
    // Writes the launch record of FillReplicateInfo (its value's bits).
    // False, nothing written, when there is none.
    bool WritePayload(ds::BIT_STREAM& stream) const;
    // On another machine, while the projectile made from the record starts:
    // reads what WritePayload wrote after the PJL_SYNC_DATA and applies it.
    // False (the projectile is not made) for a record it cannot read.
    // Nothing to read here.
    virtual bool ApplyCreation(ds::BIT_STREAM& stream);
};
// The projectile's replicator; null without one.
propPJL_REPLICATOR* pjlFindReplicator(const pjlBASE& projectile);
// Registers "prop_pjl_replicator" under "prop_base" (once); true, nothing
// done, without the property registry.
bool pjlRegisterReplicator();
// The interface (made on first use).
mpSYNC_INTERFACE& pjlReplicatorInterface();
// The replication kind "PJL_SYNC_DATA", a static object.
const mpREPLICATE_KIND& pjlReplicateKind();
// What the projectile kinds do with a received value: the projectile made
// from the launch record the value writes (pjlReceiveSync, the context's
// id); false when none was made.
bool pjlCreateFromReplicateInfo(const mpREPLICATE_CONTEXT& context, const dsDATA& value);
// Sends the projectile's record (its replicator's when it has one) to every
// other client; nothing without a local client index (no session) or when
// the replicator refuses.
void pjlSendSync(const pjlBASE& projectile);
// A received record: the projectile it created, or null. The projectile
// takes `netId`, the id its owner's machine launched it under (the
// message's context), when it is free here.
entENTITY* pjlReceiveSync(const void* record, uint32_t size, int32_t netId = -1);
