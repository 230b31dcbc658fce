/*
 * Holds the counters in one vector sorted by id, so that inserting and finding share the same
 * binary search. CreateItem puts a new counter into its sorted place, which lets Activate and
 * GetValues simply walk the vector from front to back.
 */
#include "engine/user/stat_user_item_set.h"

#include <algorithm>

namespace {

auto ByteOrder()
{
    return [](const std::unique_ptr<statUSER_COUNTER>& item, dsSTRID key) { return statIdLess(item->GetId(), key); };
}

}   // namespace

dsSTRID statUSER_ITEM_SET::CreateItem(const psSECTION& section)
{
    const dsSTRING type = section.GetStringDef("type", dsSTRING());
    if (!type.IsEmpty() && type != "counter" && type != "simple")
        return dsSTRID();
    auto item = std::make_unique<statUSER_COUNTER>();
    // The counter is owned locally until the insertion, so a refused section frees it on return.
    if (!item->Load(section, *this) || !item->IsValid())
        return dsSTRID();
    const dsSTRID id = item->GetId();
    const auto at = std::lower_bound(m_items.begin(), m_items.end(), id, ByteOrder());
    // The search gives the first id not less than the new one, so one comparison finds a
    // duplicate: with "a" and "c" held, "b" lands on "c" and goes in before it.
    if (at != m_items.end() && (*at)->GetId() == id)
        return dsSTRID();
    m_items.insert(at, std::move(item));
    return id;
}

statITEM* statUSER_ITEM_SET::FindItem(dsSTRID id) const
{
    const auto at = std::lower_bound(m_items.begin(), m_items.end(), id, ByteOrder());
    return at != m_items.end() && (*at)->GetId() == id ? at->get() : nullptr;
}

void statUSER_ITEM_SET::Activate(bool active)
{
    for (const std::unique_ptr<statUSER_COUNTER>& item : m_items) {
        if (active)
            item->Activate();
        else
            item->Deactivate();
    }
}

dsVECTOR_PARAM_LIST::REF statUSER_ITEM_SET::GetValues() const
{
    dsVECTOR_PARAM_LIST::REF values = dsVECTOR_PARAM_LIST::REF::Create();
    for (const std::unique_ptr<statUSER_COUNTER>& item : m_items)
        values->AddInt(item->GetId(), item->GetValue());
    return values;
}
