/*
 * Turns the actions sent by event rules and other trophies into progress, unlocks and saved bytes.
 * Apply ignores an action while the trophy is inactive, otherwise updates the kind's state and,
 * when its unlock rule is met, ends in OnUnlocked, which tells the observers first, then announces
 * the reward and fires the events. ReadValue and WriteValue of a kind must agree byte for byte,
 * because a value is written without its width.
 */
#include "engine/user/stat_trophy.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/fio/fio_file.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_getters.h"

namespace {

const dsEVENT_INDEX gUnlockedEvent("OnTrophyUnlocked");
const dsEVENT_INDEX gUnlockedEventOnlyEvent("OnTrophyUnlockedEventOnly");
const dsEVENT_INDEX gMilestoneEvent("OnTrophyMilestoneReached");

void FireIdEvent(const dsEVENT_INDEX& event, dsSTRID id)
{
    if (!dsEVENT_MGR::IsCreated() || event.Get() < 0)
        return;
    dsFIXED_PARAM_LIST<1> params;
    dsDATA value;
    value.AssignStrId(id);
    params.Add(dsSTRID("id"), value);
    dsEVENT_MGR::FireEvent(event.Get(), &params);
}

dsDATA IdValue(dsSTRID id)
{
    dsDATA value;
    value.AssignStrId(id);
    return value;
}

// The text of a value in mode 2; `fallback` when it does not convert.
dsSTRING Text(const dsDATA& value, const char* fallback)
{
    dsSTRING text;
    return value.GetString(text, 2) ? text : dsSTRING(fallback);
}

// A "ui" value: a plain value as text; an array as its element 0 followed,
// for each further element, by ", " and the params entry or section key of
// that name.
dsSTRING UiText(const dsDATA& value, const dsVECTOR_PARAM_LIST& params, const psSECTION& section)
{
    if (psValueKind(value) != PS_KIND_ARRAY)
        return Text(value, "");
    psARRAY elements;
    psDataToArray(value, elements);
    dsSTRING text = Text(elements.Get(0), "");
    // With elements "Kills", "target" and "x", where params holds target = "boss" and nothing is
    // named x, the text becomes "Kills, boss, ERR". The params entry wins over a section key of
    // the same name.
    for (int i = 1; i < elements.Count(); ++i) {
        text += ", ";
        const dsSTRID name = elements.GetStrId(i, dsSTRID());
        if (const dsPARAM* param = name.IsValid() ? params.FindEntry(name) : nullptr)
            text += Text(param->value, "ERR");
        else if (const dsDATA key = name.IsValid() ? section.GetValue(name.GetStr()) : dsDATA(); !key.IsEmpty())
            text += Text(key, "ERR");
        else
            text += "ERR";
    }
    return text;
}

// Little-endian reads and writes of n-byte unsigned values.
bool ReadUnsigned(fioFILE& file, int bytes, uint32_t& out)
{
    uint8_t data[4] = {};
    // The size is tested before the read so that a short file is left where it was; out is written
    // only on success.
    if (file.GetBytesLeft() < bytes || file.Read(data, bytes) != bytes)
        return false;
    out = 0;
    // The highest byte is taken first: the bytes 34 12 (hex) give 0x12, then 0x1234.
    for (int i = bytes - 1; i >= 0; --i)
        out = (out << 8) | data[i];
    return true;
}

bool WriteUnsigned(fioFILE& file, int bytes, uint32_t value)
{
    if (!file.CanAccess(bytes))
        return false;
    uint8_t data[4];
    // Bits above the width are lost, so callers bring the value into range first.
    for (int i = 0; i < bytes; ++i)
        data[i] = uint8_t(value >> (8 * i));
    file.Write(data, bytes);
    return !file.HasWriteFailed();
}

}   // namespace

// --- statTROPHY ------------------------------------------------------------------

