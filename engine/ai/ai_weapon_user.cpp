#include "engine/ai/ai_weapon_user.h"

#include <cstring>

#include "engine/m3d/m3d_scalar.h"

void aiWEAPON_SLOT::DescribeFlags(dsSTRING& text) const
{
    if (!(enableFlags & aiSLOT_BY_SCRIPT))
        text += "script-disabled, ";
    if (!(enableFlags & aiSLOT_IN_ZERO_G))
        text += "zerog-disabled, ";
    if (!(enableFlags & aiSLOT_BY_USER))
        text += "ctrl-disabled, ";
}

bool aiWEAPON_USER::SetParam(const char* name, float value)
{
    if (!name)
        return false;
    if (std::strcmp(name, "spreadScale") == 0)
        m_spreadScale = value;
    else if (std::strcmp(name, "spreadWln") == 0)
        m_spreadWln = value;
    else if (std::strcmp(name, "mayShoot") == 0)
        m_mayShoot = value > 0.5f;
    else
        return false;
    return true;
}

dsSTRING aiWEAPON_USER::GetParam(const char* name) const
{
    if (!name || std::strcmp(name, "CUR_STRIKE_NAME") != 0)
        return dsSTRING();
    const aiWEAPON_SLOT* slot = Current();
    return dsSTRING(slot ? slot->name.GetStr() : "none");
}

dsSTRID aiWEAPON_USER::CurrentStrikeName() const
{
    const aiWEAPON_SLOT* slot = Current();
    return slot ? slot->name : dsSTRID();
}

const aiWEAPON_SLOT* aiWEAPON_USER::Current() const
{
    if (m_current.slot < 0 || m_current.slot >= m_slots.Count())
        return nullptr;
    const aiWEAPON_SLOT& slot = m_slots[m_current.slot];
    return slot.IsValid() ? &slot : nullptr;
}

int32_t aiWEAPON_USER::AddSlot(int32_t weaponIndex, std::shared_ptr<const aiSTRIKE_DESC> strike, iaIACTOR* usable)
{
    if (weaponIndex >= 0) {
        while (m_weapons.Count() <= weaponIndex)
            m_weapons.Push(dsWEAK_REF<iaIACTOR>());
        m_weapons[weaponIndex] = dsWEAK_REF<iaIACTOR>(usable);
    }
    aiWEAPON_SLOT slot;
    slot.weaponIndex = weaponIndex;
    slot.name = strike ? strike->name : dsSTRID();
    slot.strike = std::move(strike);
    slot.usable = dsWEAK_REF<iaIACTOR>(usable);
    m_slots.Push(slot);
    return m_slots.Count() - 1;
}

int32_t aiWEAPON_USER::FindWeapon(const iaIACTOR* usable) const
{
    for (int32_t i = 0; i < m_weapons.Count(); ++i)
        if (m_weapons[i].Get() == usable && usable)
            return i;
    return -1;
}

int32_t aiWEAPON_USER::FindSlot(dsSTRID name) const
{
    for (int32_t i = 0; i < m_slots.Count(); ++i)
        if (m_slots[i].name == name)
            return i;
    return -1;
}

bool aiWEAPON_USER::SetSlotEnabledByScript(dsSTRID name, bool on)
{
    const int32_t at = FindSlot(name);
    if (at < 0)
        return false;
    uint32_t& flags = m_slots[at].enableFlags;
    flags = on ? flags | aiSLOT_BY_SCRIPT : flags & ~aiSLOT_BY_SCRIPT;
    return true;
}

bool aiWEAPON_USER::SetZeroGravityEnable(const aiSTRIKE_TAGS& tags, bool on)
{
    bool matched = false;
    for (aiWEAPON_SLOT& slot : m_slots) {
        if (!slot.strike || !slot.strike->filter.Evaluate(tags))
            continue;
        slot.enableFlags = on ? slot.enableFlags | aiSLOT_IN_ZERO_G : slot.enableFlags & ~aiSLOT_IN_ZERO_G;
        matched = true;
    }
    return matched;
}

void aiWEAPON_USER::SetUserEnable(bool on)
{
    for (aiWEAPON_SLOT& slot : m_slots)
        slot.enableFlags = on ? slot.enableFlags | aiSLOT_BY_USER : slot.enableFlags & ~aiSLOT_BY_USER;
}

bool aiWEAPON_USER::HasUsableStrike(aiSTRIKE_SITUATION& situation) const
{
    situation.BuildTags();
    for (const aiWEAPON_SLOT& slot : m_slots)
        if (slot.IsUsable() && slot.lockTime <= 1e-6f && slot.strike->filter.Evaluate(situation.tags))
            return true;
    return false;
}

bool aiWEAPON_USER::HasUsableStrikeNamed(dsSTRID name) const
{
    for (const aiWEAPON_SLOT& slot : m_slots)
        if (slot.name == name && slot.IsUsable() && slot.lockTime <= 1e-6f)
            return true;
    return false;
}

bool aiWEAPON_USER::LockSlot(dsSTRID name, float time)
{
    const int32_t at = FindSlot(name);
    if (at < 0)
        return false;
    m_slots[at].lockTime = time < -1e-6f ? 0.0f : time;
    return true;
}

bool aiWEAPON_USER::SelectStrike(const aiSTRIKE_REQUEST& request)
{
    if (request.slot < 0 || request.slot >= m_slots.Count() || !m_slots[request.slot].strike)
        return false;
    m_selected = request;
    return true;
}

bool aiWEAPON_USER::SelectStrikeOf(dsSTRID name)
{
    for (int32_t i = 0; i < m_slots.Count(); ++i)
        if (m_slots[i].strike && m_slots[i].strike->name == name) {
            aiSTRIKE_REQUEST request;
            request.slot = i;
            return SelectStrike(request);
        }
    return false;
}

bool aiWEAPON_USER::UsableAttached(aiWPN_RUNTIME* runtime)
{
    if (!runtime)
        return false;
    for (aiWPN_RUNTIME* held : m_runtimes)
        if (held == runtime)
            return true;
    m_runtimes.Push(runtime);
    return true;
}

bool aiWEAPON_USER::UsableDetached(aiWPN_RUNTIME* runtime)
{
    for (int32_t i = 0; i < m_runtimes.Count(); ++i)
        if (m_runtimes[i] == runtime) {
            m_runtimes.Erase(i);
            return true;
        }
    return false;
}

void aiWEAPON_USER::Update(float dt)
{
    for (aiWEAPON_SLOT& slot : m_slots) {
        m3dCountDown(slot.lockTime, dt);
        m3dCountDown(slot.pathValidity, dt);
        m3dCountDown(slot.pathRefresh, dt);
    }
}

bool aiWEAPON_USER::StartStrike(const aiSTRIKE_REQUEST& request, uint32_t& strikeFlags)
{
    if (request.slot < 0 || request.slot >= m_slots.Count() || !m_slots[request.slot].IsValid())
        return false;
    m_current = request;
    strikeFlags |= aiSTRIKE_RUNNING;
    const float t = m_slots[request.slot].strike->timeShooting.Value();
    m_elapsed = 0.0f;
    m_shootingTime = t;
    m_reaimTimer = 0.3f;
    return true;
}

void aiWEAPON_USER::EndStrike(uint32_t& strikeFlags)
{
    m_current = aiSTRIKE_REQUEST();
    strikeFlags |= aiSTRIKE_ENDED;
    strikeFlags &= ~(aiSTRIKE_SWITCH_A | aiSTRIKE_SWITCH_B);
}
