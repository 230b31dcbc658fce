/*
 * Turns three rule-language vibration actions into pad calls in two stages. At compile time Parse
 * turns the argument text into a record or preset name, stores it in a table and emits its index
 * as the call's single code word. At run time Run looks that index up again, finds the pad of the
 * local player behind the running actor and passes the entry on. The tables only grow and keep
 * their order, which is what keeps indices in compiled code valid. A missing link on the way to
 * the pad ends the call quietly.
 */
#include "engine/player/ws_vibration_actions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/ds/ds_vector.h"
#include "engine/input/gsi_context.h"
#include "engine/input/gsi_context_vibration.h"
#include "engine/online/gs_player_list.h"
#include "engine/player/plr_input.h"
#include "engine/sml/sml_registry.h"

namespace {

// The records of every compiled SetVibration, equal ones shared.
dsVECTOR<gsiVIBRATION_REQUEST>& Records()
{
    static dsVECTOR<gsiVIBRATION_REQUEST> records;
    return records;
}

// Linear search first, so a repeated call reuses its entry; otherwise the value Push returns is
// used as the new entry's index.
int32_t RecordIndex(const gsiVIBRATION_REQUEST& record)
{
    dsVECTOR<gsiVIBRATION_REQUEST>& records = Records();
    for (int32_t i = 0; i < records.Count(); ++i)
        if (records[i] == record)
            return i;
    return records.Push(record);
}

// The compiled preset names of Start and Stop: a word is an index here.
dsVECTOR<dsSTRID>& Presets()
{
    static dsVECTOR<dsSTRID> presets;
    return presets;
}

// Start and stop calls share this table: if the first preset compiled gets 0 and the second 1, a
// later StopVibration of the first gets 0 again.
int32_t PresetIndex(const char* text)
{
    const dsSTRID id(text);
    dsVECTOR<dsSTRID>& presets = Presets();
    for (int32_t i = 0; i < presets.Count(); ++i)
        if (presets[i] == id)
            return i;
    return presets.Push(id);
}

void WrongCount(sslRESULT& result, const char* action)
{
    result.SetCode(sslST_SYNTAX, "Wrong parameters count for action %s", action);
}

// Seconds as decimal text in whole milliseconds; "inf": -1.
int32_t Milliseconds(const dsSTRING& text)
{
    // Tested before strtod, which would itself read "inf" as infinity and end up at the upper
    // limit instead of -1.
    if (std::strcmp(text.CStr(), "inf") == 0)
        return -1;
    // "0.25" gives 250 and "1.2345" gives 1234, since the cast drops the fraction; "1e9" is 1e12
    // ms and is held at 2147483647. The NaN check must come before the clamp, which would let NaN
    // through to an undefined cast.
    const double ms = std::strtod(text.CStr(), nullptr) * 1000.0;
    // Held to the int range: a huge or non-finite text must not overflow.
    if (std::isnan(ms))
        return 0;
    return static_cast<int32_t>(std::clamp(ms, -2147483648.0, 2147483647.0));
}

float Number(const dsSTRING& text) { return std::strtof(text.CStr(), nullptr); }

// The subject's pad vibration; null without one.
gsiCONTEXT_VIBRATION* SubjectVibration(void* context)
{
    // The cast from void* checks nothing: the context must have been passed in as an iaIACTOR
    // pointer.
    return wsGetPadVibration(wsFindVibrationSubject(static_cast<iaIACTOR*>(context)));
}

class SET_VIBRATION : public smlACTION {
public:
    void Parse(sslRESULT& result, dscDESC*, const dsVECTOR<dsSTRING>& args, dsVECTOR<int32_t>& code) override
    {
        gsiVIBRATION_REQUEST record;
        record.flags = 1;
        const int32_t n = args.Count();
        if (n == 2) {
            // Two words have no other meaning, so a second word that isn't "stop" is reported as a
            // wrong count and no code word is emitted.
            if (std::strcmp(args[1].CStr(), "stop") != 0) {
                WrongCount(result, "SetVibration");
                return;
            }
            record.name = args[0];
            record.flags |= gsiVIBRATION_REQUEST::FLAG_STOP;
        } else if (n >= 3 && n <= 5) {
            // Index of the low strength: 0 without a name, 1 after one. For name, 0.5, 1, 0.2 it
            // is 1, giving strengths 0.5 and 1, duration 200 and flags 1 | 4 = 5.
            const int32_t first = n == 3 ? 0 : 1;
            if (n > 3) {
                record.name = args[0];
                record.flags |= 4;
            }
            record.lowStrength = Number(args[first]);
            record.highStrength = Number(args[first + 1]);
            record.duration = Milliseconds(args[first + 2]);
            // Any other fifth word is accepted and changes nothing.
            if (n == 5 && std::strcmp(args[4].CStr(), "ignoretime") == 0)
                record.flags |= 0x10;
        } else {
            WrongCount(result, "SetVibration");
            return;
        }
        code.Push(RecordIndex(record));
    }
    void Run(void* context, int count, int32_t* words) override
    {
        // A call without a code word or with an index outside the table yields null, and the
        // subject is then not even looked up.
        const gsiVIBRATION_REQUEST* record = count >= 1 ? wsGetVibrationRecord(words[0]) : nullptr;
        if (gsiCONTEXT_VIBRATION* vibration = record ? SubjectVibration(context) : nullptr)
            vibration->Play(*record);
    }
};

// StartVibration (start) and StopVibration.
class PRESET_VIBRATION : public smlACTION {
public:
    // Keeps the pointer, not a copy, so the name must outlive the action; registration passes
    // string literals.
    PRESET_VIBRATION(const char* name, bool start) : m_name(name), m_start(start) {}
    void Parse(sslRESULT& result, dscDESC*, const dsVECTOR<dsSTRING>& args, dsVECTOR<int32_t>& code) override
    {
        if (args.Count() != 1) {
            WrongCount(result, m_name);
            return;
        }
        code.Push(PresetIndex(args[0].CStr()));
    }
    void Run(void* context, int count, int32_t* words) override
    {
        const dsVECTOR<dsSTRID>& presets = Presets();
        if (count < 1 || words[0] < 0 || words[0] >= presets.Count())
            return;
        gsiCONTEXT_VIBRATION* vibration = SubjectVibration(context);
        if (!vibration)
            return;
        if (m_start)
            vibration->Start(presets[words[0]]);
        else
            vibration->Stop(presets[words[0]]);
    }

private:
    const char* m_name;
    bool m_start;
};

}   // namespace

