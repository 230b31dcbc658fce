/*
 * Reads a script section into sorted reaction tables and runs them from a state's callbacks. Load
 * fills three tables of the description; the state looks up lifecycle on Enter, Exit and Update,
 * bodySet for the marks current on the body set, and events for whatever event arrives. Each path
 * ends in RunReaction, which works through the stored m_weapon and m_instance, so the holder event
 * or SetWeapon has to come first: without a weapon, the events and flags of a reaction are passed
 * over.
 */
#include "engine/attack/wpn_cmd_handler.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/fsm/fsm_anim.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/fsm_set_sequence.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section.h"

namespace {

// Both prefixes are compared from the first character and case counts, so Read takes "SML__empty"
// for a weapon event.
constexpr char kFlagPrefix[] = "sml__";
constexpr char kSequencePrefix[] = "setseq__";

fsmEVENT_MAP* gWpnCmdMap = nullptr;

fsmSTATE* NewWpnCmd() { return new WPN_CMD(); }
fsmSTATE_DESC* NewWpnCmdDesc() { return new WPN_CMD_DESC(); }

// The text past the prefix when the element starts with it; null otherwise.
const char* PastPrefix(const dsSTRING& element, const char* prefix, size_t length)
{
    return std::strncmp(element.CStr(), prefix, length) == 0 ? element.CStr() + length : nullptr;
}

const fsmKEPT_EVENT_ID& InitEventId()
{
    // Interned on the first call, not during static initialisation, whose order across source
    // files is not fixed.
    static const fsmKEPT_EVENT_ID id(dsSTRID("wpn__init"));
    return id;
}

// Plays each pair's animation from its value, held, on the layer that
// plays it, when the body set knows it.
void ApplySequence(objBODY_SET& set, const dsSTRING& command)
{
    // Read has already cut the prefix: the element "setseq__shell:4" arrives here as "shell:4".
    for (const fsmSET_SEQUENCE& pair : fsmParseSetSequence(command.CStr())) {
        const objBODY_KEY key = set.FindKeyByName(pair.part.GetStr());
        // An unknown name drops just its own pair; the later pairs of the command still play.
        if (!set.FindPart(key))
            continue;
        const int32_t layer = set.GetPartIndexCached(key);
        if (layer < 0)
            continue;
        animCMD_EXT_PLAY play(layer, key, -1.0f, animPLAYBACK_MANUAL, pair.value, 0.0f);
        set.Apply(play);
    }
}

}   // namespace

// --- the reactions --------------------------------------------------------------------------

void wpnCMD_TABLE::Read(const psSECTION& section)
{
    if (section.IsNull())
        return;
    for (int i = 0; i < section.Count(); ++i) {
        const dsDATA value = section.GetValueAt(i);
        psARRAY elements;
        if (psValueKind(value) != PS_KIND_ARRAY || !psDataToArray(value, elements))
            continue;
        // Built anew for each key because Put replaces a reaction whole: the lists of a key read
        // earlier are not merged with these.
        wpnCMD_REACTION reaction;
        reaction.key = section.GetKeyName(i);
        for (int e = 0; e < elements.Count(); ++e) {
            if (psValueKind(elements.Get(e)) != PS_KIND_STRING)
                continue;
            const dsSTRING element = elements.GetString(e, dsSTRING());
            // sizeof counts the terminating zero, hence the minus one: for "sml__empty" five
            // characters are compared and flag points at "empty".
            if (const char* flag = PastPrefix(element, kFlagPrefix, sizeof(kFlagPrefix) - 1)) {
                // Tested inside the branch, so that a bare "sml__" ends here and does not fall
                // through to become a weapon event.
                if (*flag)
                    reaction.flags.push_back(dsSTRID(flag));
            } else if (const char* sequence = PastPrefix(element, kSequencePrefix, sizeof(kSequencePrefix) - 1)) {
                if (*sequence)
                    reaction.sequences.push_back(dsSTRING(sequence));
            } else if (!element.IsEmpty()) {
                reaction.events.push_back(dsSTRID(element));
            }
        }
        // Stored even when no element was usable: an empty array replaces the key's earlier
        // reaction, and RunReaction then answers true for it while doing nothing.
        Put(std::move(reaction));
    }
}

void wpnCMD_TABLE::Put(wpnCMD_REACTION reaction)
{
    const auto byKey = [](const wpnCMD_REACTION& a, const dsSTRID& key) { return a.key.GetStr() < key.GetStr(); };
    auto at = std::lower_bound(m_reactions.begin(), m_reactions.end(), reaction.key, byKey);
    // lower_bound gives the first reaction not ordered before the key: either the key's own or the
    // place that keeps the vector sorted.
    if (at != m_reactions.end() && at->key == reaction.key)
        *at = std::move(reaction);
    else
        m_reactions.insert(at, std::move(reaction));
}

const wpnCMD_REACTION* wpnCMD_TABLE::Find(dsSTRID key) const
{
    // Has to order keys exactly as Put does; with another order the binary search would miss
    // reactions that are in the table.
    const auto byKey = [](const wpnCMD_REACTION& a, const dsSTRID& k) { return a.key.GetStr() < k.GetStr(); };
    auto at = std::lower_bound(m_reactions.begin(), m_reactions.end(), key, byKey);
    // The pointer refers into the vector and holds until the next Put, which may move the
    // elements.
    return at != m_reactions.end() && at->key == key ? &*at : nullptr;
}

// --- the description ------------------------------------------------------------------------

