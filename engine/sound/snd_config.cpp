/*
 * Turns "sound_config.ps" into a CONFIG record and answers lookups on it. ReadSoundConfig picks
 * the source and passes its root to ReadSoundConfigSection, which takes the sections in a fixed
 * order and stops at the first error, with the message in lastError. The order matters: project
 * groups are stored as indices into the project list, so the projects come first, and category
 * references are expanded once the whole category tree has been flattened into one list.
 * SelectLocalization and IsAutoloadBank then work on the finished data and change nothing.
 */
#include "engine/sound/snd_config.h"

#include "engine/filelist/fnm_mask_filter.h"
#include "engine/filelist/fnm_sound_paths.h"
#include "engine/os/os_file.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section_iter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace snd {

namespace {

// A place in this table is the platform index of autoloadBanks and sizeLimit, so the order is
// fixed. These are section keys and differ from the names in the "platforms" list: "X360" here,
// "xbox360" there.
constexpr const char* kPlatformSections[3] = {"PC", "X360", "PS3"};

bool ByteLess(const dsSTRING& a, const dsSTRING& b)
{
    // strcmp compares as unsigned bytes.
    return std::strcmp(a.CStr(), b.CStr()) < 0;
}

// Puts equal strings side by side, which the duplicate removal below relies on, and gives the
// order that binary_search with ByteLess needs.
void SortBytes(dsVECTOR<dsSTRING>& v)
{
    if (!std::is_sorted(v.begin(), v.end(), ByteLess))
        std::sort(v.begin(), v.end(), ByteLess);
}

// "default" in a language list is not a language code: it marks the localization to fall back on.
// If several keys carry it, the last one read wins.
void AddLocalization(CONFIG& config, const dsSTRING& key, const dsSTRING& language)
{
    if (language == "default")
        config.defaultLocalization = key;
    else
        config.languageMap.Insert(language, key);
}

void AppendCategory(CONFIG& config, const dsSTRING& name, const dsSTRING& path, const psARRAY& items)
{
    CONFIG::CATEGORY& c = config.categories.PushDefault();
    c.name = name;
    c.path = path;
    for (int i = 0; i < items.Count(); ++i)
        c.items.Push(items.GetString(i, dsSTRING()));
}

bool IsReference(const dsSTRING& item)
{
    // The length test comes first because an empty item would otherwise be read one byte before
    // its start. "<>" passes, as a reference to the empty name.
    return item.Length() >= 2 && item.CStr()[0] == '<' && item.CStr()[item.Length() - 1] == '>';
}

}   // namespace

bool ReadSoundConfig(CONFIG& config)
{
    psLOADER* loader = psLOADER::Get();
    // A null section takes the same path as a failed load, so lastError is set here too.
    if (!loader)
        return ReadSoundConfigSection(config, psSECTION());
    // The sound folder's own configuration first, else the game's record.
    psSECTION root;
    const dsSTRING path = sndSoundPathText + "\\sound_config.ps";
    // The choice rests on the file being there, not on its content: a folder file that does not
    // parse is an error and the game's record is not tried.
    if (!sndSoundPathText.IsEmpty() && osFileExists(path.CStr()))
        root = loader->LoadFile(path.CStr(), nullptr, nullptr);
    else
        root = loader->LoadPakRecord("sound_config.ps", nullptr, nullptr);
    if (ReadSoundConfigSection(config, root))
        return true;
    // A file that does not parse: the loader says where.
    if (root.IsNull()) {
        const dsSTRING& error = loader->GetError();
        // An absent file is told from a broken one only by the first 15 characters of the loader's
        // message, so this text must stay in step with the loader's.
        config.missing = std::strncmp(error.CStr(), "Can't open file", 15) == 0;
        // The general message set by ReadSoundConfigSection stays when no reason can be made from
        // the loader's error.
        const dsSTRING reason = psLoadErrorLine("sound_config.ps", error);
        if (!reason.IsEmpty())
            config.lastError = reason;
    }
    return false;
}

