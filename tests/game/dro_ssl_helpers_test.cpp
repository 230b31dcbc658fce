// The co-op script helpers: a host and a client machine in one process (an
// in-process session), each with its own two characters in the player
// list, the host's level script calling the helpers and the client carrying
// out what reaches it; the records a receiver refuses; the forwarding rules.
#include "game/coop/dro_ssl_helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/dsc_desc.h"
#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_script.h"
#include "engine/ds/ds_event.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/online/gs_player_list.h"
#include "game/coop/dro_ssl_helpers_mp.h"
#include "tests/actor/dom_test_support.h"
#include "tests/wpn/wpn_list_test_support.h"

namespace {

// What the characters' methods heard: who, the method, its arguments and
// "SyncContext" then.
struct COOP_NOTE {
    std::string who;
    std::string method;
    std::string args;
    std::string context;
};
std::vector<COOP_NOTE> gCoopNotes;

std::string CoopSyncContext()
{
    const int32_t var = dsEVENT_MGR::RegisterVar(dsSTRID("SyncContext"), true);
    dsDATA value;
    if (var < 0 || !dsEVENT_MGR::GetVarCopy(var, value) || value.IsEmpty())
        return "-";
    return value.AsString().CStr();
}

// The characters' recorded methods.
const char* const kCoopNoted[] = {
    "Heal()",
    "PlayVO(VO : string, MuteOtherSounds : bool = true, MuteOverTime : float = 0, subtitles : bool = true)",
    // One signature over two lines (the brackets say the literals join).
    ("ShakeCamera(tGrow : float = null, tMax : float = null, tReduce : float = null, scale : float = 1, "
     "useCustomVibration : bool = true)"),
    "TurnOffFalling(time : float = 0)",
    "SetGravlinkUpgrade(nameUpg : string, isNew : bool = false)",
};

template <int M>
void CoopNote(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF caller)
{
    COOP_NOTE note;
    const auto* actor = static_cast<const iaIACTOR*>(caller.GetNative());
    note.who = actor ? actor->GetName().CStr() : "?";
    const std::string signature = kCoopNoted[M];
    note.method = signature.substr(0, signature.find('('));
    for (int i = 0; i < count; ++i) {
        if (i)
            note.args += ",";
        std::string text = arguments[i].IsEmpty() ? std::string("null") : std::string(arguments[i].AsString().CStr());
        // Floats as "%g", so that 0.000000 reads 0.
        char* end = nullptr;
        const double number = std::strtod(text.c_str(), &end);
        if (!text.empty() && end && *end == 0 && text.find('.') != std::string::npos) {
            char shortest[32];
            std::snprintf(shortest, sizeof(shortest), "%g", number);
            text = shortest;
        }
        note.args += text;
    }
    note.context = CoopSyncContext();
    gCoopNotes.push_back(note);
}

constexpr sslCB_FUNC_EX kCoopNotes[] = {&CoopNote<0>, &CoopNote<1>, &CoopNote<2>, &CoopNote<3>, &CoopNote<4>};

// The characters' class: a network identity, a weapon list that knows the
// gravity link, a pistol, a rifle and the grenade, and a script whose
// per-character method calls a by-name helper.
const char kCoopPlayerClass[] =
    "properties {\n"
    " id { type = \"prop_syncable_entity\" }\n"
    " arms {\n"
    "  type = \"wpn_list\"\n"
    "  slots {\n"
    "   hand { objName = \"hand\"\n isActive = true }\n"
    "   back { objName = \"spine\" }\n"
    "   belt { objName = \"waist\" }\n"
    "   hip { objName = \"hip\" }\n"
    "   sling { objName = \"sling\" }\n"
    "  }\n"
    "  weapons {\n"
    "   gravlink { class_name = \"gl_cls\"\n slotActive = \"hand\"\n slotTakeOff = [\"back\"] }\n"
    "   pistol { class_name = \"pistol_cls\"\n slotActive = \"hand\"\n slotTakeOff = [\"belt\"] }\n"
    "   grenade { class_name = \"gr_cls\"\n slotActive = \"hand\"\n slotTakeOff = [\"hip\"] }\n"
    // Two long guns share the sling: the one made last keeps it.
    "   rifle { class_name = \"rifle_cls\"\n slotActive = \"hand\"\n slotTakeOff = [\"sling\"] }\n"
    "   shotgun { class_name = \"shotgun_cls\"\n slotActive = \"hand\"\n slotTakeOff = [\"sling\"] }\n"
    "  }\n"
    " }\n"
    "}\n";
const char kCoopPlayerScript[] = "func switchToCleanMain\n"
                                 "  PlrsHeal()\n"
                                 "end\n";

// Net ids: the host made the main character, the client the other.
constexpr int32_t kKalvoId = 0x00000001;
constexpr int32_t kRukId = 0x00010001;

// One machine's view: its machine, its characters (player 0 first) and
// its co-op state.
struct COOP_SIDE {
    mpMACHINE* machine = nullptr;
    entENTITY* first = nullptr;
    entENTITY* second = nullptr;
    bool host = false;
};

class DroSslHelpers : public wpn_test::WpnList {
protected:
    void SetUp() override
    {
        WpnList::SetUp();
        if (HasFatalFailure())
            return;
        if (!dsEVENT_MGR::IsCreated()) {
            ASSERT_TRUE(dsEVENT_MGR::Create());
            m_ownEvents = true;
        }
        gCoopNotes.clear();
        gsGetPlayerList().Clear();
        for (const char* cls : {"gl_cls", "gr_cls"})
            Template((std::string(cls) + "_tpl").c_str());
        Derive("gl_cls", "entity", wpn_test::WeaponClass("gl_cls", "gravlink"));
        Derive("gr_cls", "entity", wpn_test::WeaponClass("gr_cls", "grenade"));
        ASSERT_TRUE(droSslHelpersRegister());
        // Each recorded method hands its arguments to a global "Note..."
        // function of the same parameters, which records them.
        const sslCLASS_REF global = sys->GetGlobalObject().GetClass();
        std::string script;
        for (size_t i = 0; i < std::size(kCoopNoted); ++i) {
            const std::string signature = kCoopNoted[i];
            const std::string name = signature.substr(0, signature.find('('));
            const std::string params = signature.substr(signature.find('('));
            if (global.FindMember(dsSTRID(("Note" + name).c_str())) < 0) {
                ASSERT_TRUE(global.AddCbFuncEx(("Note" + signature).c_str(), kCoopNotes[i], nullptr, nullptr).IsOk());
            }
            std::string names;
            for (size_t at = 1; at < params.size();) {
                const size_t colon = params.find(':', at);
                if (colon == std::string::npos)
                    break;
                std::string word = params.substr(at, colon - at);
                word.erase(0, word.find_first_not_of(' '));
                word.erase(word.find_last_not_of(' ') + 1);
                names += (names.empty() ? "" : ", ") + word;
                const size_t comma = params.find(',', colon);
                at = comma == std::string::npos ? params.size() : comma + 1;
            }
            script += "func " + signature + "\n  Note" + name + "(" + names + ")\nend\n";
        }
        Derive("t_coop_plr", "entity",
               std::string(kCoopPlayerClass) + "#ssl_begin\n" + kCoopPlayerScript + script + "#ssl_end\n");
        m_placement = NewInstance("spot_1");
        m_placement->SetPosition({5.0f, 0.0f, 0.0f});
    }
    void TearDown() override
    {
        m_session.Leave(m_clientMachine);
        m_session.Leave(m_hostMachine);
        gsGetPlayerList().Clear();
        droSslHelpersDestroyObject();
        for (const char* name : {"IsHost", "IsCoop", "IsSplitScreen", "IsMainChar", "SyncContext", "SyncFromClient"})
            dsEVENT_MGR::ClearVarSlot(dsEVENT_MGR::RegisterVarByText(name, false));
        WpnList::TearDown();
        if (m_ownEvents)
            dsEVENT_MGR::Destroy();
    }

