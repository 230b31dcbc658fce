// droGRAVITY_ZONE: a spherical gravity source that gameplay places around an
// entity (its centre), with the categories it accepts and those it ignores
// in high gravity. The gravity domain system (dro_gravity_domain.h) keeps
// the zones of a level and gives each an id from a program-wide counter.
// Entities have no synchronised id yet, so a zone answers the base network
// id (-1).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "game/gravity/dro_gravity_source.h"

class iaIACTOR;

// What AddZone is given. The category arrays are copied; a count with a null
// pointer counts as none.
struct droGRAVITY_ZONE_PARAMS {
    iaIACTOR* centre = nullptr;
    iaIACTOR* owner = nullptr;
    float radius = 0.0f;
    float time = 0.0f;
    const dsSTRID* acceptCategories = nullptr;
    int32_t acceptCount = 0;
    const dsSTRID* ignoreCategories = nullptr;
    int32_t ignoreCount = 0;
    m3dV direction = {0.0f, 0.0f, 0.0f};
    float strength = 0.0f;
};

class droGRAVITY_ZONE final : public droGRAVITY_SOURCE {
public:
    // Takes the next id of the program-wide counter.
    explicit droGRAVITY_ZONE(const droGRAVITY_ZONE_PARAMS& params);

    int32_t GetId() const { return m_id; }
    iaIACTOR* GetCentre() const { return m_centre.Get(); }
    iaIACTOR* GetOwner() const { return m_owner.Get(); }
    float GetRadiusSquared() const { return m_radiusSquared; }
    float GetTime() const { return m_time; }
    const dsVECTOR<dsSTRID>& GetAcceptCategories() const { return m_accept; }
    const dsVECTOR<dsSTRID>& GetIgnoreCategories() const { return m_ignore; }

private:
    dsWEAK_REF<iaIACTOR> m_centre;
    dsWEAK_REF<iaIACTOR> m_owner;
    dsVECTOR<dsSTRID> m_accept;
    dsVECTOR<dsSTRID> m_ignore;
    float m_radiusSquared = 0.0f;
    float m_time = 0.0f;
    int32_t m_id = 0;
};
