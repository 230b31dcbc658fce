#include "engine/attack/wpn_ammo_storage.h"

#include "engine/ps/ps_section.h"

void wpnAMMO_STORAGE_PARAMS::ReadParams(const psSECTION& section)
{
    if (section.IsNull())
        return;
    for (int i = 0; i < section.Count(); ++i) {
        const dsSTRID type = section.GetKeyName(i);
        const psSECTION sub = section.GetSectionDef(type.GetStr());
        if (sub.IsNull())
            continue;
        wpnAMMO_DESC* desc = nullptr;
        for (const dsREF_PTR<wpnAMMO_DESC>& known : m_descs)
            if (known->type == type)
                desc = known.Get();
        if (!desc) {
            desc = new wpnAMMO_DESC();
            desc->type = type;
            m_descs.Push(dsREF_PTR<wpnAMMO_DESC>(desc));
        }
        desc->ammoMax = sub.GetFloatDef("ammoMax", desc->ammoMax);
        desc->ammoInitial = sub.GetFloatDef("ammoInitial", desc->ammoInitial);
        desc->ammoInitialClip = sub.GetFloatDef("ammoInitialClip", desc->ammoInitialClip);
    }
}

void wpnAMMO_STORAGE::Init(const wpnAMMO_STORAGE_PARAMS* params)
{
    m_reserves.Clear();
    if (!params)
        return;
    for (const dsREF_PTR<wpnAMMO_DESC>& desc : params->GetDescs()) {
        auto* reserve = new wpnAMMO_RESERVE();
        reserve->desc = desc;
        m_reserves.Push(dsREF_PTR<wpnAMMO_RESERVE>(reserve));
    }
}

wpnAMMO_RESERVE* wpnAMMO_STORAGE::FindEntry(dsSTRID type) const
{
    if (type.IsEmpty())
        return nullptr;
    for (const dsREF_PTR<wpnAMMO_RESERVE>& reserve : m_reserves)
        if (reserve->desc && reserve->desc->type == type)
            return reserve.Get();
    return nullptr;
}

namespace {

const dsSTRID& ReserveInfoKey()
{
    static const dsSTRID id("reserveAmmoInfo");
    return id;
}

const dsSTRID& AmountKey()
{
    static const dsSTRID id("ammoLeftParam");
    return id;
}

}   // namespace

void wpnAMMO_STORAGE::Save(dsVECTOR_PARAM_LIST& out) const
{
    dsVECTOR_PARAM_LIST::REF info = dsVECTOR_PARAM_LIST::REF::Create();
    for (const dsREF_PTR<wpnAMMO_RESERVE>& reserve : m_reserves) {
        if (!reserve->desc)
            continue;
        dsVECTOR_PARAM_LIST::REF entry = dsVECTOR_PARAM_LIST::REF::Create();
        entry->Add(AmountKey(), dsDATA::FromFloat(reserve->amount));
        info->AddRefParams(reserve->desc->type, entry);
    }
    out.AddRefParams(ReserveInfoKey(), info);
}

void wpnAMMO_STORAGE::Load(const dsVECTOR_PARAM_LIST& in)
{
    const dsPARAM* info = in.FindEntry(ReserveInfoKey());
    const dsVECTOR_PARAM_LIST::REF entries = info ? dsDataToParams(info->value) : dsVECTOR_PARAM_LIST::REF();
    if (!entries.Get())
        return;
    for (const dsPARAM& entry : *entries.Get()) {
        wpnAMMO_RESERVE* reserve = FindEntry(entry.name);
        const dsVECTOR_PARAM_LIST::REF fields = dsDataToParams(entry.value);
        const dsPARAM* amount = fields.Get() ? fields->FindEntry(AmountKey()) : nullptr;
        if (!reserve || !amount)
            continue;
        const float value = amount->value.AsFloat();
        // A save file is outside input: a negative or non-finite amount is
        // not an amount.
        if (value >= 0.0f && value <= 3.0e38f)
            reserve->amount = value;
    }
}
