/*
 * Turns the state of bound commands into gesture results, which Update works out and IsOn reports
 * until the next one. Kinds with settings read them in DeclareFields, after the base has read the
 * name and commands, and their constructors copy them into the action. The power kind keeps a flag
 * per entry; double tap and delay are state machines on clocks that advance by the seconds given
 * to Update.
 */
#include "engine/input/inp_action_kinds.h"

#include "engine/ps/ps_section.h"

namespace {

bool IsHeld(const gsiCOMMAND* command) { return (command->state & gsiCMD_ON) != 0; }
bool IsJustOn(const gsiCOMMAND* command) { return (command->state & gsiCMD_JUST_ON) != 0; }
bool IsJustOff(const gsiCOMMAND* command) { return (command->state & gsiCMD_JUST_OFF) != 0; }

bool IsAmong(dsSTRID id, const dsSTRID* names, int32_t count)
{
    for (int32_t i = 0; names && i < count; ++i) {
        if (names[i] == id)
            return true;
    }
    return false;
}

// A boolean key read over the value a parent gave.
void ReadBool(const psSECTION& section, const char* key, bool& value)
{
    int read = 0;
    if (section.GetBool(key, read))
        value = read != 0;
}

// Null for a description of another kind; the constructors then keep their default settings.
template <class DESC>
const DESC* DescOf(const dsREF_PTR<inpACTION_DESC>& desc)
{
    return dynamic_cast<const DESC*>(desc.Get());
}

}   // namespace

// --- active ------------------------------------------------------------------------------

bool inpACTION_ACTIVE::IsOn(const dsSTRID* /*names*/, int32_t /*count*/) const { return true; }

// --- power -------------------------------------------------------------------------------

void inpACTION_POWER_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    inpACTION_DESC::DeclareFields(section, context);
    section.GetFloat("threshold", threshold);
}

inpACTION_POWER::inpACTION_POWER(const dsREF_PTR<inpACTION_DESC>& desc) : inpACTION(desc)
{
    if (const auto* power = DescOf<inpACTION_POWER_DESC>(desc))
        m_threshold = power->threshold;
}

void inpACTION_POWER::Update(float /*seconds*/)
{
    // The margin lets a value equal to the threshold pass: with 1.0, the test is against about
    // 0.999999.
    for (ENTRY& entry : m_entries)
        entry.on = entry.command->value > m_threshold - 0.000001f;
}

void inpACTION_POWER::ClearCmds(const dsSTRID* names, int32_t count) { ClearNamedEntries(names, count); }

bool inpACTION_POWER::IsOn(const dsSTRID* names, int32_t count) const { return IsAnyNamedEntryOn(names, count); }

// --- double tap --------------------------------------------------------------------------

void inpACTION_DOUBLETAP_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    inpACTION_DESC::DeclareFields(section, context);
    section.GetFloat("timeDoubleTap", params.timeDoubleTap);
    ReadBool(section, "isActOnce", params.isActOnce);
    ReadBool(section, "isRapid", params.isRapid);
}

inpACTION_DOUBLETAP::inpACTION_DOUBLETAP(const dsREF_PTR<inpACTION_DESC>& desc) : inpACTION(desc)
{
    if (const auto* doubleTap = DescOf<inpACTION_DOUBLETAP_DESC>(desc))
        m_params = doubleTap->params;
}

void inpACTION_DOUBLETAP::Update(float seconds)
{
    m_total += seconds;
    // A press of another command starts over with that one.
    for (const ENTRY& entry : m_entries) {
        // Nothing is tracked at first, so this also picks the first command. Going idle before the
        // switch below lets the new press count as a first press in this same update.
        if (IsHeld(entry.command) && entry.command->name != m_tracked) {
            m_phase = PHASE_IDLE;
            m_on = false;
            m_tracked = entry.command->name;
            break;
        }
    }
    const int32_t at = m_tracked.IsValid() ? FindEntry(m_tracked) : -1;
    if (at < 0)
        return;
    const bool held = IsHeld(m_entries[at].command);
    switch (m_phase) {
    case PHASE_IDLE:
        if (held) {
            m_mark = m_total;
            m_phase = PHASE_FIRST;
        }
        break;
    case PHASE_FIRST:
        // Without isRapid the mark follows the clock up to the release. Pressed at 1.0 s and
        // released at 1.5 s with a limit of 0.7, the second press may come until 2.2 s; with
        // isRapid, until 1.7 s.
        if (!m_params.isRapid)
            m_mark = m_total;
        if (!held)
            m_phase = PHASE_WAIT;
        break;
    case PHASE_WAIT:
        // A press that comes too late, if still held at the next update, is taken there as a new
        // first press.
        if (m_total - m_mark > m_params.timeDoubleTap) {
            m_phase = PHASE_IDLE;
        } else if (held) {
            m_phase = PHASE_SECOND;
            m_on = true;
        }
        break;
    case PHASE_SECOND:
        // With isActOnce the result drops one update after it came on, even while held; the same
        // press then starts the next pair.
        if (m_params.isActOnce || !held) {
            m_on = false;
            m_phase = PHASE_IDLE;
        }
        break;
    }
}

