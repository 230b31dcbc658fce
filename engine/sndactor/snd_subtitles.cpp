// The subtitles manager (snd_subtitles.h).
#include "engine/sndactor/snd_subtitles.h"

#include "engine/sound/snd_actor_msg.h"

#include <cstring>

#include "engine/actor/ia_manager.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ds_pipe.h"
#include "engine/user/gs_user_mng.h"

namespace {

sndSUBTITLES_MGR* gSubtitles = nullptr;

enum { kSubsUserConfigChanged, kSubsCfgVarChanged, kSubsUserPrimaryChanged, kSubsEventCount };
const char* const kSubsEventNames[kSubsEventCount] = {"gsUserConfigChanged", "gsCfgVarChanged", "gsUserPrimaryChanged"};
// Event indices in the order of the enum; -1 marks an event that is not registered, which is never
// subscribed to.
int32_t gSubsEvents[kSubsEventCount] = {-1, -1, -1};

// Without a user manager, user 0 counts as the active one.
int SubtitlesUser()
{
    sslUserMng* users = sslUserMng::Get();
    return users ? users->GetPrimaryUserIdx() : 0;
}

sndSUBTITLES_MGR::ENTRY ReadSubtitle(const psSECTION& section)
{
    sndSUBTITLES_MGR::ENTRY entry;
    entry.id = dsSTRID(section.GetStringDef("id", dsSTRING()));
    entry.isHuman = section.GetBoolDef("isHuman", 0) != 0;
    entry.showSubtitles = section.GetBoolDef("showSubtitles", 0) != 0;
    return entry;
}

// Entries by the identity of their id; the first of an id wins.
void ReadSubtitleTable(const psSECTION& root, const char* name, dsVECTOR<sndSUBTITLES_MGR::ENTRY>* table)
{
    psARRAY array;
    if (root.IsNull() || !root.ReadArray(name, array))
        return;
    for (int i = 0; i < array.Count(); ++i) {
        const sndSUBTITLES_MGR::ENTRY entry = ReadSubtitle(array.GetSection(i));
        // The sort key is the address of the id's text, not its spelling, so the table order is
        // not alphabetical and may differ between runs.
        const auto key = reinterpret_cast<uintptr_t>(entry.id.GetStr());
        int32_t at = 0;
        while (at < table->Count() && reinterpret_cast<uintptr_t>((*table)[at].id.GetStr()) < key)
            ++at;
        // The scan stopped at the first key not below the new one, so a duplicate can only be at
        // this place. It is skipped, which keeps the earlier entry.
        if (at < table->Count() && (*table)[at].id == entry.id)
            continue;
        table->Insert(at, entry);
    }
}

}   // namespace

sndSUBTITLES_MGR* sndGetSubtitlesMgr() { return gSubtitles; }

namespace {
// The voice lines' subtitle listener (engine/sound) reaches the newest
// manager.
sndSUBTITLES_MGR* gHookedSubtitles = nullptr;
// The hooks are plain functions without an object, so they find the manager through the global and
// do nothing when it is null.
void HookShow(dsSTRID id)
{
    if (gHookedSubtitles)
        gHookedSubtitles->ShowText(id);
}
void HookHide(dsSTRID id)
{
    if (gHookedSubtitles)
        gHookedSubtitles->HideText(id);
}
}   // namespace

sndSUBTITLES_MGR::sndSUBTITLES_MGR()
{
    for (int i = 0; i < kSubsEventCount; ++i) {
        gSubsEvents[i] = dsEVENT_MGR::RegisterEventByText(kSubsEventNames[i]);
        if (gSubsEvents[i] >= 0)
            dsEVENT_MGR::Subscribe(gSubsEvents[i], &m_events, 0);
    }
    // The owner is set only after subscribing; until then HandleEvent ignores whatever arrives.
    m_events.owner = this;
    gHookedSubtitles = this;
    sndSUBTITLE_HOOKS hooks;
    hooks.show = &HookShow;
    hooks.hide = &HookHide;
    sndSetSubtitleHooks(hooks);
}

sndSUBTITLES_MGR::~sndSUBTITLES_MGR()
{
    // Only the manager that set the hooks last removes them, so destroying an older one leaves the
    // newer one connected.
    if (gHookedSubtitles == this) {
        gHookedSubtitles = nullptr;
        sndSetSubtitleHooks(sndSUBTITLE_HOOKS());
    }
    m_events.owner = nullptr;
    for (int32_t index : gSubsEvents)
        if (index >= 0)
            dsEVENT_MGR::Unsubscribe(index, &m_events, 0);
    // Covers a manager destroyed by another way than sndSubtitlesStop, which clears the pointer
    // itself.
    if (gSubtitles == this)
        gSubtitles = nullptr;
}

void sndSUBTITLES_MGR::Load(const psSECTION& root)
{
    // Everything is emptied first, so a null root leaves a default entry with showSubtitles false,
    // and ShowText then sends nothing.
    m_subtitles.Clear();
    m_categories.Clear();
    m_default = ENTRY();
    ReadSubtitleTable(root, "subtitles", &m_subtitles);
    ReadSubtitleTable(root, "categories", &m_categories);
    psSECTION def;
    if (!root.IsNull() && root.ReadSection("default", def) && !def.IsNull())
        m_default = ReadSubtitle(def);
}