gsiCONTEXT_VIBRATION* wsGetPadVibration(iaIACTOR* player)
{
    plrINPUT* input = player ? plrFindInput(player) : nullptr;
    gsiCONTEXT* pad = input ? input->GetContext().Get() : nullptr;
    return pad ? &pad->GetVibration() : nullptr;
}

// An actor without a container has no subject, even if it is a local player, because that test
// comes first. A weapon held by a player of another machine gives null too, so it doesn't shake a
// pad here.
iaIACTOR* wsFindVibrationSubject(iaIACTOR* actor)
{
    propBASE* root = actor ? actor->GetContainer() : nullptr;
    if (!root)
        return nullptr;
    if (sysGetLocalPlayerIndex(actor) >= 0)
        return actor;
    auto* weapon = dynamic_cast<wpnWEAPON*>(propFindWeapon(root));
    iaIACTOR* holder = weapon ? weapon->GetHolder() : nullptr;
    return holder && sysGetLocalPlayerIndex(holder) >= 0 ? holder : nullptr;
}

const gsiVIBRATION_REQUEST* wsGetVibrationRecord(int32_t index)
{
    const dsVECTOR<gsiVIBRATION_REQUEST>& records = Records();
    return index >= 0 && index < records.Count() ? &records[index] : nullptr;
}

int32_t wsVibrationRecordCount() { return Records().Count(); }

bool plrRegisterVibrationActions()
{
    // Each result is taken into its own variable before they are combined; chaining the calls with
    // && would skip the remaining registrations after the first failure.
    const bool set = smlAddAction("SetVibration", new SET_VIBRATION()).IsOk();
    const bool start = smlAddAction("StartVibration", new PRESET_VIBRATION("StartVibration", true)).IsOk();
    const bool stop = smlAddAction("StopVibration", new PRESET_VIBRATION("StopVibration", false)).IsOk();
    return set && start && stop;
}