    static void SetVar(const char* name, bool value)
    {
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText(name, false), dsDATA::FromBool(value));
    }
    static void SetContext(const char* context)
    {
        const int32_t var = dsEVENT_MGR::RegisterVar(dsSTRID("SyncContext"), true);
        if (!context) {
            dsEVENT_MGR::ClearVarSlot(var);
            return;
        }
        dsDATA value;
        value.AssignStrId(dsSTRID(context));
        dsEVENT_MGR::SetVar(var, value);
    }

    // A started character on the machine, registered under the id.
    entENTITY* Character(mpMACHINE& machine, const char* name, int32_t netId)
    {
        mpMACHINE_SCOPE scope(machine);
        entENTITY* entity = StartEntity("t_coop_plr", name);
        EXPECT_NE(entity, nullptr) << name;
        if (!entity)
            return nullptr;
        entity->Aimable(true);
        m_records.push_back(std::make_unique<mpSYNC_RECORD>());
        m_records.back()->netId = netId;
        m_records.back()->entity = entity;
        EXPECT_TRUE(mpENTITY_MAP::Get().Register(m_records.back().get()));
        return entity;
    }

    // Both machines joined, each with its main and other character: the
    // host plays the main character, the client the other.
    void Online()
    {
        ASSERT_TRUE(m_session.Join(m_hostMachine, 0, true));
        ASSERT_TRUE(m_session.Join(m_clientMachine, 1, false));
        m_host = {&m_hostMachine, Character(m_hostMachine, "kalvo@host", kKalvoId),
                  Character(m_hostMachine, "ruk@host", kRukId), true};
        m_client = {&m_clientMachine, Character(m_clientMachine, "ruk@client", kRukId),
                    Character(m_clientMachine, "kalvo@client", kKalvoId), false};
        StartLevel();
        ASSERT_TRUE(m_host.first && m_host.second && m_client.first && m_client.second);
    }