// Platforms, projects, categories and groups are appended without clearing, so a second read into
// the same record would double them.
bool ReadSoundConfigSection(CONFIG& config, const psSECTION& root)
{
    if (root.IsNull()) {
        config.lastError = "Failed to load \"sound_config.ps\"";
        return false;
    }
    psARRAY platforms = root.GetArray("platforms");
    if (platforms.IsNull() || platforms.IsEmpty()) {
        config.lastError = "sound_config.ps: 'platforms' section is empty";
        return false;
    }
    for (int i = 0; i < platforms.Count(); ++i) {
        dsSTRING name = platforms.GetString(i, dsSTRING());
        if (name != "pc" && name != "xbox360" && name != "ps3") {
            config.lastError = dsSTRING("'") + name + "': unknown platform";
            return false;
        }
        config.platforms.Push(name);
    }
    psSECTION localizations = root.GetSectionDef("localizations");
    if (localizations.IsNull()) {
        config.lastError = "sound_config.ps: 'localizations' section not found";
        return false;
    }
    ReadLocalizations(config, localizations);
    psARRAY projects = root.GetArray("projects");
    for (int i = 0; i < projects.Count(); ++i)
        config.projects.Push({projects.GetString(i, dsSTRING()), false});
    // Localized projects follow the plain ones in the same list. With two plain projects the first
    // localized one has index 2, and project groups store such indices.
    psARRAY localized = root.GetArray("localized_projects");
    for (int i = 0; i < localized.Count(); ++i)
        config.projects.Push({localized.GetString(i, dsSTRING()), true});
    if (config.localizations.IsEmpty() && localized.Count() > 0) {
        // The file name is spelt so in this message.
        config.lastError = "sound_confing.ps: 'localizations' section is empty";
        return false;
    }
    for (int p = 0; p < 3; ++p) {
        psSECTION platform = root.GetSectionDef(kPlatformSections[p]);
        // The record gives sizeLimit no initial value, so it is zeroed before the check that skips
        // an absent platform.
        config.sizeLimit[p] = 0;
        if (platform.IsNull())
            continue;
        psARRAY banks = platform.GetArray("autoloadBanks");
        config.autoloadBanks[p] = banks.IsNull() ? psARRAY() : banks;
        config.sizeLimit[p] = platform.GetIntDef("sizeLimit", 0);
    }
    psSECTION categories = root.GetSectionDef("sound_categories");
    if (!categories.IsNull()) {
        ReadSoundCategories(config, categories, dsSTRING());
        // Expansion waits until every category is in the list, because a reference may name one
        // that is read later.
        ResolveCategoryReferences(config);
    }
    psSECTION volumes = root.GetSectionDef("sound_category_volumes");
    if (!volumes.IsNull()) {
        const float factor = 0.05f;
        // Floats and integers are walked separately, so a volume written as -6 is taken as well as
        // one written as -6.0.
        for (int kind : {PS_KIND_FLOAT, PS_KIND_INT})
            for (psSECTION_ITERATOR it(volumes, kind); !it.IsEnd(); it.Next()) {
                double db = kind == PS_KIND_FLOAT ? double(it.GetFloat(0.0f)) : double(it.GetInt(0));
                // Decibels to linear gain, 10^(dB/20): 0 dB gives 1, -20 dB gives 0.1 and -6 dB
                // about 0.5.
                float gain = float(std::pow(10.0, db * double(factor)));
                config.categoryVolumes.Insert(dsSTRING(it.GetKeyName().GetStr()), gain);
            }
    }
    config.minListenerSpeed = root.GetFloatDef("minListenerSpeed", 0.0f);
    config.maxListenerSpeed = root.GetFloatDef("maxListenerSpeed", 0.0f);
    config.voiceVolume = root.GetFloatDef("voice_effect.volume", 0.0f);
    config.voiceStartTime = root.GetFloatDef("voice_effect.start_time", 200.0f);
    config.voiceStopTime = root.GetFloatDef("voice_effect.stop_time", 1000.0f);
    config.dspList = root.GetSectionDef("dsp_list");
    config.effectsList = root.GetSectionDef("effects_list");
    psSECTION groups = root.GetSectionDef("project_groups");
    if (!groups.IsNull() && !ReadProjectGroups(config, groups))
        return false;
    return true;
}