bool statTROPHY::Load(const psSECTION& section, statITEM_SET& owner)
{
    if (!statCOUNTER::Load(section, owner))
        return false;
    // The params must be filled before "ui" is read, because UiText looks names up in m_params.
    const psSECTION params = section.GetSectionDef("params", PS_FIND_OWN_ONLY);
    for (int i = 0; i < params.Count(); ++i)
        m_params.Add(params.GetKeyName(i), params.GetValueAt(i));
    const psSECTION ui = section.GetSectionDef("ui", PS_FIND_OWN_ONLY);
    for (int i = 0; i < ui.Count(); ++i)
        m_ui.Add(ui.GetKeyName(i), dsDATA::FromString(UiText(ui.GetValueAt(i), m_params, section)));
    return true;
}

void statTROPHY::Enable()
{
    SubscribeRules();
    m_active = true;
}

void statTROPHY::Notify(int action)
{
    // A copy: an observer may add observers while it hears this one.
    const std::vector<dsWEAK_REF<statITEM>> observers = m_observers;
    for (const dsWEAK_REF<statITEM>& observer : observers)
        if (statITEM* item = observer.Get())
            item->Apply(action, IdValue(m_id));
}

void statTROPHY::OnUnlocked(bool again)
{
    // Only a first unlock announces the reward and fires OnTrophyUnlocked; a repeat reaches the
    // observers as action 6. The event after the branch fires in both cases.
    if (!again) {
        Notify(statACTION_UNLOCKED);
        AddReward();
        FireIdEvent(gUnlockedEvent, m_id);
    } else {
        Notify(statACTION_UNLOCKED_AGAIN);
    }
    FireIdEvent(gUnlockedEventOnlyEvent, m_id);
}

dsVECTOR_PARAM_LIST::REF statTROPHY::GetUIInfo() const
{
    dsVECTOR_PARAM_LIST::REF info = dsVECTOR_PARAM_LIST::REF::Create();
    info->Merge(m_ui);
    info->SetValue(dsSTRID("id"), dsDATA::FromString(dsSTRING(m_id.GetStr())));
    info->SetValue(dsSTRID("childrenCount"), dsDATA(GetChildrenCount()));
    info->SetValue(dsSTRID("scores"), dsDATA(GetScores()));
    info->SetValue(dsSTRID("scoresMax"), dsDATA(GetScoresMax()));
    info->SetValue(dsSTRID("locked"), dsDATA::FromBool(!IsUnlocked()));
    info->SetValue(dsSTRID("reward"), dsDATA(m_rp));
    return info;
}

dsVECTOR_PARAM_LIST::REF statTROPHY::GetParams() const
{
    dsVECTOR_PARAM_LIST::REF params = dsVECTOR_PARAM_LIST::REF::Create();
    params->Merge(m_params);
    return params;
}

void statTROPHY::DBG_SetValue(int value)
{
    DBG_Clear();
    m_value = value;
}

// --- statTROPHY_COUNTER ---------------------------------------------------------

bool statTROPHY_COUNTER::Load(const psSECTION& section, statITEM_SET& owner)
{
    if (!statTROPHY::Load(section, owner))
        return false;
    m_unlock = section.GetIntDef("unlock", 1);
    m_milestoneStep = section.GetIntDef("milestoneStep", 0);
    return true;
}

void statTROPHY_COUNTER::Enable()
{
    // An unlocked counter, for example one read from saved data, neither subscribes its rules here
    // nor becomes active.
    if (!IsUnlocked())
        statTROPHY::Enable();
}

void statTROPHY_COUNTER::Apply(int action, const dsDATA& amount)
{
    if (!m_active)
        return;
    // Once unlocked, further counting is ignored; a set's reset or a cleared notice still gets
    // through and sets the value back to 0.
    if (IsUnlocked() && action != statACTION_SET_RESET && action != statACTION_CLEARED)
        return;
    statCOUNTER::Apply(action, amount);
    Enable();
    // A counting action gets this far only while locked, so this is a first unlock. With unlock 10
    // and milestoneStep 5, a value of 5 fires the milestone, while 10 takes the unlock branch
    // only. The test for a step above 0 also keeps the remainder from dividing by 0.
    if (IsUnlocked())
        OnUnlocked(false);
    else if (m_milestoneStep > 0 && m_value % m_milestoneStep == 0)
        FireIdEvent(gMilestoneEvent, m_id);
}