    // The machine's player list and co-op state (online co-op); with
    // `alone` its list holds player 0 only.
    void Become(const COOP_SIDE& side, bool alone = false)
    {
        gsPLAYER_LIST& list = gsGetPlayerList();
        list.Clear();
        list.AddEntity(side.first, side.first->GetSslObj(), true);
        if (!alone)
            list.AddEntity(side.second, side.second->GetSslObj(), false);
        SetVar("IsCoop", true);
        SetVar("IsSplitScreen", false);
        SetVar("IsHost", side.host);
        SetVar("IsMainChar", side.host);
        SetContext(side.host ? "host" : nullptr);
    }

    // The host's script calls the global function.
    void HostCalls(const char* function, std::vector<dsDATA> arguments = {})
    {
        Become(m_host);
        mpMACHINE_SCOPE scope(m_hostMachine);
        Call(function, arguments);
    }
    void Call(const char* function, std::vector<dsDATA> arguments = {})
    {
        dsDATA result;
        EXPECT_TRUE(sys->GetGlobalObject()
                        .CallFuncByName(dsSTRID(function), arguments.data(), int(arguments.size()), &result)
                        .IsOk())
            << function;
    }
    // What waits is delivered with the side's list in place.
    int32_t DeliverTo(const COOP_SIDE& side, bool alone = false)
    {
        Become(side, alone);
        return m_session.Pump();
    }

    // "SLOT=KIND" of the weapons the character carries, in slot order.
    static std::string Weapons(entENTITY* character)
    {
        wpnLIST* list = wpnFindList(character);
        if (!list)
            return "no list";
        std::string out;
        for (const char* kind : {"gravlink", "pistol", "rifle", "shotgun", "grenade"}) {
            const dsSTRING slot = list->GetSlotByWeaponName(dsSTRING(kind));
            if (!slot.IsEmpty())
                out += (out.empty() ? "" : " ") + std::string(slot.CStr()) + "=" + kind;
        }
        return out;
    }
    static bool Hidden(const entENTITY* e) { return (e->GetEntityFlags() & entFLAG_HIDDEN) != 0; }
    static bool Aimable(const entENTITY* e) { return (e->GetEntityFlags() & entFLAG_AIMABLE) != 0; }

    std::vector<std::string> Notes(const char* method)
    {
        std::vector<std::string> out;
        for (const COOP_NOTE& note : gCoopNotes)
            if (note.method == method)
                out.push_back(note.who + " " + note.args + " " + note.context);
        return out;
    }

    objINSTANCE* m_placement = nullptr;
    // Domain nodes outlive the domains made of them (until the fixture goes).
    std::vector<std::unique_ptr<m3dOBJECT>> m_nodes;
    bool m_ownEvents = false;
    std::vector<std::unique_ptr<mpSYNC_RECORD>> m_records;
    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_hostMachine;
    mpMACHINE m_clientMachine;
    COOP_SIDE m_host;
    COOP_SIDE m_client;
};

