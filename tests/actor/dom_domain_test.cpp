// The domain actor: membership of the candidates and the events it raises,
// the class options, the up-vector test, locking, sleeping, and what it asks
// of the network side.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "tests/actor/dom_test_support.h"

namespace {

using dom_test::DomTest;
using dom_test::kInside;
using dom_test::kOutside;

// Drives a domain actor frame by frame and compares the script events it raised, its occupants and
// the messages it hands to the network side. A typical test derives a class for its options, makes
// the domain, adds players and calls StartLevel before the first RunFrame, because arrivals and
// departures are found in the update. Counts yields four numbers: the first pair normally follows
// the whole domain becoming occupied and empty, the second pair follows each candidate entering
// and leaving. Candidates are identified by their position in the shared player list, so tests
// that build several domains with players clear that list in between.
class DomDomain : public DomTest {};

TEST_F(DomDomain, TwoPlayersEnterAndLeaveAPlainDomain)
{
    gsDOMAIN* domain = MakeDomain();
    ASSERT_NE(domain, nullptr);
    const int32_t a = AddPlayer(kOutside);
    const int32_t b = AddPlayer(kOutside);
    StartLevel();
    RunFrame();
    EXPECT_EQ(Counts(domain), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_FALSE(domain->IsAnyoneInside());

    Move(a, kInside);
    RunFrame();
    Move(b, kInside);
    RunFrame();
    // The second arrival finds the domain already occupied, so the first number stays at 1 while
    // the per-candidate number reaches 2.
    EXPECT_EQ(Counts(domain), (std::vector<int>{1, 0, 2, 0}));
    EXPECT_EQ(Var(domain, "trail"), 12);   // idx 0, then idx 1
    EXPECT_EQ(Inside(domain), (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(domain->IsAnyoneInside());

    Move(a, kOutside);
    RunFrame();
    EXPECT_EQ(Counts(domain), (std::vector<int>{1, 0, 2, 1}));
    EXPECT_TRUE(domain->IsAnyoneInside());
    Move(b, kOutside);
    RunFrame();
    EXPECT_EQ(Counts(domain), (std::vector<int>{1, 1, 2, 2}));
    // Departures append to the same digits as arrivals, the candidate's index plus one each time:
    // 12 becomes 121 when the first player goes and 1212 when the second does.
    EXPECT_EQ(Var(domain, "trail"), 1212);
    EXPECT_TRUE(Inside(domain).empty());
    EXPECT_FALSE(domain->IsAnyoneInside());
}

TEST_F(DomDomain, AStaticDomainHidesItsNodeOnceItsFootprintIsBuilt)
{
    gsDOMAIN* domain = MakeDomain();
    ASSERT_NE(domain, nullptr);
    // The raw pointer stays valid across the push_back below: the vector may move its owning
    // pointers, but not the nodes they own.
    m3dOBJECT* node = m_nodes.back().get();
    m_nodes.push_back(dom_test::SquareNode("dom1_child"));
    node->AddChild(m_nodes.back().get());
    StartLevel();
    // The hide word's 0x8, on the node and its subtree; the kind word's
    // 0x8 (a compound skin) stays clear.
    for (const m3dOBJECT* o : {node, m_nodes.back().get()}) {
        EXPECT_TRUE(o->hideFlags & 0x8) << o->name;
        EXPECT_FALSE(o->flags & 0x8) << o->name;
    }
    // Both nodes are owned by m_nodes, so the child is detached from its parent before either is
    // released.
    m_nodes.back()->Unlink();
}

TEST_F(DomDomain, ActForEachPlayerRaisesPerArrivalAndDeparture)
{
    Derive("t_each", "t_dom", "DOMAIN {\n isActForEachPlayer = true\n}\n");
    gsDOMAIN* domain = MakeDomain("t_each");
    ASSERT_NE(domain, nullptr);
    const int32_t a = AddPlayer(kOutside);
    const int32_t b = AddPlayer(kOutside);
    StartLevel();
    for (int32_t p : {a, b}) {
        Move(p, kInside);
        RunFrame();
    }
    // With this option the first pair moves for each candidate too: two arrivals give 2 here,
    // where a plain domain would give 1.
    EXPECT_EQ(Counts(domain), (std::vector<int>{2, 0, 2, 0}));
    for (int32_t p : {a, b}) {
        Move(p, kOutside);
        RunFrame();
    }
    EXPECT_EQ(Counts(domain), (std::vector<int>{2, 2, 2, 2}));
}

TEST_F(DomDomain, ActOnceActsOnceWhileTheListFollows)
{
    // From the class section itself and from "DOM_ACTION", which wins over
    // "DOMAIN".
    Derive("t_once", "t_dom", "isActOnce = true\n");
    Derive("t_once_action", "t_dom", "DOM_ACTION {\n isActOnce = true\n}\nDOMAIN {\n isActOnce = false\n}\n");
    for (const char* cls : {"t_once", "t_once_action"}) {
        SCOPED_TRACE(cls);
        // The list starts over for each class, so the new player is candidate 0 again and the
        // checks on index 0 hold in both passes.
        gsGetPlayerList().Clear();
        gsDOMAIN* domain = MakeDomain(cls, cls);
        ASSERT_NE(domain, nullptr);
        const int32_t a = AddPlayer(kOutside);
        StartLevel();
        for (int round = 0; round < 2; ++round) {
            Move(a, kInside);
            RunFrame();
            EXPECT_EQ(Inside(domain), (std::vector<int32_t>{0}));
            Move(a, kOutside);
            RunFrame();
            EXPECT_TRUE(Inside(domain).empty());
        }
        // Two full rounds in and out leave all four numbers at 1: the second round changes the
        // occupant list, which the checks in the loop confirm, but raises no event.
        EXPECT_EQ(Counts(domain), (std::vector<int>{1, 1, 1, 1}));
    }
}

TEST_F(DomDomain, UpVectorAwayFromTheVolumeAxisIsOutside)
{
    struct CASE {
        m3dV up;
        bool inside;
    };
    const CASE cases[] = {
        {{0.0f, 1.0f, 0.0f}, true},     // along the axis
        {{0.0f, 0.0f, 0.0f}, true},     // no up vector: the position alone
        {{1.0f, 0.0f, 0.0f}, false},    // horizontal against a vertical axis
        {{0.3f, 1.0f, 0.0f}, true},     // cosine 0.958
        {{0.4f, 1.0f, 0.0f}, false},    // cosine 0.928
        {{0.0f, -1.0f, 0.0f}, false},   // upside down
    };
    gsDOMAIN* domain = MakeDomain();
    ASSERT_NE(domain, nullptr);
    // All six players stand at the same inside position, so a difference in the result can come
    // from the up vector alone. They are added in table order, which makes the candidate index
    // equal to the row index.
    for (const CASE& c : cases)
        AddPlayer(kInside, c.up);
    StartLevel();
    RunFrame();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(domain->IsCandidateInside(static_cast<int32_t>(i)), cases[i].inside) << i;
}

TEST_F(DomDomain, LeaveOnLockEmptiesTheDomainUntilTheUnlock)
{
    Derive("t_lol", "t_dom", "isLeaveOnLock = true\n");
    gsDOMAIN* domain = MakeDomain("t_lol");
    ASSERT_NE(domain, nullptr);
    for (int i = 0; i < 3; ++i)
        AddPlayer(kInside);
    StartLevel();
    RunFrame();
    ASSERT_EQ(Counts(domain), (std::vector<int>{1, 0, 3, 0}));

    domain->LockLocal();
    RunFrame();
    // The lock drives out all three occupants: one leave for the domain as a whole and three for
    // the candidates, although nobody has moved.
    EXPECT_EQ(Counts(domain), (std::vector<int>{1, 1, 3, 3}));
    EXPECT_TRUE(Inside(domain).empty());
    EXPECT_FALSE(domain->IsAnyoneInside());
    // A second lock finds nobody; while locked nobody enters.
    domain->LockLocal();
    RunFrame();
    // Locks nest. Two LockLocal calls came before, so this first unlock still leaves the domain
    // locked and the following frame lets nobody in.
    domain->UnlockLocal();
    RunFrame();
    EXPECT_EQ(Counts(domain), (std::vector<int>{1, 1, 3, 3}));

    domain->UnlockLocal();
    // The last unlock raises nothing by itself, since the lock emptied the list and there is no
    // occupant to announce. Entering is left to the next update.
    EXPECT_EQ(Counts(domain), (std::vector<int>{1, 1, 3, 3}));
    RunFrame();   // the update after the unlock lets them in
    EXPECT_EQ(Counts(domain), (std::vector<int>{2, 1, 6, 3}));
    EXPECT_EQ(Inside(domain), (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(DomDomain, LockWithoutLeaveOnLockAnnouncesTheOccupantsAgain)
{
    gsDOMAIN* domain = MakeDomain();
    ASSERT_NE(domain, nullptr);
    AddPlayer(kInside);
    AddPlayer(kInside);
    StartLevel();
    RunFrame();
    domain->LockLocal();
    RunFrame();
    // Without the leave option a lock keeps the occupants on the list and raises no leave events,
    // which is why the unlock below has someone to announce.
    EXPECT_EQ(Counts(domain), (std::vector<int>{1, 0, 2, 0}));
    EXPECT_EQ(Inside(domain), (std::vector<int32_t>{0, 1}));
    domain->UnlockLocal();
    RunFrame();
    // Both enter numbers double (1 to 2, 2 to 4) with no leave in between, so a script on such a
    // domain must cope with repeated enters for the same occupant.
    EXPECT_EQ(Counts(domain), (std::vector<int>{2, 0, 4, 0}));
    EXPECT_EQ(Var(domain, "trail"), 1212);
}

TEST_F(DomDomain, AMissingCandidateKeepsItsMembershipAndADormantDomainDetectsNothing)
{
    gsDOMAIN* domain = MakeDomain();
    ASSERT_NE(domain, nullptr);
    const int32_t a = AddPlayer(kInside);
    StartLevel();
    RunFrame();
    ASSERT_EQ(Inside(domain), (std::vector<int32_t>{0}));
    // No game information this frame: the candidate cannot be supplied.
    gsGetPlayerList().Clear();
    // The absent entry keeps position 0 occupied but supplies no candidate, so the domain can't
    // tell where the player is and leaves its membership unchanged.
    gsGetPlayerList().AddAbsent();
    RunFrame();
    EXPECT_EQ(Inside(domain), (std::vector<int32_t>{0}));

    gsGetPlayerList().Clear();
    gsPLAYER back;
    back.gameInfo = m_infos[static_cast<size_t>(a)].get();
    gsGetPlayerList().AddPlayerRecord(back);
    domain->SetDormant(true);
    EXPECT_TRUE(domain->GetFlags() & iaFLAG_NO_UPDATE);
    // The move happens while updates are switched off, so it goes unnoticed until the domain
    // wakes. The first update after that finds the player outside and raises the ordinary leave
    // events.
    Move(a, kOutside);
    RunFrame();
    EXPECT_EQ(Inside(domain), (std::vector<int32_t>{0}));
    domain->SetDormant(false);
    RunFrame();
    EXPECT_TRUE(Inside(domain).empty());
    EXPECT_EQ(Counts(domain), (std::vector<int>{1, 1, 1, 1}));
}

TEST_F(DomDomain, IsBelongAnswersFalseWithoutAnEntity)
{
    gsDOMAIN* domain = MakeDomain();
    ASSERT_NE(domain, nullptr);
    StartLevel();
    EXPECT_FALSE(domain->IsBelong(nullptr));
    EXPECT_FALSE(domain->IsBelong(domain));
    EXPECT_FALSE(domain->IsBelong(m_system));
}

TEST_F(DomDomain, ClassKeysAndPriorities)
{
    Derive("t_keys", "t_dom",
           "isLeaveOnLock = true\nDOMAIN {\n height = 2.5\n isActForEachPlayer = true\n syncMode = \"sync\"\n}\n");
    // Derives from t_keys and overrides a single key, to show that a DOMAIN block is merged with
    // the parent's block and does not replace it: height 2.5 must survive.
    Derive("t_keep", "t_keys", "DOMAIN {\n isActForEachPlayer = false\n}\n");
    Derive("t_prio", "t_dom", "priority = 40\n");
    const auto* keys = dynamic_cast<gsDOMAIN_DESC*>(Desc("t_keys"));
    const auto* keep = dynamic_cast<gsDOMAIN_DESC*>(Desc("t_keep"));
    const auto* prio = dynamic_cast<gsDOMAIN_DESC*>(Desc("t_prio"));
    ASSERT_TRUE(keys && keep && prio);
    EXPECT_EQ(keys->GetOptions(), gsDOM_LEAVE_ON_LOCK | gsDOM_ACT_FOR_EACH_PLAYER);
    EXPECT_FLOAT_EQ(keys->GetHeight(), 2.5f);
    EXPECT_EQ(keys->GetSyncMode(), iaSYNC_SYNC);
    EXPECT_EQ(keep->GetOptions(), gsDOM_LEAVE_ON_LOCK);   // the rest inherited
    EXPECT_FLOAT_EQ(keep->GetHeight(), 2.5f);
    EXPECT_EQ(keys->GetPriority(), gsDOMAIN_PRIORITY);
    EXPECT_EQ(prio->GetPriority(), 40);
    EXPECT_EQ(Desc("domain_sys")->GetPriority(), gsDOMAIN_SYS_PRIORITY);
}

// What the domain hands to the network side.
struct RECORDING_NET : gsDOMAIN_NET {
    bool IsHost() const override { return host; }
    void Send(gsDOMAIN& domain, gsDOM_NET_MSG message) override
    {
        (void)domain;
        // Messages are kept in the order of sending, without their domain, so one comparison with
        // a table row checks both content and order.
        sent.push_back(message);
    }
    bool host = true;
    std::vector<int> sent;
};

TEST_F(DomDomain, SyncModeDecidesWhoRaisesAndWhoSends)
{
    struct CASE {
        const char* mode;
        bool host;
        int enters;   // "OnEnter" raised here
        // Sent after the enter, a lock and an unlock while no level is
        // loaded (the unlock announces the occupant again), then a lock
        // and an unlock while one is.
        std::vector<int> sent;
        std::vector<int> sentLoaded;
    };
    // In the sync host row the two lists differ in the lock: it is not sent while no level is
    // loaded, whereas the unlock is sent in both cases. The enter precedes the unlock because the
    // occupant is announced during the unlock.
    const CASE cases[] = {
        {"sync",
         true,
         1,
         {gsDOM_NET_ON_ENTER, gsDOM_NET_ON_ENTER, gsDOM_NET_UNLOCK},
         {gsDOM_NET_LOCK, gsDOM_NET_ON_ENTER, gsDOM_NET_UNLOCK}},
        {"sync", false, 0, {}, {}},
        {"host", true, 1, {}, {}},
        {"host", false, 0, {}, {}},
        {"none", false, 1, {}, {}},
        {"local_player", false, 1, {}, {}},
    };
    RECORDING_NET net;
    gsSetDomainNet(&net);
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.host ? " host" : " client"));
        // Some modes occur twice in the table, once per role, so the class name comes from a
        // running number and not from the mode.
        const std::string cls = "t_sync" + std::to_string(n++);
        Derive(cls.c_str(), "t_dom", std::string("DOMAIN {\n syncMode = \"") + c.mode + "\"\n}\n");
        gsGetPlayerList().Clear();
        gsSetLevelLoaded(false);
        net.host = c.host;
        net.sent.clear();
        gsDOMAIN* domain = MakeDomain(cls.c_str(), cls.c_str());
        ASSERT_NE(domain, nullptr);
        AddPlayer(kInside);
        StartLevel();
        RunFrame();
        EXPECT_TRUE(domain->IsAnyoneInside());   // membership is every machine's own
        EXPECT_EQ(Var(domain, "enters"), c.enters);
        // No frame runs between the lock and the unlock, so what is recorded here comes from the
        // calls themselves and not from an update.
        domain->LockLocal();
        domain->UnlockLocal();
        EXPECT_EQ(net.sent, c.sent);
        net.sent.clear();
        gsSetLevelLoaded(true);
        domain->LockLocal();
        domain->UnlockLocal();
        EXPECT_EQ(net.sent, c.sentLoaded);
    }
}

}   // namespace
