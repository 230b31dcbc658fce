// droKEPT_PROPERTY: another property of the owner, found once and kept by
// weak reference, for a property that asks for it often (every frame, every
// question of the gravity link).
//
// The search runs at the first Get and again whenever the owner's container
// is another one, or holds a different number of properties of its own,
// than at the last search (a container's lists only grow: a property added
// to it later, as code that builds a tree by hand does, is found then; one
// added to a nested container alone is not noticed). Between searches Get
// answers the kept property, or null once it is gone or when none was
// found.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_container.h"
#include "engine/ds/ds_ref.h"

template <class PROPERTY, PROPERTY* (*FIND)(const iaIACTOR*)>
class droKEPT_PROPERTY {
public:
    PROPERTY* Get(const iaIACTOR* owner)
    {
        const propCONTAINER* container = owner ? owner->GetContainer() : nullptr;
        const int32_t count =
            container ? container->GetPlainProperties().Count() + container->GetNamedProperties().Count() : -1;
        if (!m_searched || container != m_container || count != m_count) {
            m_property.Set(FIND(owner));
            m_container = container;
            m_count = count;
            m_searched = true;
        }
        return m_property.Get();
    }

private:
    dsWEAK_REF<PROPERTY> m_property;
    const propCONTAINER* m_container = nullptr;
    int32_t m_count = -1;
    bool m_searched = false;
};