void inpACTION_DOUBLETAP::ClearCmds(const dsSTRID* /*names*/, int32_t /*count*/)
{
    m_tracked = dsSTRID();
    m_on = false;
    m_phase = PHASE_IDLE;
}

bool inpACTION_DOUBLETAP::IsOn(const dsSTRID* names, int32_t count) const
{
    return m_on && IsAmong(m_tracked, names, count);
}

// --- delay -------------------------------------------------------------------------------

void inpACTION_DELAY_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    inpACTION_DESC::DeclareFields(section, context);
    section.GetFloat("timeDelay", params.timeDelay);
    ReadBool(section, "isActOnce", params.isActOnce);
    ReadBool(section, "isJustOffCmd2", params.isJustOffCmd2);
    params.nameCmd1 = section.GetStrIdDef("nameCmd1", dsSTRID());
    params.nameCmd2 = section.GetStrIdDef("nameCmd2", dsSTRID());
}

inpACTION_DELAY::inpACTION_DELAY(const dsREF_PTR<inpACTION_DESC>& desc) : inpACTION(desc)
{
    if (const auto* delay = DescOf<inpACTION_DELAY_DESC>(desc))
        m_params = delay->params;
}

void inpACTION_DELAY::Update(float seconds)
{
    const bool wasArmed = m_armed;
    // Measured before the clock moves on. With a delay of 0.7, 0.65 held before and a step of 0.1,
    // a release now is still a tap although 0.75 has passed.
    const float heldBefore = m_total - m_pressTime;
    // A release in the update that passes the delay still counts as a tap.
    const bool crossed = m_armed && heldBefore < m_params.timeDelay && m_params.timeDelay <= heldBefore + seconds;
    m_total += seconds;
    if (m_skipNext) {
        m_skipNext = false;
        return;
    }
    // The commands in the order they were listed, so the roles do not
    // depend on the order of the interned names.
    if (m_listed.IsEmpty())
        return;
    const gsiCOMMAND* primary = m_listed[0];
    const gsiCOMMAND* secondary = m_listed.Count() > 1 ? m_listed[1] : nullptr;
    if (IsHeld(primary)) {
        if (IsJustOn(primary)) {
            m_armed = true;
            m_pressTime = m_total;
        }
        if (!m_armed)
            return;
        if (secondary && IsHeld(secondary)) {
            m_output = m_params.nameCmd1;
            // Unless the hold has already fired, this disarms it, so nameCmd1 stays the output
            // until the primary command is released, even if the secondary is let go first.
            m_armed = m_fired;
            return;
        }
        if (m_total - m_pressTime >= m_params.timeDelay) {
            if (!m_params.isActOnce) {
                m_output = m_params.nameCmd2;
            } else if (!m_fired) {
                m_output = m_params.nameCmd2;
                m_fired = true;
            } else {
                m_output = dsSTRID();
            }
        }
        return;
    }
    if (IsJustOff(primary)) {
        // Uses wasArmed and crossed from the start of the update. When the release is no tap, the
        // output stays as it was for this update and the next one empties it.
        if (wasArmed && (crossed || m_total - m_pressTime < m_params.timeDelay))
            m_output = m_params.isJustOffCmd2 ? m_params.nameCmd2 : m_params.nameCmd1;
        m_armed = false;
        m_fired = false;
        return;
    }
    m_output = dsSTRID();
    m_armed = false;
    m_fired = false;
}

void inpACTION_DELAY::ClearCmds(const dsSTRID* /*names*/, int32_t /*count*/)
{
    // Disarming means a hold in progress gives nothing more, not even a tap on its release, until
    // the command is pressed afresh.
    m_output = dsSTRID();
    m_armed = false;
    m_skipNext = true;
}

void inpACTION_DELAY::ConsumeCmds(const dsSTRID* /*names*/, int32_t /*count*/)
{
    // Unlike ClearCmds this skips no update, so a press in the very next one arms the action.
    m_pressTime = m_total;
    m_output = dsSTRID();
    m_fired = false;
    m_armed = false;
}

bool inpACTION_DELAY::IsOn(const dsSTRID* names, int32_t count) const { return IsAmong(m_output, names, count); }
