// Fuzz target for body state-machine descriptions: any input is the text of
// a description file, read as bodytool desc reads it (the top level, or the
// section of its first key when the top level has no "states") with the
// human state registry, unless the text names another. Nothing may touch
// memory outside a buffer, leak or hang; every event target and every
// route's next step names a state of the description.
#include <cstdint>
#include <cstdlib>

#include "engine/body/bsm_state_registry.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/ps/ps_loader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

namespace {

void Start()
{
    tvxfuzz::StartDataSystem();
    psLoaderCreate();
    fsmRegisterFsmTypes();
    bfsmRegisterHumanStateTypes(bfsmHumanStateRegistry());
    bfsmRegisterBodyStateTypes(bfsmBodyStateRegistry());
}

bool NamesAState(uint8_t index, int count) { return index == fsmSTATE_NONE || index < count; }

// The promises of a description read from any text.
void CheckDesc(const fsmDESC& desc)
{
    const int count = desc.StateCount();
    tvxfuzz::Check(count <= fsmMAX_STATES);
    for (int i = 0; i < count; ++i) {
        const fsmSTATE_ENTRY& state = desc.GetState(i);
        tvxfuzz::Check(desc.FindState(state.name) >= 0);
        for (const fsmEVENT_ENTRY& event : state.events)
            tvxfuzz::Check(NamesAState(event.First(), count) && NamesAState(event.Second(), count));
        // Bounded: the routes of a large description are many.
        for (int target = 0; target < count && i < 32; ++target) {
            const fsmROUTE_STEP step = desc.GetRoute(i, target);
            tvxfuzz::Check(step.type == fsmROUTE_DENY || step.next < count);
        }
    }
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (Start(), true);
    (void)started;
    bfsmEnterStateRegistries();
    const dsSTRING text(reinterpret_cast<const char*>(size ? data : nullptr), int(size));
    const psSECTION root = psLOADER::Get()->ParseText(text, "root", "", "body.ps");
    psSECTION section = root;
    if (!root.IsNull() && root.GetSectionDef("states").IsNull() &&
        (root.Count() == 0 || !psDataToSection(root.GetValueAt(0), section)))
        section = psSECTION();
    if (!section.IsNull()) {
        const fsmDESC_REF ref = fsmLibrary().ParseDesc(section, fsmDESC_REF(), "body", &bfsmHumanStateRegistry());
        tvxfuzz::Check(!ref.IsEmpty());
        if (ref.factory)
            CheckDesc(*ref.description);
    }
    // A "parent" may have kept descriptions read from the data folders.
    fsmLibrary().Clear();
    return 0;
}