const fsmEVENT_MAP* WPN_CMD_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gWpnCmdMap, &fsmSTATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        // Only these two events need bound handlers; names from the "event" section are looked up
        // by ReceiveEvent itself.
        map.AddEventHandler(fsmGetEntHolderEventId(), fsmBindEvent<WPN_CMD, &WPN_CMD::OnEntityHolder>());
        map.AddEventHandler(InitEventId(), fsmBindEvent<WPN_CMD, &WPN_CMD::OnAttach>());
    });
}

void WPN_CMD_DESC::Load(psSECTION section, const char* /*label*/)
{
    // The present value is the default, so a section without "attack" keeps what the description
    // already holds, 0 in a new one.
    attack = section.GetIntDef("attack", attack);
    events.Read(section.GetSectionDef("event"));
    bodySet.Read(section.GetSectionDef("af"));
    lifecycle.Read(section.GetSectionDef("func"));
}

void WPN_CMD_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    // The casts are unchecked: both descriptions must be of this kind, which is why Copy is
    // registered together with it in wpnAddCmdKind.
    const auto& from = static_cast<const WPN_CMD_DESC&>(source);
    auto& to = static_cast<WPN_CMD_DESC&>(destination);
    to.attack = from.attack;
    to.events = from.events;
    to.bodySet = from.bodySet;
    to.lifecycle = from.lifecycle;
}

// --- the state ------------------------------------------------------------------------------

void WPN_CMD::OnEntityHolder(entENTITY* entity)
{
    if (!entity)
        return;
    // Null when the property found is not a propFSM. Sequences can still play then, as they need
    // only the instance.
    m_weapon = dynamic_cast<propFSM*>(propFindFsm(entity->GetContainer()));
    m_instance = entity->GetInstance();
}

// The kinds run in a fixed order, events, then flags, then sequences; the array's order holds only
// within a kind. ["sml__empty", "reload"] sends "reload" first and sets the flag "empty" after it.
bool WPN_CMD::RunReaction(const wpnCMD_TABLE& table, dsSTRID key)
{
    const wpnCMD_REACTION* reaction = table.Find(key);
    if (!reaction)
        return false;
    const WPN_CMD_DESC* desc = Desc();
    if (m_weapon) {
        for (const dsSTRID& event : reaction->events) {
            // A new record for each event, so nothing a receiver writes into it can reach the next
            // one.
            wpnCMD_DATA data;
            data.attack = desc ? desc->attack : 0;
            wpnSendCommand(*m_weapon, event, data);
        }
        for (const dsSTRID& flag : reaction->flags)
            m_weapon->GetActionFlags().Set(flag);
    }
    if (objBODY_SET* set = reaction->sequences.empty() ? nullptr : anmGetBodySet(m_instance))
        for (const dsSTRING& command : reaction->sequences)
            ApplySequence(*set, command);
    // True means the key has a reaction, not that anything was sent or played; Update sets its
    // mark by this answer.
    return true;
}

void WPN_CMD::Enter()
{
    static const dsSTRID activate("activate");
    const WPN_CMD_DESC* desc = Desc();
    if (!desc)
        return;
    RunReaction(desc->lifecycle, activate);
    // The mark begins at 1 and drops to 0 only when there are reactions to wait for; Update raises
    // it again once one is found.
    if (!desc->bodySet.IsEmpty())
        m_bodySetMark = 0;
}

void WPN_CMD::Exit()
{
    static const dsSTRID deactivate("deactivate");
    if (const WPN_CMD_DESC* desc = Desc())
        RunReaction(desc->lifecycle, deactivate);
}

void WPN_CMD::Update(float /*dt*/)
{
    static const dsSTRID update("update");
    const WPN_CMD_DESC* desc = Desc();
    if (!desc)
        return;
    if (const objBODY_SET* set = anmGetBodySet(m_instance)) {
        // A reaction may change the set's marks: the current ones first.
        const dsVECTOR<dsSTRID> tags = set->GetEventMarks().GetTags();
        bool ran = false;
        // The call stands left of the || so that it is made for each tag. With ran in front, the
        // first hit would keep the reactions of the remaining tags from running.
        for (int32_t i = 0; i < tags.Count(); ++i)
            ran = RunReaction(desc->bodySet, tags[i]) || ran;
        if (ran)
            m_bodySetMark = 1;
    }
    RunReaction(desc->lifecycle, update);
}

void WPN_CMD::ReceiveEvent(fsmEVENT_ID eventId, void* data)
{
    // Comes before the table so that "ent_hld" has stored the weapon by the time a reaction to
    // that same event needs it.
    RunEventHandlers(eventId, data);
    if (const WPN_CMD_DESC* desc = Desc())
        RunReaction(desc->events, eventId.Id());
}

void wpnAddCmdKind(fsmSTATE_FACTORY& factory)
{
    factory.AddKind("wpn_cmd", &NewWpnCmd, &NewWpnCmdDesc, &WPN_CMD_DESC::Copy);
}

fsmSTATE_FACTORY& wpnGetStateFactory()
{
    // Kept until exit: the description library holds it by name.
    static fsmSTATE_FACTORY* const factory = [] {
        // This initialiser runs on the first call only, so "wpn_cmd" is entered once, before the
        // library gets the factory.
        fsmSTATE_FACTORY* made = fsmMakeCommonFactory("weapon");
        wpnAddCmdKind(*made);
        return made;
    }();
    // A shut-down empties the library: the factory goes in again.
    if (fsmLibrary().FindFactory(factory->GetName()) != factory)
        fsmLibrary().AddFactory(factory->GetName(), factory);
    return *factory;
}
