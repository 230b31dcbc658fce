/*
 * Checks the tables that turn names and context keys into small numbers, the flag sets indexed by
 * those numbers, and the ids and keys made at start-up. Many tests work on process-wide tables,
 * where a registered name stays for the tests that follow. They therefore use texts of their own
 * and compare counts and neighbouring indices instead of fixed numbers. Tests that need a full or
 * empty table build a local one. Refusals are observed through a log hook that gathers the lines
 * in one shared vector.
 */
#include "engine/fsm/fsm_names.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_startup.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/use_processor.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_array.h"

namespace {

// The hook is a plain function pointer without user data, so its lambda can capture nothing and
// must write to a variable at file scope.
std::vector<std::string> gNamesLog;

// Captures the log output for the life of the object.
struct LOG_CAPTURE {
    // Starting a capture discards the lines of an earlier one, so two captures must not overlap.
    LOG_CAPTURE()
    {
        gNamesLog.clear();
        // Null text is kept as an empty string, because a std::string cannot be built from a null
        // pointer.
        m_previous = osSetLogOutputHook([](const char* text) { gNamesLog.push_back(text ? text : ""); });
    }
    // Puts the former hook back even when an ASSERT leaves the test early.
    ~LOG_CAPTURE() { osSetLogOutputHook(m_previous); }

private:
    osOUTPUT_HOOK m_previous;
};

// Copies the texts out, so that lists can be compared and printed by content.
std::vector<std::string> Texts(const dsVECTOR<dsSTRID>& ids)
{
    std::vector<std::string> out;
    for (const dsSTRID& id : ids)
        out.push_back(id.GetStr());
    return out;
}

}   // namespace

TEST(FsmNames, OneNumberPerNameAndTheEmptyNameIsZero)
{
    fsmNAME_ID first("names_test_once");
    // Taken after the first registration; the two constructions below must find the name and leave
    // the count alone.
    int count = fsmNameTable().Count();
    fsmNAME_ID again(dsSTRID("names_test_once"));
    fsmNAME_ID fromString(dsSTRING("names_test_once"));
    EXPECT_EQ(again, first);
    EXPECT_EQ(fromString, first);
    EXPECT_EQ(fsmNameTable().Count(), count);
    EXPECT_STREQ(first.GetName().GetStr(), "names_test_once");

    fsmNAME_ID other("names_test_other");
    // Holds only while nothing registers a name between the two, and while no other test uses
    // "names_test_other" earlier in the same process.
    EXPECT_EQ(other.index, first.index + 1);   // appended at the end
    EXPECT_EQ(fsmNAME_ID().index, fsmNAME_ID::NONE);
    EXPECT_EQ(fsmNAME_ID("").index, fsmNAME_ID::NONE);
    EXPECT_EQ(gFsmNameEmpty.index, fsmNAME_ID::NONE);
    // Number 0 is the empty name's own place, so looking it up gives an id that is not valid.
    EXPECT_FALSE(fsmNameTable().GetName(0).IsValid());
}

