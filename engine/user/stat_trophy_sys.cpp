/*
 * Builds one user's trophies from the "trophies" file and keeps them in a list sorted by id, which
 * the lookups search by halves. statCreateUserTrophySys starts Load, which collects the templates
 * and then calls CreateItem for each trophy; a set calls CreateItem again for its members, so
 * everything ends up in the one list. After that the system lives on events: unlocks reach
 * LISTENER and go to the user's storage, and reward events add to m_rewardPoints. The optional
 * script comes last, and the trophies work without it.
 */
#include "engine/user/stat_trophy_sys.h"

#include <algorithm>
#include <cstdio>

#include "engine/ds/ds_event_index.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/scripts/ssl_ps_loader.h"
#include "engine/ssl/ssl_system.h"
#include "engine/user/gs_user_mng.h"
#include "engine/user/stat_trophy.h"
#include "engine/user/sys_user_trophies.h"

namespace {

const dsEVENT_INDEX gRewardEvent("Stat_AddReward");
const dsEVENT_INDEX gRPChangedEvent("Stat_RPChanged");

dsSTRID TemplateId(const psSECTION& tpl) { return tpl.GetStrIdDef("tplId", dsSTRID()); }

// A template argument that could close or open a section or a text of the
// template's text, and so write keys outside the trophy's own section.
bool BreaksOut(const dsSTRING& value)
{
    for (int i = 0; i < value.Length(); ++i) {
        const char c = value.CStr()[i];
        if (c == '"' || c == '{' || c == '}' || c == '\n' || c == '\r')
            return true;
    }
    return false;
}

// The first error the script compiler logs while the trophy script
// compiles (its message; the lines after it give the context).
dsSTRING gCompileMessage;
// The log callback carries no pointer of the caller's, so the message has to pass through a
// variable outside any object. CreateScript empties it before and after use.
void KeepCompileMessage(int level, const char* text, int)
{
    if (level == sslLOG_ERROR && gCompileMessage.IsEmpty())
        gCompileMessage = dsSTRING(text ? text : "");
}

}   // namespace

statTROPHY_SYS::statTROPHY_SYS(int userIdx) : statITEM_SET(userIdx), m_listener(*this) {}

statTROPHY_SYS::~statTROPHY_SYS()
{
    // Must come before the owner is set to null, because SubscribeHandler does nothing without an
    // owner and the handler would stay subscribed.
    SubscribeHandler(false);
    m_handler.owner = nullptr;
    // The script object was created with this system as its owner, so it is taken out of the
    // script system while this one is still whole.
    if (!m_script.IsNull())
        if (sslSystem* system = m_script.GetClass().GetSystem())
            system->RemoveObject(m_script);
    // Each trophy has m_listener as an observer, so the trophies go before the listener is
    // destroyed.
    m_trophies.clear();
    m_script.Release();
    m_class.Release();
    m_templates.clear();
    m_listener.Destroy();
}

// Returns false so that a caller can record the reason and leave in one statement.
bool statTROPHY_SYS::Fail(const dsSTRING& reason)
{
    m_error = reason;
    return false;
}

bool statTROPHY_SYS::Load(const psSECTION& file)
{
    m_error = dsSTRING();
    // -1 stands for a missing key, so a file that really says -1 is refused as well. ReadData
    // later accepts only saved progress with this same version.
    m_version = file.GetIntDef("Version", -1);
    if (m_version == -1)
        return Fail(dsSTRING("no \"Version\""));
    const psARRAY templates = file.GetArray("Templates");
    for (int i = 0; i < templates.Count(); ++i) {
        const psSECTION tpl = templates.GetSection(i);
        const dsSTRID id = TemplateId(tpl);
        // Keeps m_templates sorted by the same statIdLess that FindTemplate searches with; a
        // different order in either place would make lookups miss. Of two templates with one id,
        // the first in the file stays.
        const auto at =
            std::lower_bound(m_templates.begin(), m_templates.end(), id,
                             [](const psSECTION& s, dsSTRID key) { return statIdLess(TemplateId(s), key); });
        if (at != m_templates.end() && TemplateId(*at) == id)
            continue;
        m_templates.insert(at, tpl);
    }
    const psARRAY trophies = file.GetArray("Trophies");
    for (int i = 0; i < trophies.Count(); ++i) {
        const psSECTION section = trophies.GetSection(i);
        // Emptied for each trophy: a set can load although one of its members failed and left a
        // reason behind, and that text must not be blamed on a later trophy.
        m_error = dsSTRING();
        const dsSTRID id = CreateItem(section);
        const statITEM* trophy = id.IsValid() ? FindItem(id) : nullptr;
        // One trophy that cannot be made fails the whole file. Those made before it stay in the
        // list until the system is destroyed, which the caller sees to by dropping its handle.
        if (!trophy || !trophy->IsValid()) {
            m_templates.clear();
            if (m_error.IsEmpty())
                m_error =
                    dsStrFormat("trophy %d (\"%s\") is not made", i, section.GetStringDef("id", dsSTRING()).CStr());
            return false;
        }
    }
    m_templates.clear();
    const dsSTRING script = file.GetStringDef("ssl", dsSTRING());
    if (!script.IsEmpty())
        CreateScript(script);
    // The owner is set first because SubscribeHandler checks it. Both wait until all trophies
    // exist, so a Load that fails is never subscribed to rewards.
    m_handler.owner = this;
    SubscribeHandler(true);
    return true;
}

