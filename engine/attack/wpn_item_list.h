// "item_list" (under "prop_syncable"): the items a character drops.
//
// Its class section lists item entity classes, one sub-section each, named
// by the class: "throwProbability" (float, percent, 0), "ammoCoeff" (float,
// 1.0) and "count" (int, 1). A derived class's entry of the same name
// replaces the three values; new names join the table in the order of their
// interned ids.
//
// ThrowAllItems (the script function "ThrowAllItems()" on the owner's class,
// which runs it on the first item list of the calling object's property
// tree) draws once per entry from [0, 100) with the shared random generator;
// an entry whose draw is below its probability drops `count` items of its
// class (none for a count of 0 or less). One drop:
//   - nothing on a machine that does not host the owner (an owner with a
//     "prop_syncable_entity" while a session runs elsewhere); the draws are
//     still made;
//   - placement: the owner's matrix without its scale, moved 1.0 along its
//     own up axis;
//   - name: owner name + "_itm" + this machine's client number (0 without a
//     session) + a process-wide drop counter, cut to 63 characters; with the
//     instance parameter "isActivate" = true;
//   - a "phys" property of the item is woken and its body "main" kicked
//     within 90 degrees of the item's up axis (1.0 linear, 35.0 spin);
//   - the item's script: a = "GetDefaultAmmo"() (0 without it) x "ammoCoeff",
//     truncated; a negative a stops; else "SetAmmo"(a), then
//     "OnThrow"(owner's script object), each only when the class has it.
// A class that cannot be made is skipped (its counter value is spent).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_strid.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/os/ds_class_mask.h"

class entENTITY;

class wpnITEM_LIST_DESC : public propSYNCABLE_DESC {
public:
    struct ITEM {
        dsSTRID className;
        float throwProbability = 0.0f;
        float ammoCoeff = 1.0f;
        int32_t count = 1;
    };

    // The mask of "item_list".
    const dsCLASS_MASK& GetClassMask() const override;
    // The syncable keys, then every sub-section as an item entry (above).
    void ReadParams(const psSECTION& section, const char* context) override;
    // The property build, then RegisterNatives on the class built.
    bool BuildClass(bool argument, bool force) override;
    // The base step, then, unless skipNatives or the class has it,
    // "ThrowAllItems()"; 0 when it fails to register.
    int RegisterNatives(const sslCLASS_REF& cls) override;
    bool HasScriptInterface() const override { return true; }

    const std::vector<ITEM>& GetItems() const { return m_items; }

    // Set by a class that registers no script function.
    bool skipNatives = false;

    static dsCLASS_MASK s_classMask;

private:
    std::vector<ITEM> m_items;   // in the order of the class names' ids
};

class wpnITEM_LIST : public propSYNCABLE {
public:
    // Every entry's draw, and the drops of those that win (see the top).
    void ThrowAllItems();
    // One item of the class with the ammunition factor; the made entity, or
    // null when nothing was made (not the host, or the class failed).
    entENTITY* DropItem(dsSTRID className, float ammoCoeff);
};

// The first item list of the tree (depth first, the root itself when it is
// one); null for none or before registration.
wpnITEM_LIST* wpnFindItemList(propBASE* root);
// Registers "item_list" under "prop_syncable"; true when it is there
// afterwards, and when there is no property brand at all; false when the
// brand lacks "prop_syncable".
bool wpnRegisterItemList();
