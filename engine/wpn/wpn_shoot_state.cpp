/*
 * Turns events that reach a weapon's state machine into commands for that weapon. The
 * entity-holder event has to come first: it fills m_weapon, and without it CollectGoals claims a
 * listed event but sends nothing. CollectGoals looks the event up in the loaded description, then
 * passes the attack and the event to wpnStateShoot and wpnStateSendCommands, which log and send.
 * Since a command can end the weapon, it is held by weak reference and looked up again between
 * steps. The lookup and the shot are free functions because the strike state uses them too.
 */
#include "engine/wpn/wpn_shoot_state.h"

#include <string>

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/fsm/fsm_anim.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/os/os_crash.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

// One map for the class, not one for each description.
fsmEVENT_MAP* gShootStateMap = nullptr;

fsmSTATE* NewShootState() { return new wpnSHOOT_STATE(); }
fsmSTATE_DESC* NewShootStateDesc() { return new wpnSHOOT_STATE_DESC(); }

const dsSTRID& ShootCommand()
{
    static const dsSTRID id("shoot");
    return id;
}

}   // namespace

// --- the description ----------------------------------------------------------------------

const fsmEVENT_MAP* wpnSHOOT_STATE_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gShootStateMap, &fsmSTATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        map.AddEventHandler(fsmGetEntHolderEventId(), fsmBindEvent<wpnSHOOT_STATE, &wpnSHOOT_STATE::OnEntityHolder>());
    });
}

void wpnSHOOT_STATE_DESC::Load(psSECTION section, const char* /*label*/)
{
    const psARRAY events = section.GetArray("shootEvents");
    // A missing or empty array keeps the events already there, such as copied ones; an array with
    // entries replaces them, even if the filter below then drops each entry.
    if (events.Count() > 0)
        shootEvents.Clear();
    for (int i = 0; i < events.Count(); ++i) {
        const dsSTRID event = events.GetStrId(i, dsSTRID());
        if (event.IsValid() && !event.IsEmpty())
            shootEvents.Push(event);
    }
    // The present value is the default, so a section without the key keeps it.
    attack = section.GetIntDef("attack", attack);
    const psSECTION table = section.GetSectionDef("commands");
    if (table.IsNull())
        return;
    // Unlike shootEvents, a table that is present replaces the old one even when it has no keys.
    commands.Clear();
    for (int i = 0; i < table.Count(); ++i) {
        COMMANDS entry;
        entry.event = table.GetKeyName(i);
        const psARRAY list = table.GetArray(entry.event.GetStr());
        for (int c = 0; c < list.Count(); ++c) {
            const dsSTRID command = list.GetStrId(c, dsSTRID());
            if (command.IsValid() && !command.IsEmpty())
                entry.commands.Push(command);
        }
        // An event left without commands is not stored, so CommandsOf gives null for it and
        // CollectGoals treats it as unlisted unless it also fires.
        if (entry.event.IsValid() && !entry.event.IsEmpty() && entry.commands.Count() > 0)
            commands.Push(entry);
    }
}

void wpnSHOOT_STATE_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    // The casts are unchecked: both descriptions must be of this class, which holds when the
    // factory calls Copy for the kind it is registered with.
    const auto& from = static_cast<const wpnSHOOT_STATE_DESC&>(source);
    auto& to = static_cast<wpnSHOOT_STATE_DESC&>(destination);
    to.shootEvents = from.shootEvents;
    to.commands = from.commands;
    to.attack = from.attack;
}

bool wpnSHOOT_STATE_DESC::Fires(dsSTRID event) const
{
    for (const dsSTRID& listed : shootEvents)
        if (listed == event)
            return true;
    return false;
}

const dsVECTOR<dsSTRID>* wpnSHOOT_STATE_DESC::CommandsOf(dsSTRID event) const
{
    // The first entry for an event wins. The pointer leads into `commands`, so it is good until
    // that list changes.
    for (const COMMANDS& entry : commands)
        if (entry.event == event)
            return &entry.commands;
    return nullptr;
}

// --- the state ----------------------------------------------------------------------------

void wpnSHOOT_STATE::OnEntityHolder(entENTITY* entity)
{
    m_weapon = dsWEAK_REF<wpnWEAPON>(wpnWeaponOfState(entity, *this));
}

bool wpnSHOOT_STATE::CollectGoals(dsSTRID eventId, dsVECTOR<int>& /*goals*/)
{
    const auto* desc = static_cast<const wpnSHOOT_STATE_DESC*>(GetDescription());
    if (!desc)
        return false;
    const bool fires = desc->Fires(eventId);
    const dsVECTOR<dsSTRID>* commands = desc->CommandsOf(eventId);
    // False lets the event go on to the event table. A listed event returns true below even when
    // the weapon is gone, so it does not fall through to the table.
    if (!fires && !commands)
        return false;
    wpnWEAPON* weapon = m_weapon.Get();
    if (weapon && fires)
        wpnStateShoot(*weapon, desc->attack, eventId);
    // Looked up again: the shot may have ended the weapon.
    weapon = m_weapon.Get();
    if (weapon && commands)
        wpnStateSendCommands(*weapon, *commands, desc->attack, eventId);
    return true;
}

wpnWEAPON* wpnWeaponOfState(entENTITY* entity, const fsmSTATE& state)
{
    auto* weapon = entity ? dynamic_cast<wpnWEAPON*>(propFindWeapon(entity->GetContainer())) : nullptr;
    if (!weapon)
        return nullptr;
    // Only the weapon whose own machine holds the state.
    const fsmSTATE* top = &state;
    while (top->GetParent())
        top = top->GetParent();
    return weapon->GetRoot() == top ? weapon : nullptr;
}

void wpnStateShoot(wpnWEAPON& weapon, int32_t attack, dsSTRID reason)
{
    wpnCMD_DATA data;
    data.attack = attack;
    // The owner entity may be null; the log then says "a weapon" and the command is still sent.
    const entENTITY* entity = weapon.GetOwnerEntity();
    osDebugPrint((std::string("wpn: ") + (entity ? entity->GetName().CStr() : "a weapon") + " shoots on " +
                  reason.GetStr() + "\n")
                     .c_str());
    weapon.SendCommand(ShootCommand(), data);
}

void wpnStateSendCommands(wpnWEAPON& weapon, const dsVECTOR<dsSTRID>& commands, int32_t attack, dsSTRID reason)
{
    // The reference parameter may dangle after any command, so the loop goes through this weak
    // reference. If the second of three commands ends the weapon, the third is not sent.
    dsWEAK_REF<wpnWEAPON> alive(&weapon);
    for (const dsSTRID& command : commands) {
        wpnWEAPON* target = alive.Get();
        if (!target)
            return;   // a command ended the weapon
        const entENTITY* entity = target->GetOwnerEntity();
        osDebugPrint((std::string("wpn: ") + (entity ? entity->GetName().CStr() : "a weapon") + " " + command.GetStr() +
                      " on " + reason.GetStr() + "\n")
                         .c_str());
        wpnCMD_DATA data;
        data.attack = attack;
        target->SendCommand(command, data);
    }
}

void wpnAddShootStateKind(fsmSTATE_FACTORY& factory)
{
    if (!factory.HasKind(dsSTRID("wpn_shoot")))
        factory.AddKind("wpn_shoot", &NewShootState, &NewShootStateDesc, &wpnSHOOT_STATE_DESC::Copy);
}