TEST(FsmNames, StartUpNamesInTheirOrder)
{
    // The order is part of what is tested: a name added to or moved in the start-up list must take
    // the same place in both arrays here.
    const char* const texts[] = {"hideout",
                                 "cover_is_reached",
                                 "uncontrolled",
                                 "falling",
                                 "falling_stuck",
                                 "dead",
                                 "smart_obj",
                                 "unconscious",
                                 "wln",
                                 "low_g",
                                 "ragdoll",
                                 "cut_scene_actor",
                                 "disable_use",
                                 "aiming_none",
                                 "disable_run",
                                 "disable_walk",
                                 "disable_wpn",
                                 "minizoom",
                                 "minizoom_is_reached",
                                 "loco_stay",
                                 "loco_walk",
                                 "loco_run",
                                 "loco_sprint",
                                 "loco_lay",
                                 "loco_crouch",
                                 "loco_crouch_move",
                                 "floor_ho_minizoom",
                                 "wln_ho_minizoom"};
    const fsmNAME_ID* globals[] = {
        &gFsmNameHideout,      &gFsmNameCoverIsReached, &gFsmNameUncontrolled,      &gFsmNameFalling,
        &gFsmNameFallingStuck, &gFsmNameDead,           &gFsmNameSmartObj,          &gFsmNameUnconscious,
        &gFsmNameWln,          &gFsmNameLowG,           &gFsmNameRagdoll,           &gFsmNameCutSceneActor,
        &gFsmNameDisableUse,   &gFsmNameAimingNone,     &gFsmNameDisableRun,        &gFsmNameDisableWalk,
        &gFsmNameDisableWpn,   &gFsmNameMinizoom,       &gFsmNameMinizoomIsReached, &gFsmNameLocoStay,
        &gFsmNameLocoWalk,     &gFsmNameLocoRun,        &gFsmNameLocoSprint,        &gFsmNameLocoLay,
        &gFsmNameLocoCrouch,   &gFsmNameLocoCrouchMove, &gFsmNameFloorHoMinizoom,   &gFsmNameWlnHoMinizoom};
    // Keeps the two lists equal in length, as the loop uses one index for both.
    static_assert(std::size(texts) == std::size(globals));
    for (size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_STREQ(globals[i]->GetName().GetStr(), texts[i]);
        // fsmNameIndex() would append an unknown name, so a missing one shows up here as a
        // different number.
        EXPECT_EQ(fsmNameIndex(dsSTRID(texts[i])), globals[i]->index) << texts[i];
        // Only the distance to the previous name is checked; the first may start at any number.
        if (i > 0) {
            EXPECT_EQ(globals[i]->index, globals[i - 1]->index + 1) << texts[i];
        }
    }
    // The loop has shown the indices rising by one, so the last is the highest and this single
    // check proves that all of them fit in a flag set.
    EXPECT_LT(gFsmNameWlnHoMinizoom.index, STRID_FLAGS::CAPACITY);
}

TEST(FsmNames, FullListRefusesNewNamesAndLogsOnce)
{
    LOG_CAPTURE log;
    // A local table, so filling it leaves no mark on the shared one.
    fsmNAME_TABLE table;
    ASSERT_EQ(table.Count(), 1);   // the empty name
    dsSTRID_TABLE strings;
    char text[16];
    // Number 0 is taken by the empty name, so "n1" gets 1 and the last, "n65534", gets 65534. That
    // makes 65535 entries, the number expected below.
    for (int i = 1; i < fsmNAME_TABLE::MAX_NAMES; ++i) {
        snprintf(text, sizeof text, "n%d", i);
        // ASSERT stops at the first mismatch, where EXPECT could print tens of thousands of
        // failures.
        ASSERT_EQ(table.Index(strings.Intern(text)), i);
    }
    EXPECT_EQ(table.Count(), 65535);
    EXPECT_EQ(table.Index(strings.Intern("n77")), 77);   // known names still answer
    // Two different names are refused, yet the log is expected to hold one line, about the first
    // of them.
    EXPECT_EQ(table.Index(strings.Intern("one_more")), -1);
    EXPECT_EQ(table.Index(strings.Intern("and_another")), -1);
    EXPECT_EQ(table.Count(), 65535);
    // The refused name was not half added: a plain search does not find it either.
    EXPECT_EQ(table.Find(strings.Intern("one_more")), -1);
    // The highest number in use is 65534, so this is the first one past the end.
    EXPECT_FALSE(table.GetName(65535).IsValid());
    // ASSERT, because the next line reads element 0.
    ASSERT_EQ(gNamesLog.size(), 1u);
    EXPECT_NE(gNamesLog[0].find("'one_more'"), std::string::npos) << gNamesLog[0];
}

