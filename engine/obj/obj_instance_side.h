// objINSTANCE_SIDE_TABLE: objects a system keeps per 3D instance while the
// instance has no slot of its own for them.
//
// The table owns what it holds: attaching a new object deletes the one it
// replaces, and attaching null detaches and deletes. Few instances carry
// such an object, so a list searched in order is enough.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"

class objINSTANCE;

template <class T>
class objINSTANCE_SIDE_TABLE {
public:
    objINSTANCE_SIDE_TABLE() = default;
    ~objINSTANCE_SIDE_TABLE()
    {
        for (int32_t i = 0; i < m_links.Count(); ++i)
            delete m_links[i].value;
    }
    objINSTANCE_SIDE_TABLE(const objINSTANCE_SIDE_TABLE&) = delete;
    objINSTANCE_SIDE_TABLE& operator=(const objINSTANCE_SIDE_TABLE&) = delete;

    // The object of the instance; null when it has none.
    T* Get(const objINSTANCE* instance) const
    {
        const int32_t i = instance ? Find(instance) : -1;
        return i >= 0 ? m_links[i].value : nullptr;
    }

    // Gives the instance `value` (null detaches); a previous object is deleted.
    void Attach(const objINSTANCE* instance, T* value)
    {
        if (!instance)
            return;
        const int32_t i = Find(instance);
        if (i < 0) {
            if (value)
                m_links.Push(LINK{instance, value});
            return;
        }
        if (m_links[i].value != value)
            delete m_links[i].value;
        if (value) {
            m_links[i].value = value;
            return;
        }
        m_links[i] = m_links[m_links.Count() - 1];
        m_links.Truncate(m_links.Count() - 1);
    }

private:
    struct LINK {
        const objINSTANCE* instance;
        T* value;
    };

    int32_t Find(const objINSTANCE* instance) const
    {
        for (int32_t i = 0; i < m_links.Count(); ++i)
            if (m_links[i].instance == instance)
                return i;
        return -1;
    }

    dsVECTOR<LINK> m_links;
};
