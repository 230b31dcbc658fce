// propGRAVITY: the property of class `gravity` that every gravity-affected
// entity carries: it owns the entity's gravity bodies (grav_body.h) and
// keeps the object's gravity flags.
//
// Bodies are kept by counted references in list order and announce their
// gravity changes on the property's handler map; each entry also has
// a handle, its index in the list when it was added. While the rebuild flag
// (propGRAVITY_REBUILD_BODIES) is set the property presents an empty list:
// the physics layer changed the bodies it was built from. The body for an
// object is the first whose Accepts holds; with no object that is the
// default body.
//
// Its C++ base is the physical container (engine/physactor phys_cont.h):
// the category and its rank come from the class description.
//
// Initialisation marks the owner entity as a gravity object
// (entFLAG_GRAVITY_OBJECT) and, when no body was built, gives the property
// its plain default body.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/actor/prop_base.h"
#include "engine/ds/ds_ptr_multimap.h"
#include "engine/ds/ds_ref.h"
#include "engine/os/os_stand_in.h"
#include "engine/physactor/phys_cont.h"
#include "game/gravity/grav_body.h"

// Gravity flag bits of the property.
enum : uint16_t {
    propGRAVITY_REBUILD_BODIES = 0x100,   // bodies unavailable until they are built again
    propGRAVITY_BODIES_LISTED = 0x200,    // bodies built per group of rigid bodies
};

struct propGRAVITY_BODY {
    dsREF_PTR<gravBODY> body;
    int32_t handle = -1;
};

class propGRAVITY_DESC : public physCONT_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override;
};

TVX_STAND_IN("propGRAVITY", "the gravity property: its bodies and flag word only; no body kinds, script functions, "
                            "pumps, zones or network side");
class propGRAVITY : public propPHYS_CONT {
public:
    ~propGRAVITY() override;

    // Marks the owner entity and gives the property its default body when
    // it has none; true.
    bool Init() override;
    // Drops every body.
    void Term() override;

    uint16_t GetFlags() const { return m_flags; }
    void SetFlags(uint16_t bits) { m_flags = static_cast<uint16_t>(m_flags | bits); }
    void ClearFlags(uint16_t bits) { m_flags = static_cast<uint16_t>(m_flags & ~bits); }

    // The body list; empty while the rebuild flag is set.
    const std::vector<propGRAVITY_BODY>& GetBodies() const;
    // Appends a counted reference to the body (ignored for null); a body
    // without a handler map gets the property's.
    void AddBody(gravBODY* body);
    // The first body that accepts `object`; null when none does.
    gravBODY* FindBody(const void* object) const;
    // Every listed body is weightless, or none is listed.
    bool AreAllBodiesWeightless() const;
    // The property's handler map: what its bodies announce.
    dsPTR_MULTIMAP& GetHandlerMap() { return m_handlers; }

private:
    void DropBodies();

    dsPTR_MULTIMAP m_handlers;
    std::vector<propGRAVITY_BODY> m_bodies;
    int32_t m_nextHandle = 0;
    uint16_t m_flags = 0;
};

// Registers the class `gravity` under "prop_syncable" (its mask derived
// from that class's), the rule condition "Anim2Phys" (one parameter,
// never holds; another count fails with "Invalid State condition param
// count N", code 3) and the camera filter (dro_camera_filter.h), each
// unless registered already; false without the
// property registry or without "prop_syncable".
bool droRegisterGravityProperty();

// The gravity property of an actor: the first of class `gravity` among its
// plain properties (the cached search); null for null or none.
propGRAVITY* droFindGravityProperty(const iaIACTOR* actor);
