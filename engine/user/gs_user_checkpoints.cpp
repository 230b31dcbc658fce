// The checkpoints and the continue record of the saves manager
// (gs_user_saves_mng.h), and the records' way to and from scripts.
#include "engine/ds/ds_event.h"
#include "engine/user/gs_user_saves_mng.h"

namespace {

// A missing key reads as an empty string, so the searches below can compare names without testing
// for the key first.
dsSTRING NameOf(const psSECTION& section, const char* key) { return section.GetStringDef(key, dsSTRING()); }

// The first element of `array` that is a section whose `key` is `name`;
// null when there is none.
psSECTION FindByName(const psARRAY& array, const char* key, const dsSTRING& name)
{
    // The first match wins, so with duplicate names the later elements are never reached; elements
    // that are not sections are passed over.
    for (int i = 0; i < array.Count(); ++i) {
        const psSECTION element = array.GetSection(i);
        if (!element.IsNull() && NameOf(element, key) == name)
            return element;
    }
    // Callers test this null section with IsNull to tell "not found" from a record that exists but
    // holds nothing.
    return psSECTION();
}

// Where a new entry named `stop` goes among `entries` (named by
// `entryKey`) so that they follow the campaign order of `reference` (named
// by "id"): entries the reference does not list keep their places and are
// passed over only as far as the reference matches them.
int CampaignPosition(const psARRAY& entries, const char* entryKey, const psARRAY& reference, const dsSTRING& stop)
{
    // Both lists are walked together, and position moves on only when a reference name equals the
    // current entry. With entries A, C and reference A, B, C, D, a stop of B passes A and returns
    // 1, between the two; a stop of D passes A and C and returns 2, the end.
    int position = 0;
    const int count = entries.Count();
    dsSTRING current = count > 0 ? NameOf(entries.GetSection(0), entryKey) : dsSTRING();
    for (int i = 0; i < reference.Count(); ++i) {
        const dsSTRING name = NameOf(reference.GetSection(i), "id");
        if (name == stop)
            break;
        if (name != current)
            continue;
        // Once the last entry is passed there is nothing left to compare with, and position equals
        // count, which InsertAt turns into an append.
        if (++position >= count)
            break;
        current = NameOf(entries.GetSection(position), entryKey);
    }
    return position;
}

void InsertAt(psARRAY& array, int position, const dsDATA& value)
{
    // CampaignPosition can return the element count, which is not the place of an existing
    // element, so that case appends.
    if (position < array.Count())
        array.Insert(position, value);
    else
        array.Append(value);
}

dsDATA ParamsData(const dsVECTOR_PARAM_LIST::REF& list)
{
    // The value holds the list reference rather than a section, so script code receiving it works
    // on a parameter list.
    dsDATA value;
    value.AssignTyped(&dsGetRefParamListType(), &list);
    return value;
}

bool IsParams(const dsDATA& value)
{
    // Script values can carry a list either as a counted reference or as a plain list; both count
    // as parameters here.
    return value.GetType() == &dsGetRefParamListType() || value.GetType() == &dsGetParamListType();
}

// These two and the converters below call each other to descend into nested arrays, so they must
// be declared before ToScript and FromScript.
dsREF_VECTOR::REF ArrayToVector(const psARRAY& array);
psARRAY VectorToArray(const dsREF_VECTOR& vector);

// An element or key value on its way to a script.
dsDATA ToScript(const dsDATA& value, const psSECTION& section, const psARRAY& array)
{
    // The caller passes the element in three forms because the raw value only tells its type here;
    // the section or array form is used when that type calls for it, and plain values pass through
    // unchanged.
    if (value.GetType() == &psGetSectionType())
        return ParamsData(sslUserSavesMng::SectionToParams(section));
    if (value.GetType() == &psGetArrayType())
        return dsMakeRefVectorData(ArrayToVector(array));
    return value;
}

// A value from a script on its way into a section.
dsDATA FromScript(const dsDATA& value)
{
    if (IsParams(value)) {
        const dsVECTOR_PARAM_LIST::REF list = dsDataToParams(value);
        // An empty reference has no list to walk, so it becomes a null section instead of being
        // dereferenced; the vector case below does the same with an empty array.
        return dsDataFromSection(list.Get() ? sslUserSavesMng::ParamsToSection(*list) : psSECTION());
    }
    if (value.GetType() == &dsGetRefVectorType()) {
        const dsREF_VECTOR::REF vector = dsDataToRefVector(value);
        return dsDataFromArray(vector.Get() ? VectorToArray(*vector) : psARRAY());
    }
    return value;
}

dsREF_VECTOR::REF ArrayToVector(const psARRAY& array)
{
    dsREF_VECTOR::REF vector = dsREF_VECTOR::REF::Create();
    for (int i = 0; i < array.Count(); ++i)
        vector->Append(ToScript(array.Get(i), array.GetSection(i), array.GetArray(i)));
    return vector;
}

psARRAY VectorToArray(const dsREF_VECTOR& vector)
{
    psARRAY array;
    for (int32_t i = 0; i < vector.GetCount(); ++i)
        array.Append(FromScript(*vector.GetItem(i)));
    return array;
}

}   // namespace

