// The usable system: the program-wide list of usables.
//
// Usables that any player may use wherever the player stands (rather than
// the ones a processor's owner carries) add themselves to this list; a
// player's use processor walks it once a frame. The list holds weak
// references in the order the usables were added; an entry whose usable
// has died stays until a walk removes it (RemoveDeadAt). The list is
// emptied, and its storage freed, when a level ends (message 1013).
//
// The system is a managed object the actor manager runs; one exists at a
// time (Get).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_object.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/use_usable.h"

class useUSABLE_SYSTEM : public iaOBJECT {
public:
    useUSABLE_SYSTEM();
    ~useUSABLE_SYSTEM() override;

    // The live system; null when none exists.
    static useUSABLE_SYSTEM* Get();

    // Appends a weak reference to the usable unless an entry refers to it
    // already. A null usable changes nothing.
    void AddUsable(useUSABLE* usable);
    // Removes the entry that refers to the usable; the entries after it move
    // up one place, keeping their order. Nothing changes when none does.
    void RemoveUsable(useUSABLE* usable);
    // Removes the entry at `index` (a walk dropping a dead usable).
    void RemoveAt(int32_t index);

    int32_t Count() const { return m_usables.Count(); }
    // The usable of the entry; null when it has died or the index is out of
    // range.
    useUSABLE* GetAt(int32_t index) const;
    bool IsEntryAlive(int32_t index) const { return GetAt(index) != nullptr; }

    // Message 1013 (level ended) releases every entry, frees the storage and
    // replies iaREPLY_CONTINUE; the others as the base handles them. From
    // its termination (message 2) on, the system is no longer the live one.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;

private:
    int32_t IndexOf(const useUSABLE* usable) const;

    dsVECTOR<dsWEAK_REF<useUSABLE>> m_usables;
};
