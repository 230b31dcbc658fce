// The weightless states' test rig: a state of the game's registry on a
// body record under a machine stand-in that answers the shoot-state and
// aim-target queries, fake hideout points at given frames, and a loop that
// runs the state frame after frame, entering it again each time it is
// done (as a machine of one state per jump phase would).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/anm_body_set.h"
#include "engine/body/bsm_body_data.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/cover/ho_hideout_sys.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "game/cover/dro_wln_states.h"
#include "game/cover/dro_wln_states_data.h"
#include "tests/body/bsm_state_test_support.h"

namespace wln_test {

// A hideout whose frame is given: valid until told otherwise.
class FAKE_HIDEOUT final : public hoEDGE_HIDEOUT {
public:
    explicit FAKE_HIDEOUT(const m3dMATR& frame) : hoEDGE_HIDEOUT(hoEDGE_QUERY(), 2), m_frame(frame) {}
    void Frame(m3dMATR& out) const override { out = m_frame; }
    bool IsValid() const override { return valid; }
    bool valid = true;

private:
    m3dMATR m_frame;
};

// A point at position, facing out along forward (up y).
inline dsSHARED_PTR<hoMOVER> Point(const m3dV& position, const m3dV& forward = {0.0f, 0.0f, 1.0f}, uint32_t flags = 0)
{
    m3dMATR frame;
    const m3dV up{0.0f, 1.0f, 0.0f};
    frame.SetAxes(position, nullptr, &up, &forward);
    dsSHARED_PTR<hoMOVER> point(new hoMOVER(new FAKE_HIDEOUT(frame)));
    point->flags = flags;
    return point;
}

class MACHINE final : public bsm_test::MACHINE_STUB {
public:
    bool Query(int16_t type, void* result) override
    {
        if (type == fsmQueryTypeNumber<bfsmSHOOT_STATE_QUERY>()) {
            static_cast<bfsmSHOOT_STATE_QUERY*>(result)->state = shootState;
            return true;
        }
        if (type == fsmQueryTypeNumber<bfsmAIM_TARGET_QUERY>()) {
            auto* aim = static_cast<bfsmAIM_TARGET_QUERY*>(result);
            aim->kind = aimKind;
            aim->point = aimPoint;
            return true;
        }
        return false;
    }
    int32_t Count(const char* event) const
    {
        int32_t n = 0;
        for (const std::string& e : events)
            n += e == event ? 1 : 0;
        return n;
    }

    int32_t shootState = 0;
    int32_t aimKind = 0;
    m3dV aimPoint{0.0f, 0.0f, 10.0f};
};

inline psSECTION ParseSection(const std::string& keys)
{
    const std::string text = "s {\n" + keys + "}\n";
    psPARSER parser;
    psSECTION root;
    parser.Parse(text.data(), text.data() + text.size(), root);
    return root.GetSectionDef("s");
}

template <class STATE>
struct RIG {
    RIG(const char* type, const std::string& keys, std::initializer_list<const char*> animations = {})
        : registry("wln_rig")
    {
        bfsmRegisterWlnStates(registry);
        desc.reset(registry.CreateDesc(dsSTRID(type), nullptr));
        if (desc)
            desc->Load(ParseSection(keys), type);
        fsmSTATE* made = registry.CreateState(dsSTRID(type));
        state.reset(dynamic_cast<STATE*>(made));
        if (!state)
            delete made;
        for (const char* name : animations)
            set.AddSequence(name, 0.0f, 1.0f);
        data.move.position = m3dV{0.0f, 0.0f, 0.0f};
        data.move.up = m3dV{0.0f, 1.0f, 0.0f};
        data.move.forward = m3dV{0.0f, 0.0f, 1.0f};
        if (state) {
            state->SetDescription(desc.get());
            state->SetParent(&machine);
            state->SetContext(&context);
            state->SetBodyData(&data);
            state->SetAnimationSet(&set);
        }
    }
    bfsmBODY_HO_DATA& Block() { return *block; }
    // One frame as the machine runs it; true when the state was done and
    // entered again.
    bool Frame(float dt = 0.05f)
    {
        state->Poll();
        state->Update(dt);
        state->ApplyFrame();
        if (!state->IsFinished())
            return false;
        state->Exit();
        state->Enter();
        return true;
    }

    fsmSTATE_FACTORY registry;
    MACHINE machine;
    ctrlCONTEXT context;
    bfsmBODY_DATA data;
    std::shared_ptr<bfsmBODY_HO_DATA> block = bfsmAcquireBodyHoData(&data);
    objBODY_SET set;
    std::unique_ptr<fsmSTATE_DESC> desc;
    std::unique_ptr<STATE> state;
};

}   // namespace wln_test
