// Fuzz target for the instant hit between machines: any input is read as
// the record of "MP_atkDISPATCHER" (the dispatcher's name, then dispatch
// parameters). Nothing may touch memory outside the buffer; a record that
// is applied names the registered instant dispatcher and queues at most one
// end effect, never damage.
#include <cstddef>
#include <cstdint>

#include "engine/actor/brand.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/attack/atk_disp.h"
#include "engine/damage/dmg_type.h"
#include "engine/damage/dsp_effect_queue.h"
#include "engine/fx/ee_base.h"
#include "fuzz/fuzz_check.h"

namespace {

struct WORLD {
    WORLD()
    {
        apClearState(APP_STARTING);
        BRAND* registry = dspCreateDispatcherRegistry();
        RegisterClass<dspINST>("t_gun", "dsp_base", registry);
        RegisterClass<dspPJL>("t_bolt", "dsp_base", registry);
        // An end effect that makes nothing, for every surface.
        dsREF_PTR<eeBASE> effect(new eeBASE());
        effect->typeId = dsSTRID("default");
        dspFindDispatcher("t_gun")->endEffects.Insert(effect);
        dspFindDispatcher("t_bolt")->endEffects.Insert(effect);
    }
    dspEFFECT_QUEUE queue;
};

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static WORLD world;
    const uint32_t bytes = size > 4096 ? 4096 : uint32_t(size);
    world.queue.Clear();
    const int32_t pending = dmgREGISTRY::Get().CountPending();
    const bool applied = dspReceiveRemote(data, bytes);
    tvxfuzz::Check(world.queue.Count() == (applied ? 1 : 0));
    tvxfuzz::Check(dmgREGISTRY::Get().CountPending() == pending);
    world.queue.Update();
    return 0;
}