// A failure here does not fail Load: m_script stays null and RaiseScriptEvent then does nothing.
void statTROPHY_SYS::CreateScript(const dsSTRING& text)
{
    sslSystem* system = sslGetSystem();
    if (!system || system->GetGlobalObject().IsNull())
        return;
    m_class = system->CreateClass(sslCLASS_REF());
    RegisterScriptMembers(m_class);
    gCompileMessage = dsSTRING();
    const sslLOG_CALLBACK previous = sslGetLogCallback();
    sslSetLogCallback(&KeepCompileMessage);
    const sslRESULT compiled = m_class.ParseScript(text.CStr(), "Trophy script");
    // Put back before the result is looked at, so both ways out leave the log as it was.
    sslSetLogCallback(previous);
    if (!compiled.IsOk()) {
        std::fprintf(stderr, "trophies.ps: ssl: %d: %s\n", compiled.line,
                     gCompileMessage.IsEmpty() ? dsStrFormat("status %d", compiled.code).CStr()
                                               : gCompileMessage.CStr());
        gCompileMessage = dsSTRING();
        m_class.Release();
        return;
    }
    gCompileMessage = dsSTRING();
    // The user's number keeps the names apart: user 2 gets "trophy_script_2".
    m_script = system->CreateObject(m_class, dsStrFormat("trophy_script_%d", m_playerId).CStr(), this);
}

void statTROPHY_SYS::SubscribeHandler(bool on)
{
    if (!dsEVENT_MGR::IsCreated() || !m_handler.owner)
        return;
    const int32_t event = gRewardEvent.Get();
    if (event < 0)
        return;
    if (on)
        dsEVENT_MGR::Subscribe(event, &m_handler, 0);
    else
        dsEVENT_MGR::Unsubscribe(event, &m_handler, 0);
}

void statTROPHY_SYS::HANDLER::HandleEvent(const dsEVENT* event)
{
    if (owner && event && event->eventIndex == gRewardEvent.Get())
        owner->AddReward(event->FindParam(dsSTRID("RP")));
}

// The incoming "RP" is an amount to add, the outgoing one the new total: with 40 points, an event
// of 15 fires 55. If the parameter is missing or is no integer, nothing is added, but the event
// still goes out with the unchanged total.
void statTROPHY_SYS::AddReward(const dsDATA* points)
{
    int add = 0;
    if (points && points->GetInt(add, 1))
        m_rewardPoints += add;
    if (!dsEVENT_MGR::IsCreated() || gRPChangedEvent.Get() < 0)
        return;
    dsFIXED_PARAM_LIST<1> params;
    params.Add(dsSTRID("RP"), dsDATA(m_rewardPoints));
    dsEVENT_MGR::FireEvent(gRPChangedEvent.Get(), &params);
}

// The pointer leads into m_templates, so it holds only until that vector changes. Load finishes
// all its inserts before the first trophy is made and clears the vector after the last.
const psSECTION* statTROPHY_SYS::FindTemplate(dsSTRID id) const
{
    const auto at = std::lower_bound(m_templates.begin(), m_templates.end(), id,
                                     [](const psSECTION& s, dsSTRID key) { return statIdLess(TemplateId(s), key); });
    return at != m_templates.end() && TemplateId(*at) == id ? &*at : nullptr;
}