// The reference points into the manager's own tables, so it must not be kept across a Load.
const sndSUBTITLES_MGR::ENTRY& sndSUBTITLES_MGR::Find(dsSTRID id) const
{
    for (const ENTRY& entry : m_subtitles)
        if (entry.id == id)
            return entry;
    // Every category is tried: the table's order (by id identity) says
    // nothing about the texts' prefixes.
    const char* text = id.GetStr();
    const size_t length = std::strlen(text);
    for (const ENTRY& entry : m_categories) {
        const size_t n = std::strlen(entry.id.GetStr());
        // A category "vo_" matches "vo_guard_01" but not "vo". An empty category id is passed
        // over, since it would match every sound. Where prefixes overlap, the first in table order
        // wins, not the longest.
        if (n > 0 && n <= length && std::strncmp(text, entry.id.GetStr(), n) == 0)
            return entry;
    }
    return m_default;
}

void sndSUBTITLES_MGR::ShowText(dsSTRID id)
{
    if (!m_on)
        return;
    const ENTRY& entry = Find(id);
    if (!entry.showSubtitles || !(entry.isHuman || m_nonHumanOn))
        return;
    // A negative index means the variable does not exist, which counts as a single screen.
    const int32_t split = dsEVENT_MGR::RegisterVarByText("IsSplitScreen", false);
    const bool splitScreen = split >= 0 && dsEVENT_MGR::GetVar(split).AsBool();
    dsFIXED_PARAM_LIST<3> params;
    // The message carries the sound id itself; no text is looked up here.
    params.Add(dsSTRID("text"), dsDATA::FromString(dsSTRING(id.GetStr())));
    params.Add(dsSTRID("duration"), dsDATA::FromFloat(0.0f));
    params.Add(dsSTRID("player_id"), dsDATA(splitScreen ? 1 : 0));
    if (dsPIPE_MGR* pipes = dsGetPipeMgr())
        pipes->FireEvent(dsSTRID("hud"), dsSTRID("ShowText"), params);
}

// Unlike ShowText this does not test the option, so a text shown earlier can still be taken down
// after subtitles are turned off.
void sndSUBTITLES_MGR::HideText(dsSTRID id)
{
    dsFIXED_PARAM_LIST<1> params;
    params.Add(dsSTRID("text"), dsDATA::FromString(dsSTRING(id.GetStr())));
    dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText("HideText"), &params);
}

void sndSUBTITLES_MGR::HideAll() { dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText("HideAll")); }

void sndSUBTITLES_MGR::ReadOption()
{
    // A missing configuration or key means subtitles off.
    bool on = false;
    if (apCONFIG* config = sslUserMng::GetUserConfig(SubtitlesUser()))
        if (!config->GetBool("GameOpt", "Subtitles", on))
            on = false;
    m_on = on;
    // Both switches follow the one option, so they hold the same value after each read.
    m_nonHumanOn = on;
}

void sndSUBTITLES_MGR::OptionChanged()
{
    ReadOption();
    // Fires whenever the option reads as off, even if it was off before.
    if (!m_on)
        HideAll();
}

void sndSUBTITLES_MGR::EVENTS::HandleEvent(const dsEVENT* event)
{
    if (!owner || !event)
        return;
    const dsDATA* user = event->FindParam(dsSTRID("userID"));
    // An event without "userID" counts as another user's.
    const bool active = user && user->AsInt() == SubtitlesUser();
    if (event->eventIndex == gSubsEvents[kSubsUserConfigChanged]) {
        if (active)
            owner->OptionChanged();
    } else if (event->eventIndex == gSubsEvents[kSubsCfgVarChanged]) {
        const dsDATA* name = event->FindParam(dsSTRID("fullName"));
        if (active && name && name->AsString() == "GameOpt.Subtitles")
            owner->OptionChanged();
    } else if (event->eventIndex == gSubsEvents[kSubsUserPrimaryChanged]) {
        // No user test here: the primary user itself has changed, so the option is read again for
        // the new one.
        owner->OptionChanged();
    }
}

bool sndSubtitlesStart()
{
    if (gSubtitles)
        return true;
    // The global is set before StartObject, so sndGetSubtitlesMgr already returns the manager
    // while it starts.
    gSubtitles = new sndSUBTITLES_MGR;
    iaMANAGER::Get().StartObject(gSubtitles, 0);
    gSubtitles->ReadOption();
    psLOADER* loader = psLOADER::Get();
    gSubtitles->Load(loader ? loader->LoadPakRecord("subtitles.ps", nullptr, nullptr) : psSECTION());
    return true;
}

void sndSubtitlesStop()
{
    sndSUBTITLES_MGR* manager = gSubtitles;
    if (!manager)
        return;
    // Cleared before the removal, so nobody gets the manager from sndGetSubtitlesMgr while it is
    // going away.
    gSubtitles = nullptr;
    // A started manager belongs to the actor manager's list and must leave through it; one that
    // never started is deleted directly.
    if (manager->GetFlags() & iaFLAG_STARTED)
        iaMANAGER::Get().RemoveObject(manager, nullptr);
    else
        delete manager;
}