int statTROPHY_COUNTER::GetValueBytes() const
{
    // The width follows from unlock alone: 255 gives 1 byte, 256 gives 2, 65536 gives 4. Moving
    // unlock across such a border changes how many bytes are read, so data saved earlier no longer
    // lines up.
    if (m_unlock < 256)
        return 1;
    return m_unlock <= 65535 ? 2 : 4;
}

bool statTROPHY_COUNTER::ReadValue(fioFILE& file, bool apply)
{
    const int bytes = GetValueBytes();
    uint32_t value = 0;
    if (!ReadUnsigned(file, bytes, value))
        return false;
    // The bytes are consumed either way, so with apply false the file still stands at the next
    // value.
    if (apply)
        m_value = int(value);
    return true;
}

bool statTROPHY_COUNTER::WriteValue(fioFILE& file) const
{
    const int bytes = GetValueBytes();
    if (bytes == 4)
        return WriteUnsigned(file, 4, uint32_t(m_value));
    // A value past the width's range keeps its top, which is still at or
    // above unlock; a negative one saves as 0.
    const int top = bytes == 1 ? 0xFF : 0xFFFF;
    return WriteUnsigned(file, bytes, uint32_t(std::clamp(m_value, 0, top)));
}

void statTROPHY_COUNTER::DBG_Unlock()
{
    // Taken before the value is raised, as IsUnlocked would be true afterwards in any case.
    const bool was = IsUnlocked();
    m_value = m_unlock;
    Disable();
    OnUnlocked(was);
}

void statTROPHY_COUNTER::DBG_Clear()
{
    // The value goes to 0 first, because Enable does nothing on an unlocked counter.
    m_value = 0;
    Enable();
    Notify(statACTION_CLEARED);
}

// --- statTROPHY_TIMED_COUNTER ---------------------------------------------------

bool statTROPHY_TIMED_COUNTER::Load(const psSECTION& section, statITEM_SET& owner)
{
    if (!statTROPHY_COUNTER::Load(section, owner))
        return false;
    // Apply passes the current number of timestamps as the amount, so it has to replace the value;
    // a sum would make 1 + 2 = 3 out of two events. It is set after the base Load, which reads the
    // section's own aggregation.
    m_aggregation = LAST;
    m_window = section.GetIntDef("timer_interval", 60000);
    m_expandable = section.GetBoolDef("expandable_interval", 0) != 0;
    return true;
}

void statTROPHY_TIMED_COUNTER::Apply(int action, const dsDATA&)
{
    if (!m_active || m_value == m_unlock)
        return;
    if (action == statACTION_RESET || action == statACTION_SET_RESET || action == statACTION_CLEARED) {
        m_timestamps.clear();
    } else {
        // Game time in milliseconds, cut to 32 bits by way of int64_t; the unsigned differences
        // below stay right when the count wraps.
        const uint32_t now = uint32_t(int64_t(double(gsFRAME_STATE::GetGameTime()) * 1000.0));
        const uint32_t window = uint32_t(m_window);
        if (!m_expandable) {
            // An event exactly one window old is dropped: with 60000, one at 1000 is gone at
            // 61000. The expandable mode compares with the latest event instead, and drops them
            // all only when the gap is longer than the window.
            while (!m_timestamps.empty() && now - m_timestamps.front() >= window)
                m_timestamps.pop_front();
        } else if (!m_timestamps.empty() && now - m_timestamps.back() > window) {
            m_timestamps.clear();
        }
        m_timestamps.push_back(now);
    }
    statCOUNTER::Apply(action, dsDATA(int(m_timestamps.size())));
    if (m_value == m_unlock)
        OnUnlocked(false);
}

