// FARM_SEED: what keeps a farmed entity while it does not exist, and the
// farm's multiplayer record MP_FARM_CREATE_REC.
//
// A seed is the entity farm's entry (actor/ent_farm.h). It holds the
// creation record (class, template, instance parameters with the name, the
// world matrix and the parameter overrides), the farm parameters, the
// entity's saved state (a byte blob and the script's own state list), a
// reference position and the network entity id. A seed is
//   empty      no entity, not farmed out;
//   live       a weak reference to a living entity;
//   farmed out no entity, entFARM_KEPT set: waiting for creation.
// CreateEntity moves farmed out to live, DestroyEntity (farming out) live
// to farmed out; an entity destroyed otherwise leaves its seed empty.
//
// Saved state: farming out writes the entity's state (entENTITY::SaveState)
// through the farm's memory file into the blob, once, or every time when
// the parameters came from a section (FARM_FROM_SECTION); then it raises
// "OnFarmSaveState(state : params)" with a new empty list, which the script
// fills. Creating restores the blob into the new entity and raises
// "OnFarmRestoreState(state : params)" with that list when it has entries,
// else "OnFarmRestore()"; a blob saved empty (size 0) raises neither.
//
// Viewers are the farm world's (the game cameras' positions); the
// visibility system is the farm world's too. A viewer exactly at the create
// radius counts as inside; with no viewers a distance-farmed entity is out
// of the destroy range.
//
// The multiplayer library registers its seed maker with the farm
// (mpFarmSeedRegister), so the farm reaches seeds without linking this
// library.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/actor/ent_create.h"
#include "engine/actor/ent_farm.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"

namespace ds {
class BIT_STREAM;
}
class mpSYNC_INTERFACE;

// Seed state bit beyond the farm's: the last flag SetLocalInterest passed on.
inline constexpr uint32_t mpFARM_SEED_LOCAL_INTEREST = 0x20;

class FARM_SEED : public entFARM_ENTRY {
public:
    // Empty: default parameters, no record.
    FARM_SEED() = default;
    // From farm parameters and a known network id.
    FARM_SEED(const FARM_PARAMS& params, int32_t netId);
    ~FARM_SEED() override = default;

    // Farmed out from a creation record: class, template and instance
    // parameters. With visibility farming the seed starts hidden. False
    // when no class of that name is registered (the seed is filled all the
    // same).
    bool FromCreateData(const char* className, const char* templateName, const entINST_PARAMS& params);
    // Refreshes the record from a live instance: position, matrix, names.
    // False when the seed's class is not registered.
    bool FromInstance(objINSTANCE* instance);
    // Binds the seed to an entity (null unbinds).
    void SetEntity(entENTITY* entity);
    // A disabled seed never creates.
    void SetDisabled(bool disabled) { m_disabled = disabled; }
    bool IsDisabled() const { return m_disabled; }

    bool CanCreate();
    bool ShouldFarmOut();
    bool IsFarmedOut() const { return !GetEntity() && IsKept(); }
    bool IsEmpty() const { return !GetEntity() && !IsKept(); }
    bool HasLiveEntity() const { return GetEntity() != nullptr; }

    // Moves the creation record and the reference position to `position`.
    void SetPosition(const m3dV& position);
    // Takes the bits from the stream's read position to its end as saved
    // state read through the entity's stream form.
    void SetStateFromStream(ds::BIT_STREAM& stream);
    // The saved bytes; size -1 when never saved.
    int32_t GetSavedSize() const { return m_savedSize; }
    const std::vector<uint8_t>& GetBlob() const { return m_blob; }
    bool IsBlobStream() const { return m_blobIsStream; }
    const dsDATA& GetScriptState() const { return m_scriptState; }

    const dsSTRING& GetClassName() const { return m_className; }
    const dsSTRING& GetTemplateName() const { return m_templateName; }
    const entINST_PARAMS& GetInstParams() const { return m_instParams; }

    // --- the farm's entry operations ---
    m3dV GetPosition() const override;
    dsSTRING GetCreationName() const override { return m_instParams.name; }
    entENTITY* GetEntity() const override { return m_entity.Get(); }
    // Spawn: the names refreshed, the entity created (the hidden bit kept),
    // the farm's current-creation names cleared.
    entENTITY* CreateEntity() override;
    // FarmOut.
    void DestroyEntity() override;
    bool IsInCreateRange() override;
    bool IsOutOfDestroyRange() override;
    bool IsVisible() override;
    bool IsHiddenInstance() override;
    bool IsEntityAlive() const override;

private:
    entENTITY* Create();
    void SaveState(objINSTANCE* instance);
    void RestoreState(entENTITY* entity);

    dsSTRING m_className;
    dsSTRING m_templateName;
    entINST_PARAMS m_instParams;
    m3dV m_reference{0.0f, 0.0f, 0.0f};
    std::vector<uint8_t> m_blob;
    int32_t m_savedSize = -1;
    bool m_blobIsStream = false;
    dsDATA m_scriptState;
    dsWEAK_REF<entENTITY> m_entity;
    bool m_disabled = false;
};

// Whether a seed is creating an entity right now.
bool mpFarmSeedCreating();
// Registers the seed maker with the farm and gives the world registry its
// way to the seeds by network id (create, remove, detach); true.
bool mpFarmSeedRegister();

// The record of "MP_FARM_CREATE" (interface "FARM_SYNC", delivery kind 2):
// the name of the on-demand object to create. str is written with the
// packer registered for "MP_FARM_CREATE_REC::str".
struct MP_FARM_CREATE_REC {
    dsSTRING str;

    void Write(ds::BIT_STREAM& stream) const;
    // False when the stream ends early.
    bool Read(ds::BIT_STREAM& stream);
};
// The record's value type "__MP_DATA_WRAPPER__", registered on first use.
const dsDATA_TYPE& mpGetFarmCreateRecType();
// What "MP_FARM_CREATE" does on arrival: the farm's Create with the record's
// name. A name without an on-demand entry changes nothing.
void mpFarmOnCreateMessage(const MP_FARM_CREATE_REC& record);

// The sync interface "FARM_SYNC" of the farm, built on first use
// (mpFarmSeedRegister builds it, so every machine's dispatcher registers
// it): one target per machine, the farm; message "MP_FARM_CREATE" at index
// 0, delivery kind 2, its payload the record's bit-stream form. On arrival
// a record that reads whole goes to mpFarmOnCreateMessage; a cut one, or a
// machine without a farm, does nothing.
enum : int32_t { mpMP_FARM_CREATE = 0 };
mpSYNC_INTERFACE& mpFarmSyncInterface();
// Sends "MP_FARM_CREATE" for the on-demand object `name` from the current
// machine to the clients of `mask`.
void mpFarmSendCreate(uint64_t mask, const char* name);