TEST(FsmNames, FlagSetsFromNames)
{
    fsmNAME_ID a("flagnames_a"), b("flagnames_b");
    STRID_FLAGS flags;
    flags.Set(3);
    // One name known beforehand, one new and one repeated: three entries that must end as two
    // flags.
    dsSTRID list[] = {dsSTRID("flagnames_a"), dsSTRID("flagnames_new"), dsSTRID("flagnames_a")};
    flags.FromNameList(list, 3);   // clears first
    EXPECT_FALSE(flags.Test(3));
    EXPECT_TRUE(flags.Test(a.index));
    EXPECT_FALSE(flags.Test(b.index));
    // Had FromNameList() not registered this name, it would get a fresh number here, whose flag is
    // not set.
    fsmNAME_ID registered("flagnames_new");
    EXPECT_TRUE(flags.Test(registered.index));
    EXPECT_EQ(Texts(flags.GetNames()).size(), 2u);

    // A single name also replaces the whole set: the two flags from the list are gone afterwards.
    flags.FromName(b.index);
    EXPECT_EQ(Texts(flags.GetNames()), std::vector<std::string>{"flagnames_b"});
    STRID_FLAGS copy;
    copy.Assign(flags);
    EXPECT_EQ(copy, flags);
    EXPECT_TRUE(STRID_FLAGS().GetNames().IsEmpty());
}

// Numbers start at 0, so a count above 70 means that 70 is in use. The filling loop adds one new
// name per pass and does nothing when earlier tests have already registered enough.
TEST(FsmNames, GetNamesGivesExactlyTheSetBitsSortedById)
{
    // Make sure numbers 3 and 70 are taken.
    for (int i = 0; fsmNameTable().Count() <= 70; ++i)
        fsmNameIndex(dsSTRID(("getnames_fill_" + std::to_string(i)).c_str()));
    STRID_FLAGS flags;
    // Set in falling order, with the two numbers far apart, so the result cannot simply echo the
    // calls.
    flags.Set(70);
    flags.Set(3);
    dsVECTOR<dsSTRID> names = flags.GetNames();
    ASSERT_EQ(names.Count(), 2);
    dsSTRID n3 = fsmNameTable().GetName(3), n70 = fsmNameTable().GetName(70);
    // The sort goes by the address of the text, which can differ from run to run, so either order
    // of the two names is accepted.
    EXPECT_TRUE((names[0] == n3 && names[1] == n70) || (names[0] == n70 && names[1] == n3));
    // Compared as integers, since `<` on pointers into unrelated objects has no dependable result.
    EXPECT_LT(reinterpret_cast<uintptr_t>(names[0].GetStr()), reinterpret_cast<uintptr_t>(names[1].GetStr()));
}

TEST(FsmNames, ReadNamesTakesEveryElementAsText)
{
    dsDataRuntimeInit();
    psARRAY array;
    array.Append(dsDATA(dsSTRING("readnames_word")));
    // A number is taken by its text, so 42 sets the flag of the name "42".
    array.Append(dsDATA(42));
    STRID_FLAGS flags;
    fsmNAME_ID kept("readnames_kept");
    flags.Set(kept.index);
    flags.ReadNames(array);
    // Unlike FromNameList(), which replaces the set, ReadNames() adds to it.
    EXPECT_TRUE(flags.Test(kept.index));   // flags already set stay
    EXPECT_TRUE(flags.Test(fsmNAME_ID("readnames_word").index));
    EXPECT_TRUE(flags.Test(fsmNAME_ID("42").index));
    EXPECT_EQ(fsmNameTable().Find(dsSTRID("42")), fsmNAME_ID("42").index);

    STRID_FLAGS none;
    none.ReadNames(psARRAY());   // a null array adds nothing
    EXPECT_TRUE(none.IsEmpty());
}

