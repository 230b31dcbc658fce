/*
 * Keeps an instance's collision items in one list where an item's index is its identity, so
 * descriptors, links and name searches all work on positions that stay valid as items are
 * appended. FromParams builds the list in two passes, first the items and then their links,
 * because a link may name an item further down. The switched-off parts are a separate list of part
 * numbers, not tied to the items that stand for them.
 */
#include "engine/obj/obj_cdt_items.h"

#include "engine/ds/ds_string.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_section.h"

int32_t cdtINSTANCE_ITEMS::Add(const cdtINSTANCE_ITEM_DESC& desc)
{
    ITEM item;
    item.desc = desc;
    return m_items.Push(item);
}

bool cdtINSTANCE_ITEMS::Link(int32_t item, int32_t next)
{
    // Only a direct self-link is refused; 0 to 1 and 1 back to 0 are both accepted, so a walk over
    // GetNext needs its own step limit.
    if (item < 0 || item >= m_items.Count() || next < -1 || next >= m_items.Count() || next == item)
        return false;
    m_items[item].next = next;
    return true;
}

const cdtINSTANCE_ITEM_DESC* cdtINSTANCE_ITEMS::GetDesc(int32_t item) const
{
    return item >= 0 && item < m_items.Count() ? &m_items[item].desc : nullptr;
}

int32_t cdtINSTANCE_ITEMS::GetNext(int32_t item) const
{
    return item >= 0 && item < m_items.Count() ? m_items[item].next : -1;
}

void cdtINSTANCE_ITEMS::Collect(const char* name, dsVECTOR<int32_t>& out) const
{
    if (!name || !*name)
        return;
    const dsSTRID id(name, true);
    if (!id.IsValid())
        return;
    for (int32_t i = 0; i < m_items.Count(); ++i)
        if (m_items[i].desc.name == id)
            out.Push(i);
}

int32_t cdtINSTANCE_ITEMS::Find(dsSTRID name) const
{
    for (int32_t i = 0; i < m_items.Count(); ++i)
        if (m_items[i].desc.name == name)
            return i;
    return -1;
}

void cdtINSTANCE_ITEMS::SetPartOff(int32_t part)
{
    // A part is listed once however often it is switched off.
    if (part >= 0 && !IsPartOff(part))
        m_partsOff.Push(part);
}

bool cdtINSTANCE_ITEMS::IsPartOff(int32_t part) const
{
    for (int32_t off : m_partsOff)
        if (off == part)
            return true;
    return false;
}

cdtINSTANCE_ITEMS* cdtINSTANCE_ITEMS::FromParams(const psSECTION& params, const objINSTANCE& instance)
{
    psSECTION table;
    if (params.IsNull() || !params.ReadSection("cdt_items", table) || table.Count() == 0)
        return nullptr;
    auto* items = new cdtINSTANCE_ITEMS;
    dsVECTOR<dsSTRING> links;
    for (int i = 0; i < table.Count(); ++i) {
        psSECTION one;
        if (!psDataToSection(table.GetValueAt(i), one))
            continue;
        cdtINSTANCE_ITEM_DESC desc;
        desc.name = table.GetKeyName(i);
        dsSTRING object;
        if (one.GetString("object", object))
            if (const m3dOBJECT* node = instance.FindObject(object.CStr()))
                desc.objectIndex = node->nodeIndex;
        int removable = 0;
        if (one.GetBool("removable", removable))
            desc.removable = removable != 0;
        // Read before Add, so this is the index the item is about to get. Entries that are not
        // sections use up no number: if the second of three is skipped, the third gets part 1.
        desc.partIndex = items->Count();
        int part = 0;
        if (one.GetInt("part", part))
            desc.partIndex = part;
        items->Add(desc);
        dsSTRING link;
        one.GetString("link", link);
        // Pushed even when empty, so that links[i] belongs to item i.
        links.Push(link);
    }
    // Find gives -1 for an unknown name, which Link stores as no link.
    for (int32_t i = 0; i < links.Count(); ++i)
        if (!links[i].IsEmpty())
            items->Link(i, items->Find(dsSTRID(links[i].CStr(), true)));
    if (items->Count() == 0) {
        delete items;
        return nullptr;
    }
    return items;
}