TEST_F(DroSslHelpers, EachMessageTheHostSendsIsCarriedOutOnceOnTheClient)
{
    Online();
    ASSERT_FALSE(HasFatalFailure());

    // Hide: both characters of each machine.
    HostCalls("HidePlrs");
    EXPECT_TRUE(Hidden(m_host.first) && Hidden(m_host.second));
    EXPECT_EQ(DeliverTo(m_client), 1);
    EXPECT_TRUE(Hidden(m_client.first) && Hidden(m_client.second));

    // Show reaching a machine with one player shows that one.
    HostCalls("ShowPlrs");
    EXPECT_EQ(DeliverTo(m_client, true), 1);
    EXPECT_FALSE(Hidden(m_client.first));
    EXPECT_TRUE(Hidden(m_client.second));

    // Not aimable: the host's own character here, both there.
    HostCalls("PlrsSetAimable", {dsDATA::FromBool(false)});
    EXPECT_FALSE(Aimable(m_host.first));
    EXPECT_TRUE(Aimable(m_host.second)) << "the client's character is the client's to change";
    EXPECT_EQ(DeliverTo(m_client), 1);
    EXPECT_FALSE(Aimable(m_client.first));
    EXPECT_FALSE(Aimable(m_client.second));

    // An all-empty weapon setup leaves the gravity link alone, upgraded
    // (the weapon list puts it in the free hand).
    for (entENTITY* character : {m_host.first, m_client.first})
        wpnFindList(character)->CreateWeapon(dsSTRING("pistol"), true, false);
    gCoopNotes.clear();
    HostCalls("SetupPlrWeapons", {dsDATA::FromString(dsSTRING("")), dsDATA::FromString(dsSTRING("")),
                                  dsDATA::FromString(dsSTRING("")), dsDATA::FromBool(false)});
    EXPECT_EQ(Weapons(m_host.first), "hand=gravlink");
    EXPECT_EQ(DeliverTo(m_client), 1);
    EXPECT_EQ(Weapons(m_client.first), "hand=gravlink");
    EXPECT_EQ(Weapons(m_client.second), "") << "only the receiver's own character";
    EXPECT_EQ(Notes("SetGravlinkUpgrade"),
              (std::vector<std::string>{"kalvo@host gravlink_lvl3,false host", "ruk@client gravlink_lvl3,false -"}));

    // The host's script names weapons: the first goes in the hand.
    HostCalls("SetupPlrWeapons", {dsDATA::FromString(dsSTRING("pistol"))});
    EXPECT_EQ(DeliverTo(m_client), 1);
    EXPECT_EQ(Weapons(m_client.first), "back=gravlink hand=pistol hip=grenade");

    // The partner fell behind: the client's character goes to the spot
    // there (the host never moves it itself).
    gCoopNotes.clear();
    HostCalls("ForceTeleport", {[&] {
                                    dsDATA who;
                                    dsDataFromObjectRef(who, m_host.first->GetSslObj());
                                    return who;
                                }(),
                                dsDATA::FromString(dsSTRING("spot_1"))});
    EXPECT_TRUE(gCoopNotes.empty());
    EXPECT_EQ(DeliverTo(m_client), 1);
    EXPECT_EQ(Notes("TurnOffFalling"), std::vector<std::string>{"ruk@client 0 -"});
    m3dV at;
    m_client.first->GetInstance()->GetPos(at);
    EXPECT_NEAR(at.x, 5.0f, 1e-4f);
    EXPECT_EQ(m_session.GetDropCount(), 0);
}

TEST_F(DroSslHelpers, AMessageBeforeTheFunctionsAreRegisteredIsDropped)
{
    Online();
    ASSERT_FALSE(HasFatalFailure());
    mpMACHINE_SCOPE scope(m_clientMachine);
    Become(m_client);
    mpDISPATCHER& dispatcher = mpDISPATCHER::Instance();
    const int32_t index = dispatcher.FindIndexByName("DRO_SSL_HELPERS:MP_HIDE_PLAYERS");
    ASSERT_GE(index, 0);
    // The six messages in their registration order.
    std::vector<std::string> names;
    for (int32_t i = 0; i < dispatcher.GetEntryCount(); ++i)
        if (dispatcher.GetEntry(i)->iface == &droSslHelpersInterface())
            names.push_back(dispatcher.GetEntry(i)->name.CStr());
    EXPECT_EQ(names,
              (std::vector<std::string>{"DRO_SSL_HELPERS:MP_SETUP_PLR_WEAPONS", "DRO_SSL_HELPERS:MP_SHOW_PLAYERS",
                                        "DRO_SSL_HELPERS:MP_HIDE_PLAYERS", "DRO_SSL_HELPERS:MP_PLR_TRANSPORT",
                                        "DRO_SSL_HELPERS:MP_PLR_SET_AIMABLE", "DRO_SSL_HELPERS:MP_PLR_ENTER_SO"}));
    const int32_t globalId = dispatcher.GetEntry(index)->globalId;
    droSslHelpersDestroyObject();
    dispatcher.OnReceive(0, globalId, mpPAYLOAD(), 0);
    EXPECT_FALSE(Hidden(m_client.first));
    droSslHelpersCreateObject();
    dispatcher.OnReceive(0, globalId, mpPAYLOAD(), 0);
    EXPECT_TRUE(Hidden(m_client.first) && Hidden(m_client.second));
}

// The bytes of a record.
template <class RECORD>
std::vector<uint8_t> CoopBytes(const RECORD& record)
{
    ds::BIT_STREAM stream(mpPAYLOAD_MAX_RECORD);
    EXPECT_TRUE(record.Write(stream));
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetByteSize());
}

