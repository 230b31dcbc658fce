// A state machine whose reported state flags a test sets, read by a use
// processor on the entity: what a body reports (in cover, peeking through
// the mini-zoom, sprinting) to the player properties that test its flags.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_container.h"
#include "engine/ds/ds_flags.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/use_processor.h"

namespace plr_test {

class FLAG_FSM : public propFSM {
public:
    void ReportFlagsAndTarget(STRID_FLAGS& out, void* /*target*/) override
    {
        for (const char* name : flags)
            out.Set(uint32_t(fsmNameIndex(dsSTRID(name))));
    }
    std::vector<const char*> flags;
};

// The owner's use processor and the machine it reads. Report sets the
// flags and has the processor take them, as the first step of its frame.
struct REPORTED_FLAGS {
    FLAG_FSM* fsm = nullptr;
    usePROCESSOR* processor = nullptr;

    void Report(std::vector<const char*> names)
    {
        fsm->flags = std::move(names);
        processor->PreUpdate();
    }
};

// Adds the machine and the processor to the owner's container, which owns
// them; null members when the processor class cannot be made.
inline REPORTED_FLAGS AddReportedFlags(iaIACTOR* owner)
{
    REPORTED_FLAGS added;
    EXPECT_TRUE(useRegisterProcessor());
    auto* processor = dynamic_cast<usePROCESSOR*>(propCreateObject(propGetBrand()->FindDesc("use_processor")));
    EXPECT_NE(processor, nullptr);
    if (!processor)
        return added;
    auto* fsm = new FLAG_FSM();
    fsm->SetDesc(new propFSM_DESC());
    owner->GetContainer()->AppendPlain(fsm);
    fsm->Attach(owner, propCREATE_CONTEXT());
    processor->SetDesc(new usePROCESSOR_DESC());
    owner->GetContainer()->AppendPlain(processor);
    processor->GetUser().fsm = fsm;
    added.fsm = fsm;
    added.processor = processor;
    return added;
}

}   // namespace plr_test