dsVECTOR_PARAM_LIST::REF sslUserSavesMng::SectionToParams(const psSECTION& section)
{
    // Builds a new list, nested sections and arrays included, so keys a script adds to it do not
    // appear in the source section; storing them takes ParamsToSection and an explicit SetValue.
    dsVECTOR_PARAM_LIST::REF list = dsVECTOR_PARAM_LIST::REF::Create();
    for (int i = 0; i < section.Count(); ++i) {
        const dsSTRID key = section.GetKeyName(i);
        const dsDATA value = section.GetValueAt(i);
        const char* path = key.GetStr();
        // The entry is looked up again by name to get its section and array forms, limited to the
        // section's own keys so that it is the same entry the index gave.
        list->Add(key, ToScript(value, section.GetSectionDef(path, PS_FIND_OWN_ONLY),
                                section.GetArray(path, PS_FIND_OWN_ONLY)));
    }
    return list;
}

psSECTION sslUserSavesMng::ParamsToSection(const dsPARAM_LIST_VIEW& params)
{
    psSECTION section;
    // Creating the section first makes an empty list give an existing, empty section rather than a
    // null one.
    section.Create();
    for (const dsPARAM& entry : params)
        section.SetValue(entry.name.GetStr(), FromScript(entry.value), PS_SET_REPLACE);
    return section;
}

bool sslUserSavesMng::IsCoopClient()
{
    if (!dsEVENT_MGR::IsCreated())
        return false;
    // The starting values describe a game that is not a cooperative client, so without a readable
    // "IsCoop" or "IsHost" the answer stays false and the ordinary save is used.
    bool coop = false;
    bool host = true;
    dsEVENT_MGR::GetVar(dsEVENT_MGR::RegisterVarByText("IsCoop", false)).GetBool(coop, 1);
    dsEVENT_MGR::GetVar(dsEVENT_MGR::RegisterVarByText("IsHost", false)).GetBool(host, 1);
    return coop && !host;
}

void sslUserSavesMng::RaiseRecEvent(const char* name, int userIdx, const dsVECTOR_PARAM_LIST::REF& rec,
                                    const dsSTRING* level)
{
    if (m_object.IsNull())
        return;
    // The script gets user, level, record when a level is given, and user, record otherwise: three
    // arguments or two. The record comes last in both cases.
    dsDATA arguments[3];
    int count = 0;
    arguments[count++] = dsDATA(userIdx);
    if (level)
        arguments[count++] = dsDATA::FromString(*level);
    arguments[count++] = ParamsData(rec);
    m_object.HandleEventByName(dsSTRID(name), count, arguments);
}

psSECTION sslUserSavesMng::BuildCheckpointRec(int userIdx, const dsSTRING& level, const dsSTRING& checkpoint)
{
    const dsVECTOR_PARAM_LIST::REF rec = dsVECTOR_PARAM_LIST::REF::Create();
    // The identifier is put in before the event because FindCheckpointRec searches by it. The
    // level is passed as an event argument instead, since the enclosing level record stores it.
    rec->Add(dsSTRID("checkpoint_id"), dsDATA::FromString(checkpoint));
    RaiseRecEvent("OnCreateCheckpointRec", userIdx, rec, &level);
    // The list is converted only after the event, so what the script added to it becomes part of
    // the record. Without a script object the record holds just the identifier.
    return ParamsToSection(*rec);
}

psSECTION sslUserSavesMng::BuildContinueRec(int userIdx, const dsSTRING& level, const dsSTRING& checkpoint)
{
    const dsVECTOR_PARAM_LIST::REF rec = dsVECTOR_PARAM_LIST::REF::Create();
    // Unlike a checkpoint record, this one stands alone in the save, so it carries its own level;
    // UpdateContinuePoint compares both names.
    rec->Add(dsSTRID("level_id"), dsDATA::FromString(level));
    rec->Add(dsSTRID("checkpoint_id"), dsDATA::FromString(checkpoint));
    RaiseRecEvent("OnSaveContinueRec", userIdx, rec);
    return ParamsToSection(*rec);
}