TEST(FsmContextKeys, RegistrationOrderGivesTheIndexNotTheSortedPlace)
{
    ctrlCONTEXT_KEY_TABLE table;
    dsSTRID ids[] = {dsSTRID("keys_test_c"), dsSTRID("keys_test_a"), dsSTRID("keys_test_b")};
    for (int i = 0; i < 3; ++i) {
        // The entry is read only before the next Register(): the table keeps its entries sorted in
        // a vector, so a later insertion can shift them.
        const ctrlCONTEXT_KEY* entry = table.Register(ids[i]);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->index, i);
        EXPECT_EQ(entry->id, ids[i]);
    }
    EXPECT_EQ(table.Register(ids[0])->index, 0);   // again: same index, count unchanged
    EXPECT_EQ(table.Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(table.Find(ids[i])->index, i);
    const dsVECTOR<ctrlCONTEXT_KEY>& entries = table.GetEntries();
    // Comparing neighbours is enough to prove the whole order. It follows the text's address, not
    // the alphabet, so a key's index must be read from its entry and never taken from its place.
    for (int i = 1; i < entries.Count(); ++i)
        EXPECT_LT(reinterpret_cast<uintptr_t>(entries[i - 1].id.GetStr()),
                  reinterpret_cast<uintptr_t>(entries[i].id.GetStr()));

    // Find() gives null for an unknown key and does not register it, so the count stays at 3.
    EXPECT_EQ(table.Find(dsSTRID("keys_test_never")), nullptr);
    EXPECT_EQ(table.Count(), 3);
}

TEST(FsmContextKeys, FullTableRefusesNewKeys)
{
    LOG_CAPTURE log;
    // Room for two keys, so the third is the first to be refused.
    ctrlCONTEXT_KEY_TABLE table(2);
    EXPECT_NE(table.Register(dsSTRID("full_keys_a")), nullptr);
    EXPECT_NE(table.Register(dsSTRID("full_keys_b")), nullptr);
    EXPECT_EQ(table.Register(dsSTRID("full_keys_c")), nullptr);
    EXPECT_EQ(table.Register(dsSTRID("full_keys_d")), nullptr);
    // A full table still answers for a key it already holds.
    EXPECT_EQ(table.Register(dsSTRID("full_keys_a"))->index, 0);
    EXPECT_EQ(table.Count(), 2);
    // Two refusals, one log line.
    EXPECT_EQ(gNamesLog.size(), 1u);
}

TEST(FsmContextKeys, StartUpKeysAreRegisteredInOrder)
{
    // Listed in the order of registration; a new start-up key has to be entered at its own place,
    // or the check of neighbours fails.
    const std::pair<const ctrlCONTEXT_KEY*, const char*> keys[] = {
        {&gCtrlKeyCtrl, "ctrl"},
        {&gCtrlKeyPostTriggers, "post_triggers"},
        {&gCtrlKeyPostTriggerPriority, "post_trigger_priority"},
        {&gCtrlKeyMpTriggers, "mp_triggers"},
        {&gCtrlKeyPropMpSync, "PROP_MP_SYNC"},
        {&gCtrlKeyParamList, "param_list"},
        {&gCtrlKeyEntUser, "ent_user"},
        {&gCtrlKeyEntUsable, "ent_usable"},
        {&gCtrlKeyListSmlStateExt, "list_sml_state_ext"},
        {&gCtrlKeyCamera, "camera"},
        {&gCtrlKeyPlayerId, "player_id"},
        {&gCtrlKeyTimingHistory, "timingHistory"},
        {&gCtrlKeyCurUiHint, "cur_ui_hint"},
        {&gCtrlKeyBodyFsm, "body_fsm"},
        {&gCtrlKeyAccumDist, "accum_dist"},
    };
    for (size_t i = 0; i < std::size(keys); ++i) {
        const auto& [key, text] = keys[i];
        EXPECT_STREQ(key->id.GetStr(), text);
        const ctrlCONTEXT_KEY* found = ctrlCONTEXT_KEY::Find(dsSTRID(text));
        ASSERT_NE(found, nullptr) << text;
        // Compared by index, not by address, as a global may be a copy of the table's entry.
        EXPECT_EQ(found->index, key->index);
        if (i > 0) {
            EXPECT_EQ(key->index, keys[i - 1].first->index + 1) << text;
        }
    }
    int count = ctrlContextKeyTable().Count();
    EXPECT_EQ(ctrlCONTEXT_KEY::Find(dsSTRID("never_a_context_key")), nullptr);
    // Looking up an unknown key must not add it.
    EXPECT_EQ(ctrlContextKeyTable().Count(), count);
}

