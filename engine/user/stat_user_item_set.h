// The user statistics' items: the user counters of "user_stat.ps"'s
// "items", owned by the statistics manager (gs_user_stat.h) with player id
// -1 and kept in the byte order of their ids.
//
// An item section's "type" missing, empty, "counter" or "simple" makes a
// statUSER_COUNTER (stat_item.h); another type, an invalid id or an id
// already held drops the section. The counters count their events between
// Activate(true) and Activate(false), each starting again from 0.
//
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "engine/ds/ds_param_list.h"
#include "engine/user/stat_item.h"

class statUSER_ITEM_SET final : public statITEM_SET {
public:
    statUSER_ITEM_SET() : statITEM_SET(-1) {}

    dsSTRID CreateItem(const psSECTION& section) override;
    statITEM* FindItem(dsSTRID id) const override;

    // Every counter's Activate (true) or Deactivate (false).
    void Activate(bool active);
    // Each counter's GetValue (0 reported as -1) under its id, in id order:
    // what a final stat table row holds of the items.
    dsVECTOR_PARAM_LIST::REF GetValues() const;
    int GetCount() const { return int(m_items.size()); }

private:
    std::vector<std::unique_ptr<statUSER_COUNTER>> m_items;
};