psSECTION sslUserSavesMng::GetContinueRec(int userIdx)
{
    // A cooperative client keeps its continue point in the manager, so playing in someone else's
    // game does not alter the client's own save.
    if (IsCoopClient()) {
        if (m_coopContinue.IsNull())
            m_coopContinue.Create();
        return m_coopContinue;
    }
    psSECTION rec = GetSaveData(userIdx).GetSectionDef("ContinueCheckpoint", PS_FIND_OWN_ONLY);
    // Callers get an empty record instead of null. It is not attached to the save, so writing to
    // it stores nothing.
    if (rec.IsNull())
        rec.Create();
    return rec;
}

bool sslUserSavesMng::RemoveContinueRec(int userIdx)
{
    psSECTION save = GetSaveData(userIdx);
    // This works on the save itself and leaves the cooperative client's record alone. True means
    // that the key was there and was removed.
    return save.HasKey("ContinueCheckpoint", PS_FIND_OWN_ONLY) && save.RemoveKey("ContinueCheckpoint");
}

bool sslUserSavesMng::UpdateContinuePoint(int userIdx, const dsSTRING& level, const dsSTRING& checkpoint)
{
    const psSECTION current = GetContinueRec(userIdx);
    // False means the point has not moved: no record is built and no script event is raised. The
    // IsEmpty test keeps a record without content from matching empty names.
    if (!current.IsEmpty() && NameOf(current, "level_id") == level && NameOf(current, "checkpoint_id") == checkpoint)
        return false;
    // The new record replaces the old one whole, so keys added to the old one, such as
    // "wpnClassesPreload", remain only if the script adds them again. Calling Save is left to the
    // caller.
    const psSECTION rec = BuildContinueRec(userIdx, level, checkpoint);
    if (IsCoopClient())
        m_coopContinue = rec;
    else
        GetSaveData(userIdx).SetValue("ContinueCheckpoint", dsDataFromSection(rec), PS_SET_REPLACE);
    return true;
}

void sslUserSavesMng::SetCampaignMode(int userIdx, bool on)
{
    const dsSTRING mode(on ? "campaign" : "checkpoints");
    psSECTION save = GetSaveData(userIdx);
    // The mode is written only when it differs. A save without the key reads as empty here, so
    // even switching campaign mode off stores "checkpoints" in it.
    if (NameOf(save, "mode") != mode)
        save.SetValue("mode", dsDATA::FromString(mode), PS_SET_REPLACE);
}

bool sslUserSavesMng::IsCampaignMode(int userIdx)
{
    // A save that never stored a mode counts as "checkpoints", hence not campaign.
    return GetSaveData(userIdx).GetStringDef("mode", dsSTRING("checkpoints")) == dsSTRING("campaign");
}

void sslUserSavesMng::SetWpnInfo(const dsREF_VECTOR* classes)
{
    if (!IsCoopClient())
        return;
    if (m_coopContinue.IsNull())
        m_coopContinue.Create();
    // A null class list stores an empty array, which clears whatever an earlier call stored.
    m_coopContinue.SetValue("wpnClassesPreload", dsDataFromArray(classes ? VectorToArray(*classes) : psARRAY()),
                            PS_SET_REPLACE);
}

psSECTION sslUserSavesMng::FindCheckpointRec(int userIdx, const dsSTRING& level, const dsSTRING& checkpoint)
{
    // The search has two levels: first the level's record, then the checkpoint inside it. It
    // relies on a null level record giving an array without elements.
    const psSECTION levelRec = FindByName(GetSaveData(userIdx).GetArray("OpenCheckpoints"), "level_id", level);
    return FindByName(levelRec.GetArray("checkpoints"), "checkpoint_id", checkpoint);
}

bool sslUserSavesMng::IsCheckpointOpened(int userIdx, const dsSTRING& level, const dsSTRING& checkpoint)
{
    // While IsEnabled is false every checkpoint counts as open, so the load and preload methods do
    // not try to create records.
    return !IsEnabled() || !FindCheckpointRec(userIdx, level, checkpoint).IsNull();
}

