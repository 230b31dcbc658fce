// entENTITY: the managed object of an entity class, the objects a class
// description of the `entity` family (actor/ent_desc.h) describes.
//
// The least form the entity families built so far need: the class's
// description (shared and counted), the entity's name (the name its scene
// instance and its script object go by), the entity flag word and the
// update priority of entities. Message handling is the managed object's
// (actor/ia_object.h); families derived from entities add their own
// messages in front of it and pass every message on to
// entENTITY::DefaultMessage.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ent_desc.h"
#include "engine/actor/ia_object.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"

// Bits of the entity flag word.
enum : uint32_t { entFLAG_SHOOTABLE = 0x400, entFLAG_AIMABLE = 0x800 };

// Update priority of every entity.
constexpr int32_t entUPDATE_PRIORITY = 70;

class entENTITY : public iaOBJECT {
public:
    // Update priority 70, flags shootable and aimable, no description.
    entENTITY();
    ~entENTITY() override;

    // The description of the entity's class; null until set.
    entity* GetDesc() const { return m_desc.Get(); }
    void SetDesc(entity* desc) { m_desc = desc; }

    const dsSTRING& GetName() const { return m_name; }
    void SetName(const dsSTRING& name) { m_name = name; }

    uint32_t GetEntityFlags() const { return m_entityFlags; }

private:
    dsREF_PTR<entity> m_desc;
    dsSTRING m_name;
    uint32_t m_entityFlags = entFLAG_SHOOTABLE | entFLAG_AIMABLE;
};
