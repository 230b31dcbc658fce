// cdtINSTANCE_ITEMS: an instance's named collision items, the parts of its
// collision that game code picks by name (a character's capsules).
//
// Each item has a descriptor (its name, the node index of the model object
// it covers, whether its collision may be switched off, the index of the
// collision part it stands for) and may link to a next item: linked items
// form chains, which a caller walks from an item to the first one it knows
// (GetNext). Links are checked when made, and a walk is bounded by Count()
// steps, so a looping chain ends.
//
// The instance owns its items (objINSTANCE::SetCollisionItems). The least
// form reads them from the section "cdt_items" of the instance's own
// parameters, else of its template's script: one sub-section per item, its key the
// item's name, with the keys "object" (the model object's name; an unknown
// name leaves the item without an object, -1), "removable" (bool, false),
// "part" (int, -1: the item's own position among those read) and "link"
// (the name of another item: its first item of that name becomes the next;
// an unknown name or the item itself links nothing).
//
// The switched-off collision parts: SetPartOff marks a part, RestoreParts
// clears every mark. The instance's collision tests over its template's
// shapes skip a marked part (its index the shape's position in the
// template's shape list); the physics bodies made for the instance do not
// read the marks.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"

class objINSTANCE;
class psSECTION;

struct cdtINSTANCE_ITEM_DESC {
    dsSTRID name;
    int16_t objectIndex = -1;   // node index of the model object; -1 none
    bool removable = false;     // its collision part may be switched off
    int32_t partIndex = -1;     // the collision part it stands for; -1 none
};

class cdtINSTANCE_ITEMS {
public:
    // Appends an item without a link; its index.
    int32_t Add(const cdtINSTANCE_ITEM_DESC& desc);
    // Item `item` links to `next` (-1: no link). False, nothing changed,
    // for an index out of range or a link to itself.
    bool Link(int32_t item, int32_t next);

    int32_t Count() const { return m_items.Count(); }
    // Null out of range.
    const cdtINSTANCE_ITEM_DESC* GetDesc(int32_t item) const;
    // The linked item; -1 without one or out of range.
    int32_t GetNext(int32_t item) const;
    // The indices of the items of that name, in order, appended to `out`.
    // The name is looked up without interning: a text no id has yet
    // matches nothing.
    void Collect(const char* name, dsVECTOR<int32_t>& out) const;
    // The first item of that name; -1 without one.
    int32_t Find(dsSTRID name) const;

    void SetPartOff(int32_t part);
    void RestoreParts() { m_partsOff.Clear(); }
    bool IsPartOff(int32_t part) const;
    bool AnyPartOff() const { return !m_partsOff.IsEmpty(); }

    // The items of the section "cdt_items" of `params` (see the top), the
    // objects looked up in `instance`'s tree; null when the section is
    // missing or holds no item.
    static cdtINSTANCE_ITEMS* FromParams(const psSECTION& params, const objINSTANCE& instance);

private:
    struct ITEM {
        cdtINSTANCE_ITEM_DESC desc;
        int32_t next = -1;
    };
    dsVECTOR<ITEM> m_items;
    dsVECTOR<int32_t> m_partsOff;
};
