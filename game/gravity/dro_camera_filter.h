// The camera refine filters.
//
// "refine_camera_dro": the refine filter of camera collision queries (the
// camera type bit 0x4000000, group mask 0xFFFF9777). It lets the camera
// pass through light gravity objects that float: an instance of a gravity
// object (entFLAG_GRAVITY_OBJECT) is refused when its gravity property has
// no body for it, or when that body is weightless while the property's
// category rank is 1 or 2 (superlight or light). It also refuses one
// entity it was told to ignore, and objects with flag 0x8000000; the rest
// is the base filter's test.
//
// Before each query (Notify) it forgets the ignored entity, then ignores
// the entity of the object attached to the camera user's body when that
// entity's floating-object property has "isIgnoreUserCameraCdt"
// (dro_prop_float.h). The camera user is the entity of the filter's ignored
// instance (the camera's owner); what its body is attached to is the cover
// interaction its body state machine answers to "bfsm__get_ho_info" while
// that is valid and not finished, and the entity is the cover's owner.
//
// Main thread only.
#pragma once

#include "engine/col/cdt_filter.h"
#include "engine/ds/ds_ref.h"

class iaIACTOR;

inline constexpr const char* droCAMERA_FILTER_NAME = "refine_camera_dro";
// Objects with this flag never stop the camera.
inline constexpr uint32_t droCAMERA_SKIP_OBJECT = 0x8000000;

class droCAMERA_FILTER final : public cdtFILTER {
public:
    droCAMERA_FILTER();

    // Forgets the ignored entity, then looks for the one to ignore.
    void Notify() override;
    bool AcceptInstance(objINSTANCE* instance) override;
    bool AcceptObject(m3dOBJECT* object) override;

    void SetIgnoredEntity(iaIACTOR* entity);
    iaIACTOR* GetIgnoredEntity() const;

private:
    dsWEAK_REF<iaIACTOR> m_ignored;
};

// "refine_camera_hide_near_obj_dro": the refine filter of the queries that
// find what to hide near the camera (query flags 0x10, group mask 0x4C8E,
// the camera type bit). Of what the base instance test lets through it
// takes an instance whose visibility state byte has bit 0x80, else only a
// light gravity object that floats: one with a gravity property, whose
// body for the instance (when it has one) is weightless and whose
// category rank is 1 or 2 (superlight or light). Nothing in the engine
// sets bit 0x80 of the state byte yet (its visibility bits are 0-2), so
// only the second way is taken today.
inline constexpr const char* droCAMERA_HIDE_FILTER_NAME = "refine_camera_hide_near_obj_dro";
inline constexpr uint8_t droCAMERA_HIDE_STATE_BIT = 0x80;

class droCAMERA_HIDE_FILTER final : public cdtFILTER {
public:
    droCAMERA_HIDE_FILTER();

    bool AcceptInstance(objINSTANCE* instance) override;
};

// Registers "refine_camera_dro", then "refine_camera_hide_near_obj_dro",
// in the named-filter registry (cdtGetFilterRegistry); a name registered
// already keeps its factory.
void droRegisterCameraFilters();