TEST_F(DroSslHelpers, RecordsReadBackAndBadOnesAreRefused)
{
    // Every record reads back whole.
    WPN_LIST_DATA weapons{dsSTRING("pistol"), dsSTRING(""), dsSTRING("rifle"), true};
    WPN_LIST_DATA weaponsBack;
    {
        const std::vector<uint8_t> bytes = CoopBytes(weapons);
        ds::BIT_STREAM reader(bytes.data(), uint32_t(bytes.size()));
        ASSERT_TRUE(weaponsBack.Read(reader));
    }
    EXPECT_STREQ(weaponsBack.slot1.CStr(), "pistol");
    EXPECT_STREQ(weaponsBack.slot2.CStr(), "");
    EXPECT_STREQ(weaponsBack.slot3.CStr(), "rifle");
    EXPECT_TRUE(weaponsBack.isGiveGrenade);
    MUTE_DATA mute{dsSTRING("vo_12"), true, 2.5f, true};
    MUTE_DATA muteBack;
    {
        const std::vector<uint8_t> bytes = CoopBytes(mute);
        ds::BIT_STREAM reader(bytes.data(), uint32_t(bytes.size()));
        ASSERT_TRUE(muteBack.Read(reader));
    }
    EXPECT_STREQ(muteBack.vo.CStr(), "vo_12");
    EXPECT_TRUE(muteBack.isMuteOther && muteBack.isSubtitles);
    EXPECT_FLOAT_EQ(muteBack.muteTime, 2.5f);
    // A text the packer would cut is not written.
    POS_DATA huge;
    huge.posId = dsSTRING(std::string(70000, 'a').c_str());
    ds::BIT_STREAM big(200000);
    EXPECT_FALSE(huge.Write(big));
    // Every payload kind is a value type of the wrapper.
    for (droSSL_HELPERS_TYPE kind :
         {droSSL_HELPERS_TYPE::WPN_LIST, droSSL_HELPERS_TYPE::POS, droSSL_HELPERS_TYPE::MUTE, droSSL_HELPERS_TYPE::AIM})
        EXPECT_STREQ(droSslHelpersDataType(kind).GetTypeName(), "__MP_DATA_WRAPPER__");

    // What a receiver refuses changes nothing.
    Online();
    ASSERT_FALSE(HasFatalFailure());
    mpMACHINE_SCOPE scope(m_clientMachine);
    Become(m_client);
    mpDISPATCHER& dispatcher = mpDISPATCHER::Instance();
    auto globalId = [&](const char* name) {
        const int32_t index = dispatcher.FindIndexByName((std::string("DRO_SSL_HELPERS:") + name).c_str());
        return index < 0 ? -1 : dispatcher.GetEntry(index)->globalId;
    };
    std::vector<uint8_t> cut = CoopBytes(WPN_LIST_DATA{dsSTRING("pistol"), dsSTRING(), dsSTRING(), false});
    cut.pop_back();
    // A text whose length claims more than the packer's limit allows here.
    std::vector<uint8_t> pastLimit;
    {
        ds::BIT_STREAM stream(64);
        stream.Write(0, 1);
        stream.Write(0xFFFF, 16);
        stream.Write('a', 8);
        pastLimit.assign(stream.GetData(), stream.GetData() + stream.GetByteSize());
    }
    struct CASE {
        const char* what;
        const char* message;
        int32_t sender;
        std::vector<uint8_t> bytes;
    };
    const CASE cases[] = {
        {"a weapon list cut short", "MP_SETUP_PLR_WEAPONS", 0, cut},
        {"a placement name past the packer's limit", "MP_PLR_TRANSPORT", 0, pastLimit},
        {"a placement naming nothing", "MP_PLR_TRANSPORT", 0, CoopBytes(POS_DATA{dsSTRING("nowhere")})},
        {"a smart object naming nothing", "MP_PLR_ENTER_SO", 0, CoopBytes(POS_DATA{dsSTRING("nothing")})},
        {"an aim payload without its bit", "MP_PLR_SET_AIMABLE", 0, {}},
        {"a hide from a client outside the masks", "MP_HIDE_PLAYERS", 64, {}},
        {"a hide from a client that never joined", "MP_HIDE_PLAYERS", 5, {}},
    };
    wpnFindList(m_client.first)->CreateWeapon(dsSTRING("pistol"), true, false);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        gCoopNotes.clear();
        mpPAYLOAD payload;
        for (uint8_t byte : c.bytes)
            payload.record.Push(byte);
        ASSERT_GE(globalId(c.message), 0);
        dispatcher.OnReceive(c.sender, globalId(c.message), payload, 0);
        EXPECT_EQ(Weapons(m_client.first), "hand=pistol");
        EXPECT_TRUE(gCoopNotes.empty());
        EXPECT_FALSE(Hidden(m_client.first));
        EXPECT_TRUE(Aimable(m_client.first));
        m3dV at;
        m_client.first->GetInstance()->GetPos(at);
        EXPECT_NEAR(at.x, 0.0f, 1e-4f);
    }
    // Bytes the reader cannot take are refused by the receivers alike.
    for (int32_t index : {droMP_SETUP_PLR_WEAPONS, droMP_PLR_TRANSPORT, droMP_PLR_ENTER_SO}) {
        EXPECT_FALSE(droSslHelpersApply(index, cut.data(), 1)) << index;
    }
    EXPECT_FALSE(droSslHelpersApply(droMP_PLR_SET_AIMABLE, nullptr, 0));
    EXPECT_FALSE(droSslHelpersApply(droMP_SSL_HELPERS_COUNT, nullptr, 0));
}