// --- statTROPHY_TIMER -----------------------------------------------------------

bool statTROPHY_TIMER::Load(const psSECTION& section, statITEM_SET& owner)
{
    if (!statTROPHY::Load(section, owner))
        return false;
    m_interval = section.GetIntDef("timer_interval", 60000);
    if (section.GetBoolDef("is_auto_unlock", 0))
        m_timer.SetCallback(&OnExpired, this);
    // The timer is given seconds: 60000 ms become 60.
    m_timer.SetInterval(float(m_interval) * 0.001f);
    m_timer.Stop();
    return true;
}

void statTROPHY_TIMER::OnExpired(void* self) { static_cast<statTROPHY_TIMER*>(self)->Unlock(); }

void statTROPHY_TIMER::Apply(int action, const dsDATA& amount)
{
    if (!m_active || m_unlocked)
        return;
    if (action == statACTION_SUBMIT) {
        if (!m_started)
            return;
        m_timer.Stop();
        m_started = false;
        Unlock();
        return;
    }
    statCOUNTER::Apply(action, amount);
    if (action == statACTION_RESET || action == statACTION_SET_RESET || action == statACTION_CLEARED) {
        m_timer.Stop();
        m_started = false;
    } else if (!m_started) {
        // Only the first counting event starts the timer; later ones do not extend it while it
        // runs.
        m_timer.Start();
        m_started = true;
    }
}

void statTROPHY_TIMER::Unlock()
{
    // Read before the flag is set, so that a repeated unlock is announced as one.
    const bool was = m_unlocked;
    m_unlocked = true;
    Disable();
    OnUnlocked(was);
}

void statTROPHY_TIMER::DBG_Clear()
{
    m_timer.Stop();
    m_started = false;
    m_unlocked = false;
}

bool statTROPHY_TIMER::ReadValue(fioFILE& file, bool apply)
{
    uint32_t value = 0;
    if (!ReadUnsigned(file, 1, value))
        return false;
    if (apply && value == 1)
        m_unlocked = true;
    return true;
}

bool statTROPHY_TIMER::WriteValue(fioFILE& file) const { return WriteUnsigned(file, 1, m_unlocked ? 1 : 0); }

// --- statTROPHY_RECORD_COUNTER --------------------------------------------------

void statTROPHY_RECORD_COUNTER::Apply(int action, const dsDATA& amount)
{
    if (!m_active)
        return;
    if (action == statACTION_RESET || action == statACTION_SET_RESET || action == statACTION_CLEARED) {
        m_record = 0;
        statCOUNTER::Apply(action, amount);
    } else if (action == statACTION_SUBMIT) {
        // The value is kept, so counting goes on from it after a submit; a later submit replaces
        // the record, whether larger or smaller.
        m_record = m_value;
    } else {
        statCOUNTER::Apply(action, amount);
    }
}

void statTROPHY_RECORD_COUNTER::DBG_Clear()
{
    m_record = 0;
    m_value = 0;
    Enable();
    Notify(statACTION_CLEARED);
}

bool statTROPHY_RECORD_COUNTER::ReadValue(fioFILE& file, bool apply)
{
    // Both halves are checked together, so that with 4 to 7 bytes left the first is not consumed
    // alone.
    if (file.GetBytesLeft() < 8)
        return false;
    uint32_t value = 0;
    uint32_t record = 0;
    ReadUnsigned(file, 4, value);
    ReadUnsigned(file, 4, record);
    if (apply) {
        m_value = int(value);
        m_record = int(record);
    }
    return true;
}

bool statTROPHY_RECORD_COUNTER::WriteValue(fioFILE& file) const
{
    // Room for all 8 bytes is asked for before the first write; the order, value then record, is
    // the one ReadValue expects.
    return file.CanAccess(8) && WriteUnsigned(file, 4, uint32_t(m_value)) && WriteUnsigned(file, 4, uint32_t(m_record));
}