TEST(FsmStartUpIds, TextsOfTheStringIds)
{
    // These texts carry no group prefix: "reset" here is a different id from the "fsm__reset"
    // given by fsmGetResetEventId().
    const std::pair<const dsSTRID*, const char*> ids[] = {
        {&gFsmIdReset, "reset"},
        {&gFsmIdMainPass, "MainPass"},
        {&gFsmIdUiPass, "UiPass"},
        {&gFsmIdExcludedPass, "ExcludedPass"},
        {&gFsmIdPostExecPass, "PostExecPass"},
        {&gFsmIdModifyContextPass, "ModifyContextPass"},
        {&gFsmIdFsmHolder, "fsm_holder"},
        {&gFsmIdEvAcceptAuthority, "ev_accept_authority"},
        {&gFsmIdEvDeclineAuthority, "ev_decline_authority"},
        {&gFsmIdInterceptEvent, "InterceptEvent"},
    };
    for (const auto& [id, text] : ids)
        EXPECT_EQ(*id, dsSTRID(text)) << text;
    // Compared as plain characters, because this one is a C string and not a dsSTRID.
    EXPECT_STREQ(fsmCLEAR_EVENT_TARGET, "~clear~");
}

TEST(FsmEventIds, GettersGiveTheirTextAndTheSameIdTwice)
{
    const std::pair<const fsmKEPT_EVENT_ID& (*)(), const char*> getters[] = {
        {fsmGetResetEventId, "fsm__reset"},
        {fsmGetResetMultiEventId, "fsm__reset_multi"},
        {fsmGetAttachSubFsmEventId, "fsm__attach_sub_fsm"},
        {smtGetCmdDetachEventId, "smt__cmd_detach"},
        {smtGetCmdDetachTermEventId, "smt__cmd_detach_term"},
    };
    for (const auto& [getter, text] : getters) {
        // Held by reference, so that the address check below compares the kept object itself and
        // not a copy.
        const dsSTRID& first = getter();
        EXPECT_STREQ(first.GetStr(), text);
        // Each call must return the same object, not just an equal id, so a caller may keep the
        // reference.
        EXPECT_EQ(&getter(), &first);
        EXPECT_EQ(getter(), dsSTRID(text));
    }
    // The two parts are joined by a double underscore.
    EXPECT_EQ(fsmJoinEventId("sync", "update"), dsSTRID("sync__update"));
}

// The user's keys the use processor and its readers share: two indices of
// the engine's table; a name registered earlier keeps its index when a
// constant is made from it later.
TEST(FsmContextKeys, TheUserKeysHaveTwoIndicesAndEarlierNamesKeepTheirs)
{
    EXPECT_STREQ(gCtrlKeyUser.id.GetStr(), "user");
    EXPECT_STREQ(gCtrlKeyUseProcessor.id.GetStr(), "use_processor");
    EXPECT_NE(gCtrlKeyUser.index, ctrlCONTEXT_KEY::NO_INDEX);
    EXPECT_NE(gCtrlKeyUseProcessor.index, ctrlCONTEXT_KEY::NO_INDEX);
    // Only that they differ is required; neither order nor distance is fixed.
    EXPECT_NE(gCtrlKeyUser.index, gCtrlKeyUseProcessor.index);
    EXPECT_EQ(ctrlCONTEXT_KEY::Find(dsSTRID("user"))->index, gCtrlKeyUser.index);
    EXPECT_EQ(ctrlCONTEXT_KEY::Find(dsSTRID("use_processor"))->index, gCtrlKeyUseProcessor.index);

    const ctrlCONTEXT_KEY before = ctrlCONTEXT_KEY::Registered(dsSTRID("keys_test_registered_first"));
    // Counted after the first registration, so the second one, with the same text, must leave it
    // unchanged.
    const int count = ctrlContextKeyTable().Count();
    const ctrlCONTEXT_KEY later = ctrlCONTEXT_KEY::Registered(dsSTRID("keys_test_registered_first"));
    EXPECT_EQ(later.index, before.index);
    EXPECT_EQ(later.id, before.id);
    EXPECT_EQ(ctrlContextKeyTable().Count(), count);
}