TEST_F(DroSslHelpers, ByNameFunctionsForwardOnlyOutsideReceivedEvents)
{
    Online();
    ASSERT_FALSE(HasFatalFailure());
    // The host heals its own character and, as an event of its player 1,
    // the client's own character, which there runs in the "sync" context.
    HostCalls("PlrsHeal");
    EXPECT_EQ(DeliverTo(m_client), 1);
    EXPECT_EQ(Notes("Heal"), (std::vector<std::string>{"kalvo@host  host", "ruk@client  sync"}));

    // Inside a received event the call acts here and is not sent again.
    gCoopNotes.clear();
    Become(m_host);
    SetContext("sync");
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        Call("PlrsHeal");
    }
    EXPECT_EQ(m_session.GetQueuedCount(), 0);
    EXPECT_EQ(Notes("Heal"), std::vector<std::string>{"kalvo@host  sync"});

    // A client heals its own character; with "SyncFromClient" the host's
    // own character too, through the client's player 1.
    for (bool fromClient : {false, true}) {
        SCOPED_TRACE(fromClient);
        gCoopNotes.clear();
        Become(m_client);
        SetVar("SyncFromClient", fromClient);
        {
            mpMACHINE_SCOPE scope(m_clientMachine);
            Call("PlrsHeal");
        }
        EXPECT_EQ(DeliverTo(m_host), fromClient ? 1 : 0);
        EXPECT_EQ(Notes("Heal"), fromClient ? (std::vector<std::string>{"ruk@client  -", "kalvo@host  sync"})
                                            : std::vector<std::string>{"ruk@client  -"});
    }
}

TEST_F(DroSslHelpers, AByNameCallInsideAPerCharacterMethodRunsLocallyAndTheContextComesBack)
{
    Online();
    ASSERT_FALSE(HasFatalFailure());
    // The host's main character runs its method with "local" as the
    // context: the heal it calls stays here; the method goes to the client,
    // whose copy heals the client's own character without sending it back.
    HostCalls("KalvoSwitchToClean");
    EXPECT_EQ(CoopSyncContext(), "host");
    EXPECT_EQ(m_session.GetQueuedCount(), 1);
    EXPECT_EQ(DeliverTo(m_client), 1);
    EXPECT_EQ(Notes("Heal"), (std::vector<std::string>{"kalvo@host  local", "ruk@client  sync"}));
    EXPECT_EQ(m_session.GetQueuedCount(), 0);
}

TEST_F(DroSslHelpers, DefaultsTravelUnchangedAndTheMateSpeaksInSinglePlayer)
{
    Online();
    ASSERT_FALSE(HasFatalFailure());
    HostCalls("ShakeCamera");
    EXPECT_EQ(DeliverTo(m_client), 1);
    // The characters' method reads the three nulls as floats.
    EXPECT_EQ(Notes("ShakeCamera"),
              (std::vector<std::string>{"kalvo@host 0,0,0,1,true host", "ruk@client 0,0,0,1,true sync"}));

    // Single player: one character, the partner is the object "MATE".
    m_session.Leave(m_clientMachine);
    m_session.Leave(m_hostMachine);
    mpMACHINE alone;
    mpMACHINE_SCOPE scope(alone);
    entENTITY* walker = StartEntity("t_coop_plr", "walker");
    entENTITY* mate = StartEntity("t_coop_plr", "MATE");
    ASSERT_TRUE(walker && mate);
    gsGetPlayerList().Clear();
    gsGetPlayerList().AddEntity(walker, walker->GetSslObj(), true);
    for (const char* name : {"IsCoop", "IsSplitScreen", "IsHost"})
        SetVar(name, false);
    SetVar("IsMainChar", true);
    SetContext(nullptr);
    gCoopNotes.clear();
    Call("RukPlayVO", {dsDATA::FromString(dsSTRING("vo_ruk_1"))});
    Call("KalvoPlayVO", {dsDATA::FromString(dsSTRING("vo_kalvo_1")), dsDATA::FromBool(false)});
    EXPECT_EQ(Notes("PlayVO"),
              (std::vector<std::string>{"MATE vo_ruk_1,true,0,true -", "walker vo_kalvo_1,false,0,true -"}));
    EXPECT_EQ(mpDISPATCHER::Instance().GetSentBytes(), 0u);
}