// A localization key holds either an array of language codes or a single code as a string; both
// forms fill the same list and map.
void ReadLocalizations(CONFIG& config, const psSECTION& section)
{
    config.localizations.Clear();
    dsSTRING first;
    for (psSECTION_ITERATOR it(section, PS_KIND_ARRAY); !it.IsEnd(); it.Next()) {
        dsSTRING key(it.GetKeyName().GetStr());
        config.localizations.Push(key);
        if (first.Length() == 0)
            first = key;
        psARRAY languages = it.GetArray();
        for (int i = 0; i < languages.Count(); ++i)
            AddLocalization(config, key, languages.GetString(i, dsSTRING()));
    }
    for (psSECTION_ITERATOR it(section, PS_KIND_STRING); !it.IsEnd(); it.Next()) {
        dsSTRING key(it.GetKeyName().GetStr());
        config.localizations.Push(key);
        if (first.Length() == 0)
            first = key;
        AddLocalization(config, key, it.GetString(dsSTRING()));
    }
    // Without a "default" mark the first key read is used, with array keys before string keys, or
    // "en" when there are no keys. It was noted before the sort below, which would change which
    // key is first.
    if (config.defaultLocalization.Length() == 0)
        config.defaultLocalization = config.localizations.IsEmpty() ? dsSTRING("en") : first;
    SortBytes(config.localizations);
    dsVECTOR<dsSTRING> unique;
    for (const dsSTRING& name : config.localizations)
        if (unique.IsEmpty() || unique.Last() != name)
            unique.Push(name);
    config.localizations = unique;
}

// Flattens the tree: a list inside "weapons" inside "sfx" gets the path "sfx/weapons/". At each
// level arrays come first, then strings, then sub-sections, and this order decides which of two
// categories with one name a reference finds.
void ReadSoundCategories(CONFIG& config, const psSECTION& section, const dsSTRING& path)
{
    for (psSECTION_ITERATOR it(section, PS_KIND_ARRAY); !it.IsEnd(); it.Next())
        AppendCategory(config, dsSTRING(it.GetKeyName().GetStr()), path, it.GetArray());
    for (psSECTION_ITERATOR it(section, PS_KIND_STRING); !it.IsEnd(); it.Next()) {
        // A single string is wrapped as a one-element array so that both forms go through
        // AppendCategory.
        psARRAY one;
        one.Append(it.GetValue());
        AppendCategory(config, dsSTRING(it.GetKeyName().GetStr()), path, one);
    }
    for (psSECTION_ITERATOR it(section, PS_KIND_SECTION); !it.IsEnd(); it.Next())
        ReadSoundCategories(config, it.GetSection(), path + it.GetKeyName().GetStr() + "/");
}

