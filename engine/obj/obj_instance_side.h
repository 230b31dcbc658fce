// objINSTANCE_SIDE_TABLE: objects a system keeps per 3D instance while the
// instance has no slot of its own for them.
//
// The table owns what it holds: attaching a new object deletes the one it
// replaces, and attaching null detaches and deletes. An instance that a
// table holds something for carries the table's bit, and its destructor has
// every such table delete what it holds for it (objForgetInstanceSides), so
// an instance made later at the same address starts with nothing. Few
// instances carry such an object, so a list searched in order is enough.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"

class objINSTANCE;

// What an instance's destructor calls on the tables that hold something for
// it. At most objINSTANCE_SIDE_TABLES tables exist at a time.
class objINSTANCE_SIDE_TABLE_BASE {
public:
    objINSTANCE_SIDE_TABLE_BASE(const objINSTANCE_SIDE_TABLE_BASE&) = delete;
    objINSTANCE_SIDE_TABLE_BASE& operator=(const objINSTANCE_SIDE_TABLE_BASE&) = delete;

    // Deletes what the table holds for the instance, which is being destroyed.
    virtual void Forget(objINSTANCE* instance) = 0;
    // How many instances it holds something for.
    virtual int32_t Count() const = 0;

protected:
    // Takes a free bit (a fatal stop when none is left) and gives it back.
    objINSTANCE_SIDE_TABLE_BASE();
    virtual ~objINSTANCE_SIDE_TABLE_BASE();

    // The bit of the table in objINSTANCE's side mask.
    uint8_t Bit() const { return m_bit; }
    // Marks or clears the table's bit on the instance.
    void Mark(objINSTANCE* instance, bool holds) const;

private:
    uint8_t m_bit = 0;
};

inline constexpr int32_t objINSTANCE_SIDE_TABLES = 8;

// Called by objINSTANCE's destructor for an instance with side bits: each
// table whose bit it carries forgets it.
void objForgetInstanceSides(objINSTANCE* instance, uint8_t sideBits);

// What every table holds, together. Once every instance has gone (the end
// of the shut-down) it is 0: an object still held is a body set (the
// animation's or the physics') of an instance that was never destroyed.
int32_t objCountInstanceSides();
// Says on the debug output what the tables still hold, as the last step of
// the shut-down: "objects: no body set left at shut-down", else "objects: N
// body sets left at shut-down".
void objReportInstanceSides();

template <class T>
class objINSTANCE_SIDE_TABLE final : public objINSTANCE_SIDE_TABLE_BASE {
public:
    objINSTANCE_SIDE_TABLE() = default;
    ~objINSTANCE_SIDE_TABLE() override
    {
        for (int32_t i = 0; i < m_links.Count(); ++i) {
            Mark(m_links[i].instance, false);
            delete m_links[i].value;
        }
    }

    // The object of the instance; null when it has none.
    T* Get(const objINSTANCE* instance) const
    {
        const int32_t i = instance ? Find(instance) : -1;
        return i >= 0 ? m_links[i].value : nullptr;
    }

    // The first instance whose object `match(object)` accepts; null when none.
    template <class MATCH>
    objINSTANCE* FindInstance(MATCH match) const
    {
        for (int32_t i = 0; i < m_links.Count(); ++i)
            if (match(*m_links[i].value))
                return m_links[i].instance;
        return nullptr;
    }

    // Gives the instance `value` (null detaches); a previous object is deleted.
    void Attach(objINSTANCE* instance, T* value)
    {
        if (!instance)
            return;
        const int32_t i = Find(instance);
        if (i < 0) {
            if (value) {
                m_links.Push(LINK{instance, value});
                Mark(instance, true);
            }
            return;
        }
        T* old = m_links[i].value;
        if (value) {
            m_links[i].value = value;
        } else {
            m_links[i] = m_links[m_links.Count() - 1];
            m_links.Truncate(m_links.Count() - 1);
            Mark(instance, false);
        }
        // Deleted once the table no longer lists it, so that what its
        // destructor reaches sees the table as it now is.
        if (old != value)
            delete old;
    }

    void Forget(objINSTANCE* instance) override { Attach(instance, nullptr); }
    int32_t Count() const override { return m_links.Count(); }

private:
    struct LINK {
        objINSTANCE* instance;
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
