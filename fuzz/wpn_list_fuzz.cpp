// Fuzz target for weapon-list classes and their controllers: any input is
// the text of a file whose first section is read twice as a weapon-list
// class (a derived class reads over what its base left, wpntool slots) and
// as a weapon-list controller's translator (wpntool translate), each entry
// then asked for its own slots. Nothing may touch memory outside a buffer,
// leak or hang; a class that reads has slots, and every index it holds
// names one of its weapons or slots.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "engine/ps/ps_loader.h"
#include "engine/wpn/wpn_list.h"
#include "engine/wpn/wpn_list_ctrl.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

namespace {

void CheckParams(const WPN_LIST_PARAMS& params)
{
    const int32_t weapons = int32_t(params.weapons.size());
    tvxfuzz::Check(!params.slots.empty());
    for (const WPN_TYPE_DESC& kind : params.weapons) {
        tvxfuzz::Check(params.FindSlot(kind.slotActive) >= 0);
        tvxfuzz::Check(!kind.slotTakeOff.empty());
        const bool none =
            std::find(kind.slotTakeOff.begin(), kind.slotTakeOff.end(), dsSTRID("noslot")) != kind.slotTakeOff.end();
        for (const dsSTRID slot : kind.slotTakeOff)
            tvxfuzz::Check(none || params.FindSlot(slot) >= 0);
    }
    for (const WPN_SLOT_DESC& slot : params.slots) {
        tvxfuzz::Check(slot.defaultWeapon >= -1 && slot.defaultWeapon < weapons);
        if (slot.defaultWeapon >= 0)
            tvxfuzz::Check(slot.defaultUpgrade >= -1 &&
                           slot.defaultUpgrade <= int32_t(params.weapons[size_t(slot.defaultWeapon)].grades.size()));
    }
    for (const int32_t kind : params.wpnShowUIForced)
        tvxfuzz::Check(kind >= 0 && kind < weapons);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (tvxfuzz::StartDataSystem(), psLoaderCreate(), true);
    (void)started;
    const dsSTRING text(reinterpret_cast<const char*>(size ? data : nullptr), int(size));
    const psSECTION root = psLOADER::Get()->ParseText(text, "root", nullptr, "weapons.ps");
    if (root.IsNull() || root.Count() == 0)
        return 0;
    const psSECTION first = psSECTION::FromData(root.GetValueAt(0));
    if (first.IsNull())
        return 0;

    WPN_LIST_PARAMS params;
    for (int pass = 0; pass < 2; ++pass) {
        dsSTRING error;
        if (params.Read(first, error))
            CheckParams(params);
        else
            tvxfuzz::Check(!error.IsEmpty());
    }

    ctrlWPN_LIST_DESC controller;
    controller.ReadTranslator(first);
    for (const auto& group : controller.translator)
        for (const WPN_TRANSLATION& entry : group.value) {
            tvxfuzz::Check(controller.FindTranslation(group.key, entry.slotNameFrom, entry.slotNameTo) != nullptr);
            for (const auto& event : entry.events)
                (void)controller.Translate(group.key, entry.slotNameFrom, entry.slotNameTo, event.key);
        }
    return 0;
}
