// The player's weightless cover commands under test: a hero with a body
// machine that records each event (and the targets it carries), the
// controller registries with the player's cover classes, the game's
// controller instance, and a fake search over hand-made wall edges: a
// weightless pair of hideouts (edges "here" and "there") and a third
// geometry ("other").
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/body/bsm_prop.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/cover/ho_user.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/ctrl_operators.h"
#include "engine/fsm/fsm_container.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/fsm_state.h"
#include "engine/fsm/use_action.h"
#include "engine/fsm/use_processor.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/os/os_thread.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_camera_registration.h"
#include "engine/player/plr_shared_registration.h"
#include "engine/ps/ps_loader.h"
#include "game/cover/dro_cover_registration.h"
#include "game/cover/dro_ho_geom_db.h"
#include "game/cover/dro_ho_wln_hideout.h"
#include "game/cover/dro_plr_ctrl_ho.h"
#include "game/cover/dro_wln_states_data.h"
#include "tests/actor/ent_entity_test_support.h"

namespace plr_ho_test {

// What reached the hero's body: each event, and for those with a target
// list its target count, change kind and first target's edge.
struct SEEN_EVENT {
    std::string name;
    std::string state;   // the state of a straight event
    int targets = -1;
    int32_t changeKind = -1;
    const hoEDGE* edge = nullptr;
    uint32_t flags = 0;
};
inline std::vector<SEEN_EVENT>& Seen()
{
    static std::vector<SEEN_EVENT> seen;
    return seen;
}

class BODY_ROOT : public fsmMACHINE {
public:
    void ReceiveEvent(fsmEVENT_ID eventId, void* data) override
    {
        SEEN_EVENT seen;
        seen.name = eventId.GetStr();
        // The floor cover entry carries the cover users (hoHANDLE_LIST), not
        // a target list.
        const bool targets = seen.name != "hideout__enter";
        const m3dHANDLE_LIST* list = targets ? static_cast<const m3dHANDLE_LIST*>(data) : nullptr;
        if (!targets && data)
            seen.targets = static_cast<const hoHANDLE_LIST*>(data)->users.Count();
        if (eventId == fsmGetStraightEventId() && data) {
            const auto* straight = static_cast<const fsmSTRAIGHT_EVENT*>(data);
            seen.state = straight->state.GetStr();
            list = static_cast<const m3dHANDLE_LIST*>(straight->data);
        }
        if (list) {
            seen.targets = list->targets.Count();
            seen.changeKind = list->changeKind;
            if (list->targets.Count() > 0 && list->targets[0]->GetHideout()) {
                seen.edge = list->targets[0]->GetHideout()->position.GetEdge();
                seen.flags = list->targets[list->targets.Count() - 1]->flags;
            }
        }
        Seen().push_back(seen);
        fsmMACHINE::ReceiveEvent(eventId, data);
    }
};
inline fsmSTATE* NewBodyRoot() { return new BODY_ROOT(); }

// A hideout on a wall edge whose place stands at `at` (FrameAt turns the
// local frame half round z: the hideout's up is the local frame's -y).
inline void PlaceEdge(hoEDGE_WLN& edge, const m3dV& at, const m3dMATR* axes = nullptr)
{
    m3dMATR frame;
    frame.SetIdentity();
    if (axes)
        frame = *axes;
    frame.m[3][0] = at.x;
    frame.m[3][1] = at.y;
    frame.m[3][2] = at.z;
    edge.length = 1.0f;
    edge.SetLocalFrame(frame);
    edge.flags |= hoEDGE_VALID;
}

// The fake search: each answer a new hideout on the edge the test chose.
class FAKE_SEARCH : public droPLR_HO_SEARCH {
public:
    hoEDGE_HIDEOUT* On(hoEDGE* edge) const
    {
        if (!edge)
            return nullptr;
        auto* hideout = new hoEDGE_HIDEOUT_WLN(hoEDGE_QUERY());
        hideout->position.Set(edge, edge->length);
        return hideout;
    }
    hoEDGE_HIDEOUT* FindFlip(const hoEDGE_QUERY&, const hoEDGE_HIDEOUT&, const m3dV&, int32_t type) override
    {
        lastFlipType = type;
        return On(flip);
    }
    hoEDGE_HIDEOUT* FindChange(const hoEDGE_QUERY&, const hoEDGE_HIDEOUT&, hoEDGE* edge, int32_t& kind) override
    {
        kind = changeKind;
        return On(edge);
    }
    hoEDGE* ProbeEdge(const hoEDGE_HIDEOUT&, const m3dV&, float& distance) override
    {
        distance = probe ? probe->length : 0.0f;
        return probe;
    }
    hoEDGE_HIDEOUT* FindAlongWall(const hoEDGE_HIDEOUT&, float distance, float minimum) override
    {
        lastAlong = distance;
        lastAlongMin = minimum;
        return On(along);
    }
    hoEDGE_HIDEOUT* FindByQuery(const hoEDGE_QUERY& query) override
    {
        lastQuery = query;
        ++queries;
        return On(found);
    }
    bool SweepClear(const m3dV&, const m3dV&, float radius, const m3dOBJECT* own) override
    {
        lastRadius = radius;
        lastOwn = own;
        ++sweeps;
        return clear;
    }
    bool UserUp(const useUSER&, m3dV& out) override
    {
        out = up;
        return hasUp;
    }
    float Now() override { return now; }
    hoEDGE_REF FindNamed(const char* name, const hoEDGE_QUERY& query) override
    {
        lastQuery = query;
        return named && namedAs == name ? hoEDGE_REF(named, named->length) : hoEDGE_REF();
    }