dsDATA CoopObject(entENTITY* entity)
{
    dsDATA who;
    dsDataFromObjectRef(who, entity->GetSslObj());
    return who;
}

TEST_F(DroSslHelpers, ShowAndWeaponSetupReachBothMachinesAndAClientActsAlone)
{
    Online();
    ASSERT_FALSE(HasFatalFailure());
    // Shown from the host: both characters here and both on the client.
    for (entENTITY* e : {m_host.first, m_host.second, m_client.first, m_client.second})
        entCallScript(*e, entMEMBER_HIDE);
    HostCalls("ShowPlrs");
    EXPECT_FALSE(Hidden(m_host.first) || Hidden(m_host.second));
    EXPECT_EQ(DeliverTo(m_client), 1);
    EXPECT_FALSE(Hidden(m_client.first) || Hidden(m_client.second));

    // The defaults: the gravity link (upgraded) and the grenade.
    gCoopNotes.clear();
    HostCalls("SetupPlrWeapons");
    EXPECT_EQ(Weapons(m_host.first), "hand=gravlink hip=grenade");
    EXPECT_EQ(Weapons(m_host.second), "") << "the host leaves the client's character to the client";
    EXPECT_EQ(DeliverTo(m_client), 1);
    EXPECT_EQ(Weapons(m_client.first), "hand=gravlink hip=grenade");
    EXPECT_EQ(Notes("SetGravlinkUpgrade"),
              (std::vector<std::string>{"kalvo@host gravlink_lvl3,false host", "ruk@client gravlink_lvl3,false -"}));

    // Three names without the grenade: the first in the hand, the third
    // made after the second (it takes the shared sling).
    HostCalls("SetupPlrWeapons", {dsDATA::FromString(dsSTRING("pistol")), dsDATA::FromString(dsSTRING("rifle")),
                                  dsDATA::FromString(dsSTRING("shotgun")), dsDATA::FromBool(false)});
    EXPECT_EQ(Weapons(m_host.first), "back=gravlink hand=pistol sling=shotgun");
    EXPECT_EQ(DeliverTo(m_client), 1);
    EXPECT_EQ(Weapons(m_client.first), "back=gravlink hand=pistol sling=shotgun");

    // A client's call: its own character only, nothing sent.
    Become(m_client);
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        Call("SetupPlrWeapons", {dsDATA::FromString(dsSTRING("rifle"))});
    }
    EXPECT_EQ(Weapons(m_client.first), "back=gravlink hand=rifle hip=grenade");
    EXPECT_EQ(Weapons(m_client.second), "");
    EXPECT_EQ(m_session.GetQueuedCount(), 0);
    EXPECT_EQ(Weapons(m_host.first), "back=gravlink hand=pistol sling=shotgun");
}