// Merges three layers into out, each replacing keys of the one before: the template's parsed text,
// the template's own keys, then the trophy's keys. If the text says 5 for a key and the trophy
// says 8, the result has 8. Only a refused argument returns false; text that cannot be used is
// left out and the other two layers remain.
bool statTROPHY_SYS::Expand(const psSECTION& tpl, const psSECTION& trophy, psSECTION& out)
{
    dsSTRING text = tpl.GetStringDef("tplValue", dsSTRING());
    const dsSTRING id = trophy.GetStringDef("id", dsSTRING());
    text.ReplaceAll("TROPHY_ID", id.CStr());
    const psARRAY args = tpl.GetArray("tplArgs");
    const psARRAY values = trophy.GetArray("parentArgs");
    // Every value is checked, also when the text is dropped: a refused
    // argument fails the trophy whatever the template does with it.
    for (int i = 0; i < values.Count(); ++i) {
        dsSTRING value;
        if (values.Get(i).GetString(value, 2) && BreaksOut(value))
            return Fail(
                dsStrFormat("trophy \"%s\": \"parentArgs\" %d holds a quote, a brace or a line break", id.CStr(), i));
    }
    bool useText = !text.IsEmpty();
    if (useText && args.Count() > 0) {
        // The number of values must equal the number of names, or the text is dropped; an empty
        // name or value drops it too.
        useText = values.Count() == args.Count();
        for (int i = 0; useText && i < args.Count(); ++i) {
            const dsSTRING name = args.GetString(i, dsSTRING());
            dsSTRING value;
            useText = !name.IsEmpty() && values.Get(i).GetString(value, 2) && !value.IsEmpty();
            // The names are replaced one after another over the whole text, so their order counts:
            // with "N" before "NN" and 5 for "N", every "NN" has become "55" before its own turn
            // comes.
            if (useText)
                text.ReplaceAll(name.CStr(), value.CStr());
        }
    }
    // The caller passes in a variable that already holds the trophy's section. Starting from an
    // empty one keeps the merges below from writing into that.
    out = psSECTION();
    if (useText) {
        psPARSER parser;
        psSECTION parsed;
        if (parser.Parse(text.CStr(), text.CStr() + text.Length(), parsed))
            out = parsed;
    }
    if (out.IsNull())
        out.Create();
    out.SetName(dsStrFormat("trophy %s", id.CStr()).CStr());
    out.Merge(tpl, PS_SET_REPLACE);
    out.Merge(trophy, PS_SET_REPLACE);
    return true;
}

dsSTRID statTROPHY_SYS::CreateItem(const psSECTION& section)
{
    // m_nesting counts the Load calls under way, since a set's Load comes back here for each
    // member. The limit ends the recursion for a file that nests too deep.
    if (m_nesting >= MAX_NESTING) {
        Fail(dsStrFormat("trophies nest deeper than %d", MAX_NESTING));
        return dsSTRID();
    }
    psSECTION trophySection = section;
    const dsSTRID parent = section.GetStrIdDef("parent", dsSTRID());
    // A parent that names no known template is not an error; the section is then used as it
    // stands.
    if (const psSECTION* tpl = parent.IsValid() ? FindTemplate(parent) : nullptr)
        if (!Expand(*tpl, section, trophySection))
            return dsSTRID();
    const dsSTRING type = trophySection.GetStringDef("type", dsSTRING());
    std::unique_ptr<statTROPHY> trophy;
    // A trophy without a "type" is a counter.
    if (type.IsEmpty() || type == "counter" || type == "simple")
        trophy = std::make_unique<statTROPHY_COUNTER>();
    else if (type == "timed_counter")
        trophy = std::make_unique<statTROPHY_TIMED_COUNTER>();
    else if (type == "timer")
        trophy = std::make_unique<statTROPHY_TIMER>();
    else if (type == "record_counter")
        trophy = std::make_unique<statTROPHY_RECORD_COUNTER>();
    else if (type == "set")
        trophy = std::make_unique<statTROPHY_SET>();
    else if (type == "ref")
        return trophySection.GetStrIdDef("id", dsSTRID());
    if (!trophy) {
        Fail(dsStrFormat("unknown \"type\" \"%s\"", type.CStr()));
        return dsSTRID();
    }
    // Members of sets pass through here too, so each reports its own unlock as well as the set's.
    trophy->AddObserver(&m_listener);
    ++m_nesting;
    const bool loaded = trophy->Load(trophySection, *this);
    --m_nesting;
    if (!loaded || !trophy->IsValid()) {
        // A reason recorded deeper down says more than this general one, so it is kept.
        if (m_error.IsEmpty())
            Fail(dsStrFormat("trophy \"%s\" does not load", trophy->GetId().GetStr()));
        return dsSTRID();
    }
    const dsSTRID id = trophy->GetId();
    // Searched for only after Load, because the members of a set are inserted during it and would
    // make an earlier iterator invalid.
    const auto at =
        std::lower_bound(m_trophies.begin(), m_trophies.end(), id,
                         [](const std::unique_ptr<statTROPHY>& t, dsSTRID key) { return statIdLess(t->GetId(), key); });
    if (at != m_trophies.end() && (*at)->GetId() == id) {
        Fail(dsStrFormat("the id \"%s\" is used twice", id.GetStr()));
        return dsSTRID();
    }
    m_trophies.insert(at, std::move(trophy));
    return id;
}

