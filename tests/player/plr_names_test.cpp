// The player's start-up names: each resolved once, shared by every user and
// equal to the name resolved anew from its text.
#include "engine/player/plr_names.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(PlrNames, EachNameIsResolvedOnceAndEqualsItsText)
{
    // Bound by reference, so the address check below sees the table itself and not a copy of it.
    const plrNAMES& names = plrGetNames();
    EXPECT_EQ(&plrGetNames(), &names) << "one table for every user";
    // The rows hold references to the table's own members, so a mismatch is one in the shared
    // table.
    struct ID_CASE {
        const dsSTRID& id;
        const char* text;
    };
    const ID_CASE ids[] = {
        {names.cbHealthChanged, "cb_health_changed"},
        {names.cbDmgModifier, "cb_dmg_modifier"},
        {names.moveForward, "move_forward"},
        {names.moveBackward, "move_backward"},
        {names.moveLeft, "move_left"},
        {names.moveRight, "move_right"},
        {names.dbgWpnChange, "dbg_wpn_change"},
        {names.dbgUnlimitedAmmo, "dbg_unlimited_ammo"},
        {names.dbgGodMode, "dbg_god_mode"},
        {names.dbgSwitchPathHint, "dbg_switch_path_hint"},
        {names.navObjIndicator, "NavObjIndicator"},
        {names.hud, "hud"},
        {names.uiEntityMarkerAdd, "uiEntityMarkerAdd"},
        {names.uiEntityMarkerUpdate, "uiEntityMarkerUpdate"},
    };
    for (const ID_CASE& c : ids) {
        EXPECT_EQ(c.id, dsSTRID(c.text)) << c.text;
        // EXPECT_EQ on two character pointers compares addresses, so this asks more than equal
        // ids: both must hand out the very same stored text.
        EXPECT_EQ(c.id.GetStr(), dsSTRID(c.text).GetStr()) << "one interned text, compared by address";
        // The address check would still hold if both sides returned the same wrong text; this one
        // compares the characters with the literal.
        EXPECT_STREQ(c.id.GetStr(), c.text);
    }
    struct FLAG_CASE {
        const fsmNAME_ID& flag;
        const char* text;
    };
    const FLAG_CASE flags[] = {
        {names.sprintOn, "sprint_on"},   {names.disableSprint, "disable_sprint"},
        {names.forceWalk, "force_walk"}, {names.crouchOn, "crouch_on"},
        {names.falling, "falling"},
    };
    for (const FLAG_CASE& c : flags)
        EXPECT_EQ(c.flag, fsmNAME_ID(c.text)) << c.text;
    struct KEY_CASE {
        const ctrlCONTEXT_KEY& key;
        const char* text;
    };
    const KEY_CASE keys[] = {
        {names.descCamera, "plr_camera"},
        {names.descCameraBase, "plr_camera_base"},
        {names.hoInteraction, "ho_itrc"},
        {names.infoLocator, "infoLocator"},
        {names.hoEnterQueryRefine, "hoEnterQueryRefine"},
        {names.straightDetector, "straightDetector"},
        {names.hoChangeCtrlCache, "hoChangeCtrlCache"},
        {names.hoCdtQuery, "hoCdtQuery"},
        {names.hoChangeOutCtrlCache, "hoChangeOutCtrlCache"},
        {names.storedInput, "storedInput"},
        {names.moveStickyData, "moveStickyData"},
    };
    for (const KEY_CASE& c : keys) {
        // Registering a text that is already registered must give back the existing key. If it
        // took a new slot, the index check below would fail.
        const ctrlCONTEXT_KEY again = ctrlCONTEXT_KEY::Registered(dsSTRID(c.text));
        EXPECT_EQ(c.key.id, again.id) << c.text;
        EXPECT_EQ(c.key.index, again.index) << c.text;
        // Two failed registrations would agree with each other on NO_INDEX and pass the comparison
        // above, so a real index is asked for as well.
        EXPECT_NE(c.key.index, ctrlCONTEXT_KEY::NO_INDEX) << c.text;
    }
    // The camera's item and the description key of one text are one key.
    EXPECT_EQ(names.descCameraBase.index, names.cameraItem.index);
}

}   // namespace
