// The smart-object manager (smtMNG): the one actor that updates every smart
// object once a frame, at update priority 110 (after the entities, the
// script system and the player manager).
//
// Every smart-object property (so_smart_prop.h) is listed from its
// construction to its destruction, by weak reference in order of
// construction. The update walk calls each listed property's smart object's
// Update with the frame time and drops the entries whose property is gone,
// in one pass. A property's entry dies with it (the property cuts its weak
// references as it goes), so its removal needs no search, and a walk under
// way (a smart object's update may destroy another property) never loses
// its place. Between walks the listing compacts the list whenever it has
// doubled, so that it stays bounded.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_object.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"

class propSMT;

class smtMNG : public iaOBJECT {
public:
    // The update priority the manager runs at.
    static constexpr int32_t UPDATE_PRIORITY = 110;

    // Becomes the live manager when there is none.
    smtMNG();
    ~smtMNG() override;

    // The live manager; null when none exists.
    static smtMNG* Get();
    // The live manager's AddProperty; nothing without one.
    static void AddToLive(propSMT* property);

    // Appends the property (null: nothing), first dropping the dead entries
    // when the list has doubled since it was last compacted (outside the
    // walk).
    void AddProperty(propSMT* property);
    // The update walk (see the top) with the frame time.
    void Walk(float dt);

    // iaMSG_UPDATE walks with the frame time; the rest as the base handles
    // them (iaMSG_MODE_CHANGE changes the suspend mask). From its
    // termination on, the manager is no longer the live one.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;

    // Entries, dead ones included.
    int32_t Count() const { return m_properties.Count(); }
    bool IsWalking() const { return m_walking; }

private:
    // The list's size below which listing never compacts it.
    static constexpr int32_t MIN_COMPACT_AT = 64;
    void DropDead();

    dsVECTOR<dsWEAK_REF<propSMT>> m_properties;
    int32_t m_compactAt = MIN_COMPACT_AT;
    bool m_walking = false;
};

// Creates the manager, starts it with the actor manager at priority 110 and
// makes it the live one; true when one is live afterwards.
bool smtRegisterManager();
// Removes the manager smtRegisterManager started (the actor manager destroys
// it at its next purge); nothing when it started none.
void smtReleaseManager();