statTROPHY* statTROPHY_SYS::FindTrophy(dsSTRID id) const
{
    const auto at =
        std::lower_bound(m_trophies.begin(), m_trophies.end(), id,
                         [](const std::unique_ptr<statTROPHY>& t, dsSTRID key) { return statIdLess(t->GetId(), key); });
    return at != m_trophies.end() && (*at)->GetId() == id ? at->get() : nullptr;
}

statITEM* statTROPHY_SYS::FindItem(dsSTRID id) const { return FindTrophy(id); }

// The index follows the sorted ids, so adding a trophy to the file can shift the ones after it.
statTROPHY* statTROPHY_SYS::GetTrophy(int index) const
{
    return index >= 0 && index < GetTrophyCount() ? m_trophies[size_t(index)].get() : nullptr;
}

void statTROPHY_SYS::DBG_Unlock(dsSTRID id)
{
    if (statTROPHY* trophy = FindTrophy(id))
        trophy->DBG_Unlock();
}

void statTROPHY_SYS::DBG_Clear(dsSTRID id)
{
    if (statTROPHY* trophy = FindTrophy(id))
        trophy->DBG_Clear();
}

void statTROPHY_SYS::DBG_SetValue(dsSTRID id, int value)
{
    if (statTROPHY* trophy = FindTrophy(id))
        trophy->DBG_SetValue(value);
}

int statTROPHY_SYS::DBG_GetUnlockValue(dsSTRID id) const
{
    const statTROPHY* trophy = FindTrophy(id);
    return trophy ? trophy->DBG_GetUnlockValue() : -1;
}

void statTROPHY_SYS::LISTENER::Apply(int action, const dsDATA& value)
{
    dsSTRID id;
    // An unlock that happens again is reported too, and ReadData reports unlocked trophies after
    // each load, so the storage can get the same id more than once. A notice without an id in its
    // value is dropped.
    if ((action == statACTION_UNLOCKED || action == statACTION_UNLOCKED_AGAIN) && value.GetStrId(id, 1))
        m_owner.Report(id);
}

void statTROPHY_SYS::Report(dsSTRID id) const
{
    sysUSER_TROPHIES* storage = sysGetUserTrophies();
    if (!storage)
        return;
    const sysUSER::REF user = sslUserMng::GetUserDataObject<sysUSER>(m_playerId, sysUserRefKey());
    storage->ReportUnlocked(user.Get(), id);
}

dsSTRID statTrophySysKey() { return dsSTRID("trophy_sys"); }

statTROPHY_SYS::REF statCreateUserTrophySys(int userIdx)
{
    sslPS_LOADER* loader = sslGetPSLoader();
    // Having no loader or no such file gives a null handle without a message; a file that fails to
    // load also prints the reason.
    const psSECTION file = loader ? loader->GetPS(dsSTRID("trophies"), true) : psSECTION();
    if (file.IsNull())
        return statTROPHY_SYS::REF();
    auto* system = new statTROPHY_SYS(userIdx);
    // Wrapped before Load, so the handle already owns the system when a failure returns early. The
    // error text is printed while the handle still holds it.
    statTROPHY_SYS::REF handle = statTROPHY_SYS::REF::Wrap(system, dsREF_OWNED);
    if (!system->Load(file)) {
        std::fprintf(stderr, "trophies.ps: %s: user %d has no trophies\n", system->GetError().CStr(), userIdx);
        return statTROPHY_SYS::REF();
    }
    return handle;
}
