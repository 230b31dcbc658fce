// The smart-object manager (smtMNG): the one actor that updates every smart
// object once a frame, at update priority 110 (after the entities, the
// script system and the player manager).
//
// Every smart-object property (so_smart_prop.h) is listed from its
// construction to its destruction, by weak reference in order of
// construction. The update walk calls each listed property's smart object's
// Update with the frame time; an entry whose property is gone is dropped
// where the walk or the next listing meets it. A property destroyed while
// the walk runs only empties its entry, so the walk never loses its place.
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
    // The live manager's AddProperty and RemoveProperty; nothing without one.
    static void AddToLive(propSMT* property);
    static void RemoveFromLive(propSMT* property);

    // Drops every dead entry (outside the walk), then appends the property
    // (null: nothing).
    void AddProperty(propSMT* property);
    // Removes the property's entry, dropping dead entries on the way; while
    // the walk runs, only empties it.
    void RemoveProperty(propSMT* property);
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
    dsVECTOR<dsWEAK_REF<propSMT>> m_properties;
    bool m_walking = false;
};

// Creates the manager, starts it with the actor manager at priority 110 and
// makes it the live one; true when one is live afterwards.
bool smtRegisterManager();
// Removes the manager smtRegisterManager started (the actor manager destroys
// it at its next purge); nothing when it started none.
void smtReleaseManager();