TEST_F(DroSslHelpers, ForceTeleportMovesOnlyAPartnerFartherThanTheDistance)
{
    Online();
    ASSERT_FALSE(HasFatalFailure());
    struct CASE {
        const char* what;
        bool askedByMain;   // player is the host's own character (player 0)
        float apart;        // along x, from player 0 at the origin
        float dist;
        bool moved;
    };
    const CASE cases[] = {
        {"exactly the distance away stays", true, 10.0f, 10.0f, false},
        {"a little farther goes", true, 10.5f, 10.0f, true},
        {"no distance: always", true, 1.0f, -1.0f, true},
        {"the host's character is the one behind", false, 10.5f, 10.0f, true},
        {"the host's character close by stays", false, 3.0f, 10.0f, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        m_host.first->GetInstance()->SetPosition({0.0f, 0.0f, 0.0f});
        m_host.second->GetInstance()->SetPosition({c.apart, 0.0f, 0.0f});
        m_client.first->GetInstance()->SetPosition({0.0f, 0.0f, 0.0f});
        HostCalls("ForceTeleport", {CoopObject(c.askedByMain ? m_host.first : m_host.second),
                                    dsDATA::FromString(dsSTRING("spot_1")), dsDATA::FromFloat(c.dist)});
        m3dV here;
        m_host.first->GetInstance()->GetPos(here);
        if (c.askedByMain) {
            // The client's character is moved there, by a message.
            EXPECT_NEAR(here.x, 0.0f, 1e-4f);
            EXPECT_EQ(DeliverTo(m_client), c.moved ? 1 : 0);
            m3dV there;
            m_client.first->GetInstance()->GetPos(there);
            EXPECT_NEAR(there.x, c.moved ? 5.0f : 0.0f, 1e-4f);
        } else {
            EXPECT_NEAR(here.x, c.moved ? 5.0f : 0.0f, 1e-4f);
            EXPECT_EQ(m_session.GetQueuedCount(), 0);
        }
    }

    // On a client, and in single player, nobody moves.
    m_host.second->GetInstance()->SetPosition({50.0f, 0.0f, 0.0f});
    m_client.second->GetInstance()->SetPosition({50.0f, 0.0f, 0.0f});
    for (bool singlePlayer : {false, true}) {
        SCOPED_TRACE(singlePlayer);
        const COOP_SIDE& side = singlePlayer ? m_host : m_client;
        Become(side);
        if (singlePlayer)
            SetVar("IsCoop", false);
        mpMACHINE_SCOPE scope(*side.machine);
        Call("ForceTeleport",
             {CoopObject(side.first), dsDATA::FromString(dsSTRING("spot_1")), dsDATA::FromFloat(1.0f)});
        Call("ForceTeleport", {CoopObject(side.second), dsDATA::FromString(dsSTRING("spot_1"))});
        m3dV first, second;
        side.first->GetInstance()->GetPos(first);
        side.second->GetInstance()->GetPos(second);
        EXPECT_NEAR(first.x, 0.0f, 1e-4f);
        EXPECT_NEAR(second.x, 50.0f, 1e-4f);
        EXPECT_EQ(m_session.GetQueuedCount(), 0);
    }
}

TEST_F(DroSslHelpers, ForceTeleportByDomainMovesOnlyAPartnerOutsideIt)
{
    gsDOMAIN_SYS* system =
        gsDomainRegisterWithSystem("domain", "iactor", "domain", gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN>());
    ASSERT_NE(system, nullptr);
    ASSERT_TRUE(system->Start());
    m_nodes.push_back(dom_test::SquareNode("safe_zone"));
    system->AddDomain("domain", m_nodes.back().get());
    ASSERT_NE(system->FindDomain("safe_zone"), nullptr);
    Online();
    ASSERT_FALSE(HasFatalFailure());
    struct CASE {
        const char* what;
        const char* domain;
        m3dV partnerAt;
        bool moved;
    };
    const CASE cases[] = {
        {"inside the domain (named in other letters) stays", "SAFE_Zone", dom_test::kInside, false},
        {"outside it goes", "safe_zone", dom_test::kOutside, true},
        {"no domain of the name: always", "no_such_zone", dom_test::kInside, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // The host's own character is the one asked for.
        m_host.first->GetInstance()->SetPosition(c.partnerAt);
        HostCalls("ForceTeleportByDomain", {CoopObject(m_host.second), dsDATA::FromString(dsSTRING("spot_1")),
                                            dsDATA::FromString(dsSTRING(c.domain))});
        m3dV at;
        m_host.first->GetInstance()->GetPos(at);
        EXPECT_NEAR(at.x, c.moved ? 5.0f : c.partnerAt.x, 1e-4f);
    }
}

TEST_F(DroSslHelpers, TransportWithAnEmptyPlacementMovesNobody)
{
    mpMACHINE alone;
    mpMACHINE_SCOPE scope(alone);
    entENTITY* walker = StartEntity("t_coop_plr", "walker");
    ASSERT_NE(walker, nullptr);
    StartLevel();
    gsGetPlayerList().AddEntity(walker, walker->GetSslObj(), true);
    for (const char* name : {"IsCoop", "IsSplitScreen", "IsHost"})
        SetVar(name, false);
    SetVar("IsMainChar", true);
    Call("TransportPlrs", {dsDATA::FromString(dsSTRING("")), dsDATA::FromString(dsSTRING("spot_1"))});
    EXPECT_TRUE(gCoopNotes.empty());
    m3dV at;
    walker->GetInstance()->GetPos(at);
    EXPECT_NEAR(at.x, 0.0f, 1e-4f);
}

}   // namespace