void sslUserSavesMng::OpenCheckpoint(int userIdx, const dsSTRING& level, const dsSTRING& checkpoint,
                                     bool updateContinue)
{
    // Tracks whether the continue point or a record was altered, so that one Save at the end
    // covers both and an unchanged checkpoint costs no write.
    bool changed = false;
    if (updateContinue) {
        // When the continue point is already here, the whole call ends, including the record
        // refresh below. Callers that have moved the point themselves must pass false.
        if (!UpdateContinuePoint(userIdx, level, checkpoint))
            return;
        changed = true;
    }
    const psSECTION map = FindByName(m_maps, "id", level);
    const psARRAY mapCheckpoints = map.GetArray("checkpoints");
    // Only checkpoints listed in m_maps get a record, because the map data also supplies the order
    // in which records are inserted.
    if (map.IsNull() || FindByName(mapCheckpoints, "id", checkpoint).IsNull())
        return;
    psSECTION save = GetSaveData(userIdx);
    psARRAY levels = save.GetArray("OpenCheckpoints");
    psSECTION levelRec = FindByName(levels, "level_id", level);
    if (levelRec.IsNull()) {
        levelRec.Create();
        levelRec.SetValue("level_id", dsDATA::FromString(level), PS_SET_REPLACE);
        levelRec.SetValue("checkpoints", dsDataFromArray(psARRAY()), PS_SET_REPLACE);
        InsertAt(levels, CampaignPosition(levels, "level_id", m_maps, level), dsDataFromSection(levelRec));
        save.SetValue("OpenCheckpoints", dsDataFromArray(levels), PS_SET_REPLACE);
        // The stored copy is the one to change from here on.
        levelRec = FindByName(save.GetArray("OpenCheckpoints"), "level_id", level);
    }
    // For the changes below to reach the save, levelRec must refer to the section stored there,
    // which is why a new level record was fetched again above.
    psARRAY records = levelRec.GetArray("checkpoints");
    const psSECTION stored = FindByName(records, "checkpoint_id", checkpoint);
    if (stored.IsNull()) {
        const psSECTION rec = BuildCheckpointRec(userIdx, level, checkpoint);
        InsertAt(records, CampaignPosition(records, "checkpoint_id", mapCheckpoints, checkpoint),
                 dsDataFromSection(rec));
        levelRec.SetValue("checkpoints", dsDataFromArray(records), PS_SET_REPLACE);
        changed = true;
    } else if (!m_object.IsNull() && m_object.HasFunc(dsSTRID("IsUpdateNeeded"))) {
        dsDATA argument = ParamsData(SectionToParams(stored));
        dsDATA result;
        // The script decides from a converted copy whether the stored record is out of date. A
        // nonzero code means the result is not used and the record stays.
        if (m_object.CallFuncByName(dsSTRID("IsUpdateNeeded"), &argument, 1, &result).code == 0 && result.AsBool()) {
            changed = true;
            const psSECTION rec = BuildCheckpointRec(userIdx, level, checkpoint);
            for (int i = 0; i < records.Count(); ++i)
                if (NameOf(records.GetSection(i), "checkpoint_id") == checkpoint) {
                    // The rebuilt record takes the old one's place, so the campaign order needs no
                    // recalculation.
                    records.SetAt(i, dsDataFromSection(rec));
                    break;
                }
            levelRec.SetValue("checkpoints", dsDataFromArray(records), PS_SET_REPLACE);
        }
    }
    if (changed)
        Save(userIdx, gsSAVES_CONTENT_ALL);
}

void sslUserSavesMng::LoadCheckpointRec(int userIdx, const dsSTRING& level, const dsSTRING& checkpoint)
{
    const psSECTION current = GetContinueRec(userIdx);
    // Loading the checkpoint the continue record already names restores that record through the
    // script; loading another one moves the continue point there and saves.
    if (NameOf(current, "level_id") == level && NameOf(current, "checkpoint_id") == checkpoint)
        RaiseRecEvent("OnLoadContinueRec", userIdx, SectionToParams(current));
    else if (UpdateContinuePoint(userIdx, level, checkpoint))
        Save(userIdx, gsSAVES_CONTENT_ALL);
    // By now the continue point is already at this checkpoint. Passing true would make
    // OpenCheckpoint see no change and return before creating the record.
    if (!IsCheckpointOpened(userIdx, level, checkpoint))
        OpenCheckpoint(userIdx, level, checkpoint, false);
    RaiseRecEvent("OnLoadCheckpointRec", userIdx, SectionToParams(FindCheckpointRec(userIdx, level, checkpoint)));
}

void sslUserSavesMng::PreloadCheckpointRec(int userIdx, const dsSTRING& level, const dsSTRING& checkpoint)
{
    // Preloading may create the record but leaves the continue point where it was, since the
    // player has not loaded the checkpoint yet.
    if (!IsCheckpointOpened(userIdx, level, checkpoint))
        OpenCheckpoint(userIdx, level, checkpoint, false);
    RaiseRecEvent("OnPreloadCheckpointRec", userIdx, SectionToParams(FindCheckpointRec(userIdx, level, checkpoint)));
}