// Splits each category into plain items and references, then merges the referenced items in until
// a whole pass changes nothing. Cycles are allowed: if "guns" holds "shot" and "<steps>", and
// "steps" holds "walk" and "<guns>", both end with "shot" and "walk".
void ResolveCategoryReferences(CONFIG& config)
{
    struct WORK {
        dsVECTOR<dsSTRING> items;
        dsVECTOR<dsSTRING> references;
    };
    dsVECTOR<WORK> work;
    bool anyReference = false;
    for (const CONFIG::CATEGORY& c : config.categories) {
        WORK& w = work.PushDefault();
        for (const dsSTRING& item : c.items) {
            if (IsReference(item)) {
                // Drops the brackets: "<guns>" has 6 characters, and the 4 from offset 1 are kept.
                w.references.Push(dsSTRING(item.CStr() + 1, item.Length() - 2));
                anyReference = true;
            } else {
                w.items.Push(item);
            }
        }
    }
    // Without references the items keep their written order. One reference anywhere means that the
    // items of every category come out in byte order.
    if (!anyReference)
        return;
    for (WORK& w : work)
        SortBytes(w.items);
    // Every change adds an item drawn from the finite set of plain items,
    // so the passes end.
    for (bool changed = true; changed;) {
        changed = false;
        for (WORK& w : work)
            for (const dsSTRING& reference : w.references) {
                int target = -1;
                // The first category of that name is taken and its path is not looked at. A
                // reference that names no category is dropped without an error.
                for (int i = 0; i < config.categories.Count() && target < 0; ++i)
                    if (config.categories[i].name == reference)
                        target = i;
                if (target < 0)
                    continue;
                // This can be the category's own list when it refers to itself; nothing is then
                // missing from it, so it is left as it is.
                const dsVECTOR<dsSTRING>& theirs = work[target].items;
                bool adds = false;
                for (const dsSTRING& item : theirs)
                    adds = adds || !std::binary_search(w.items.begin(), w.items.end(), item, ByteLess);
                if (!adds)
                    continue;
                dsVECTOR<dsSTRING> merged = w.items;
                merged.Append(theirs);
                SortBytes(merged);
                dsVECTOR<dsSTRING> unique;
                for (const dsSTRING& item : merged)
                    if (unique.IsEmpty() || unique.Last() != item)
                        unique.Push(item);
                w.items = unique;
                changed = true;
            }
    }
    // The two lists run in step by index. Writing back replaces the references with what they
    // brought in.
    for (int i = 0; i < config.categories.Count(); ++i)
        config.categories[i].items = work[i].items;
}

bool ReadProjectGroups(CONFIG& config, const psSECTION& section)
{
    for (psSECTION_ITERATOR it(section, PS_KIND_ARRAY); !it.IsEnd(); it.Next()) {
        psARRAY names = it.GetArray();
        // An empty group is left out rather than stored without projects.
        if (names.Count() == 0)
            continue;
        CONFIG::GROUP group;
        group.name = it.GetKeyName().GetStr();
        for (int i = 0; i < names.Count(); ++i) {
            dsSTRING name = names.GetString(i, dsSTRING());
            int index = -1;
            for (int p = 0; p < config.projects.Count() && index < 0; ++p)
                if (config.projects[p].name == name)
                    index = p;
            // One unknown name fails the whole read. The group in progress is not stored, but
            // those before it stay in the record.
            if (index < 0) {
                config.lastError = dsSTRING("group '") + group.name + "': unknown project name '" + name + "'";
                return false;
            }
            group.projects.Push(index);
        }
        config.projectGroups.Push(group);
    }
    return true;
}

dsSTRING SelectLocalization(const char* language, const CONFIG& config)
{
    auto& map = const_cast<dsHASH_MAP<dsSTRING, dsSTRING>&>(config.languageMap);
    // A null language is looked up as the empty string, which gives the default unless the map
    // holds that key.
    const dsSTRING* found = map.FindValue(dsSTRING(language ? language : ""));
    return found ? *found : config.defaultLocalization;
}

bool IsAutoloadBank(const psARRAY& banks, const char* bankName)
{
    const char* name = bankName ? bankName : "";
    for (int i = 0; i < banks.Count(); ++i) {
        dsSTRING entry = banks.GetString(i, dsSTRING());
        // Entries without a star are compared whole and never reach the mask filter. An entry such
        // as "ui_*" goes through the filter, and the first entry that fits ends the search.
        if (!std::strchr(entry.CStr(), '*')) {
            if (entry == name)
                return true;
            continue;
        }
        fnmMASK_FILTER mask;
        mask.Set(entry.CStr(), false);
        if (mask.Accepts(name))
            return true;
    }
    return false;
}

}   // namespace snd