    hoEDGE* named = nullptr;
    std::string namedAs;
    hoEDGE* flip = nullptr;
    hoEDGE* probe = nullptr;
    hoEDGE* along = nullptr;
    hoEDGE* found = nullptr;
    int32_t changeKind = 0;
    bool clear = true;
    bool hasUp = true;
    m3dV up{0.0f, 1.0f, 0.0f};
    float now = 10.0f;
    int32_t lastFlipType = -1;
    float lastAlong = 0.0f;
    float lastAlongMin = 0.0f;
    float lastRadius = 0.0f;
    const m3dOBJECT* lastOwn = nullptr;
    int queries = 0;
    int sweeps = 0;
    hoEDGE_QUERY lastQuery;
};

// The text with each key on a line of its own: a space before a key name
// (outside quotes, not after "=" or "{") breaks the line.
inline std::string OnLines(const std::string& text)
{
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"')
            quoted = !quoted;
        // A space before a key name (a letter after it, outside quotes,
        // and not the " = " of an assignment) breaks the line.
        if (c == ' ' && !quoted && i + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[i + 1])) &&
            i > 0 && text[i - 1] != '=' && text[i - 1] != '{')
            out += '\n';
        else
            out += c;
    }
    return out;
}

class PlrHoTest : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        osSetThreadIndex(0);
        Seen().clear();
        ASSERT_TRUE(propRegisterSyncable());
        fsmRegisterFsmTypes();
        if (!fsmLibrary().FindFactory(dsSTRID("common")))
            fsmLibrary().AddFactory(dsSTRID("common"), fsmGetCommonFactory());
        fsmLibrary().SetRootCreator(&NewBodyRoot);
        ASSERT_TRUE(ctrlRegisterDescriptions());
        ASSERT_TRUE(ctrlRegisterOperators());
        ASSERT_TRUE(useRegisterActionBase());
        ASSERT_TRUE(plrRegisterControls());
        ASSERT_TRUE(droRegisterPlayerHideoutCtrl());
        droSetPlayerHoSearch(&m_search);

        ASSERT_TRUE(bsmRegisterPropertyClasses());
        Derive("hero", "entity",
               "properties {\n body {\n type = \"body_fsm\"\n descFsm {\n nameStateFactory = \"common\"\n"
               " states { UNDEF { type = \"base\" } } } } }\n");
        m_hero = StartEntity("hero", "hero_1");
        ASSERT_NE(m_hero, nullptr);
        m_context = new ctrlCONTEXT();
        m_context->SetPassPtr(&m_pass);
        m_user.owner = m_hero;
        m_user.fsm = dynamic_cast<propFSM*>(propFindFsm(m_hero->GetContainer()));
        ASSERT_NE(m_user.fsm, nullptr);
        m_user.flags = &m_flags;
        m_user.context = m_context;
        m_context->SetValue(gCtrlKeyUser, &m_user);
        // The player's camera: the use position is the hero's and its view.
        ASSERT_TRUE(plrRegisterCamera());
        gsClearCameras();
        gsGetCamera(gsAddCamera());
        m_camera = dynamic_cast<plrCAMERA*>(propCreateObject(propGetBrand()->FindDesc("plr_camera")));
        ASSERT_NE(m_camera, nullptr);
        m_cameraDesc = new plrCAMERA_DESC();
        m_cameraDesc->ReadParams(Section("c {\n}\n"), "test");
        m_camera->SetDesc(m_cameraDesc.Get());
        m_hero->GetContainer()->AppendPlain(m_camera);
        m_camera->Attach(m_hero, propCREATE_CONTEXT());
        m_controller = std::make_unique<plrHoControllerInstance>();
        m_controller->SetActor(m_hero);

        // The hero's hideout 5 ahead: within the fast-jump distances.
        PlaceEdge(m_here, {0.0f, 0.0f, 5.0f});
        PlaceEdge(m_there, {0.0f, 0.0f, 10.0f});
        PlaceEdge(m_other, {0.0f, 0.0f, 12.0f});
        Seen().clear();   // the machine's own start
        m_here.owner = &m_hereRecord;
        m_there.owner = &m_thereRecord;
        m_other.owner = &m_otherRecord;
    }
    void TearDown() override
    {
        m_controller.reset();
        m_hold.reset();
        droSetPlayerHoSearch(nullptr);
        delete m_context;
        gsClearCameras();
        EntityTest::TearDown();
        ctrlUnregisterDescriptions();
        fsmLibrary().Clear();
        fsmLibrary().SetRootCreator(nullptr);
        fsmReleaseEventMaps();
        osSetThreadIndex(-1);
    }

    // The text's first section; keys may be written on one line (each
    // " name = " starts a line of its own).
    template <class ACTION>
    dsREF_PTR<ACTION> Action(const std::string& written)
    {
        const std::string text = OnLines(written);
        const psSECTION root = psLOADER::Get()->ParseText(dsSTRING(text.c_str()), "root", "", "test.ps");
        psSECTION section;
        EXPECT_TRUE(psDataToSection(root.GetValueAt(0), section)) << text;
        dsREF_PTR<ctrlDESC> desc = ctrlCreateTrigger(section.GetName(), section, "test", nullptr);
        return dsREF_PTR<ACTION>(dynamic_cast<ACTION*>(desc.Get()));
    }
    static psSECTION Section(const std::string& written)
    {
        const std::string text = OnLines(written);
        const psSECTION root = psLOADER::Get()->ParseText(dsSTRING(text.c_str()), "root", "", "test.ps");
        psSECTION section;
        EXPECT_TRUE(psDataToSection(root.GetValueAt(0), section)) << text;
        return section;
    }
    // The hero's body holds a hideout on the edge, taken at the time.
    void Hold(hoEDGE* edge, float takenAt = 0.0f)
    {
        auto* body = dynamic_cast<propBODY_FSM*>(m_user.fsm);
        ASSERT_NE(body, nullptr);
        m_hold = bfsmAcquireBodyHoData(body->GetBodyData());
        ASSERT_NE(m_hold, nullptr);
        m_hold->held = droMakeTarget(m_search.On(edge));
        m_hold->heldAt = takenAt;
    }
    // The hero's body lets its hideout go.
    void LetGo()
    {
        if (m_hold)
            m_hold->held.Reset();
    }
    void Raise(const char* flag)
    {
        const fsmNAME_ID id{dsSTRID(flag)};
        m_flags.Set(id.index);
    }

    // Records first: the edges and hideouts that refer to them go before.
    hoGEOM_REC m_hereRecord;
    hoGEOM_REC m_thereRecord;
    hoGEOM_REC m_otherRecord;
    hoEDGE_WLN m_here{0, 1, 0};
    hoEDGE_WLN m_there{0, 1, 0};
    hoEDGE_WLN m_other{0, 1, 0};
    FAKE_SEARCH m_search;
    entENTITY* m_hero = nullptr;
    ctrlCONTEXT* m_context = nullptr;
    uint8_t m_pass = ctrlPASS_MAIN;
    useUSER m_user;
    STRID_FLAGS m_flags;
    plrCAMERA* m_camera = nullptr;
    dsREF_PTR<plrCAMERA_DESC> m_cameraDesc;
    std::unique_ptr<plrHoControllerInstance> m_controller;
    // The hero's hideout block while a test holds a hideout.
    std::shared_ptr<bfsmBODY_HO_DATA> m_hold;
};

}   // namespace plr_ho_test
