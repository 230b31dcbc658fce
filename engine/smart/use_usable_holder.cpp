/*
 * Keeps a weak reference to the actor holding a usable, set by Attach and released by Detach.
 */
#include "engine/smart/use_usable_holder.h"

#include "engine/actor/ia_actor.h"

useUSABLE_HOLDER::~useUSABLE_HOLDER() { m_holder.Release(); }

void useUSABLE_HOLDER::Attach(iaIACTOR* actor)
{
    if (!actor) {
        Detach();
        return;
    }
    if (m_holder.Get() == actor)
        return;
    m_holder.Set(actor);
}

void useUSABLE_HOLDER::Detach() { m_holder.Release(); }
