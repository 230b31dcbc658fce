// The preload manager's list loading: LoadList in its three modes, the
// packages (".q3dpak") and package lists (".q3dlst") of the package folder,
// the lists and blocks of the archives, the extra packages of
// "additional_paks.ps" and the initial texture set.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "engine/archive/arc_archive.h"
#include "engine/fio/fio_dir_cache.h"
#include "engine/fio/fio_file_disk.h"
#include "engine/fio/fio_file_range.h"
#include "engine/fio/fnm_name.h"
#include "engine/level/gs_package_file.h"
#include "engine/level/gs_preload_mng.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/ap_keep_alive.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver.h"

namespace {

// The stem of a name (no folder, no extension), lower-cased.
dsSTRING LowerStem(const char* name)
{
    dsSTRING path(name ? name : "");
    // Whichever separator comes last ends the folder part, so mixed paths work:
    // "levels\pc/Farm.LG" becomes "farm".
    const int slash = path.ReverseFind("\\") > path.ReverseFind("/") ? path.ReverseFind("\\") : path.ReverseFind("/");
    dsSTRING stem = path.Substr(slash + 1);
    const int dot = stem.ReverseFind(".");
    // Only the last extension goes, so "a.b.ps" gives "a.b"; a name whose only dot comes first,
    // such as ".ps", stays whole.
    if (dot > 0)
        stem = stem.Substr(0, dot);
    stem.MakeLower();
    return stem;
}

psSECTION LoadRecord(const char* name)
{
    psLOADER* loader = psLOADER::Get();
    return loader ? loader->LoadPakRecord(name, nullptr, nullptr) : psSECTION();
}

// The short language code blocks are tagged with ("Language.LangShort").
dsSTRING ShortLanguage()
{
    dsSTRING language("en");
    const apCONFIG* config = apConfigGetGlobal();
    // A failed lookup and an empty value both fall back to "en", so the result is not empty and
    // can be compared with block tags.
    if (config && (!config->GetString("Language", "LangShort", language) || language.IsEmpty()))
        language = "en";
    return language;
}

// An untagged block belongs to every language.
bool TagMatches(const char* tag, const dsSTRING& language) { return !tag[0] || language == tag; }

// A kind and a name as one sort key: the kind in the top byte, the name's
// 56-bit FNV-1a hash below it (equal keys are told apart by the names).
uint64_t EntryKey(int kind, const char* name)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char* c = name; *c; ++c)
        hash = (hash ^ uint8_t(*c)) * 0x100000001b3ull;
    // The hash loses its top eight bits to the kind, so sorting by key groups entries by kind:
    // each key of kind 6 starts with 0x06.
    return (uint64_t(uint8_t(kind)) << 56) | (hash & 0x00FFFFFFFFFFFFFFull);
}

// The name in lower case into `out` (directory names are lowered when
// read, listed names here).
void LowerInto(const char* name, std::string& out)
{
    out.clear();
    for (const char* c = name; *c; ++c)
        out += char(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
}

// The archive-mode progress is reported at most this often.
constexpr auto kArchiveProgressStep = std::chrono::milliseconds(60);

}   // namespace

// Moves the current list into the batch and leaves none behind. With a null current list IsListed
// accepts every name, so blocks read afterwards are not filtered until another list arrives.
void gsPRELOAD_MNG::PushCurrentList()
{
    m_batchLists.Push(m_currentList);
    m_currentList = psSECTION();
}

// Tries packages first, then the main archive, then loose files. An empty name can only reach the
// loose mode, and when no mode applies the call succeeds without loading anything. Failures go
// through FailList, which keeps the reason in m_loadError.
bool gsPRELOAD_MNG::LoadList(const char* name)
{
    if (!name)
        name = "";
    // Set before any block is read, because the handlers consult it: blocks of an initial list are
    // cached without the level scope and their templates are marked to survive purges.
    m_initialList = std::strncmp(name, "initial", 7) == 0 ? 1 : 0;
    m_currentListName = name;
    // Both are reset here only once per list, so a refusal in an additional package is still
    // remembered while the level's own blocks load.
    m_loadError.Clear();
    m_refusedBlock = false;
    if (!m_initialList) {
        // The texture manager's downsampling rules of this level.
        if (txmMANAGER* textures = txmGetManager()) {
            const psSECTION rules = LoadRecord("txm_downsample");
            textures->ReadSizeLists(rules.GetSectionDef(LowerStem(name).CStr()));
        }
    }

    if (usePaks && *name) {
        m_progressStart = 0.0f;
        char found[fioMAX_PATH];
        const dsSTRING lower = LowerStem(name);
        // The package list is optional; without one, loading goes straight on to the additional
        // packages and the level's own.
        if (fioDirCacheFindFile(m_packageFolder.CStr(), lower.CStr(), "q3dlst", found)) {
            fioFILE_DISK list;
            dsSTRING listPackage;
            ++m_hookBypass;   // the manager's own open
            const bool opened = list.Open(found, fioFLAG_READ, fioDEFAULT_READ_AHEAD);
            // Lowered before the result is tested, so the early return below cannot leave the
            // bypass raised.
            --m_hookBypass;
            if (!opened || !gsReadPackageListHead(list, listPackage))
                return FailList(dsStrFormat("%s: not a package list", fioMessagePath(found).CStr()));
            // The head read leaves the position at the start of the list text, so the range covers
            // the text alone.
            fioFILE_RANGE text(&list, list.GetPosition(), list.GetSize());
            // The empty name does not begin with "initial", so ReadListBlock also purges what this
            // list no longer names, unless m_skipNextPurge is set. The parsed list then becomes
            // the filter for the package loaded below.
            if (!ProcessBlock("", 0, text))
                return FailList(dsStrFormat("%s: its list does not parse", fioMessagePath(found).CStr()));
            list.Close();
            if (!listPackage.IsEmpty()) {
                m_progressEnd = 0.4f;
                // Filtered: only entries named by the list just parsed are read. A missing package
                // is tolerated here, a failing one is not.
                const int result = LoadPackage(listPackage.CStr(), true);
                if (result == gsPACKAGE_FAILED)
                    return FailList(dsStrFormat("package \"%s\" does not load", listPackage.CStr()));
                // The next packages report from 0.4 to 0.8 only if this one filled the first part;
                // otherwise they span 0 to 0.8.
                if (result == gsPACKAGE_LOADED)
                    m_progressStart = 0.4f;
            }
        }
        m_progressEnd = 0.8f;
        // Goes before the level's own package and sets m_skipNextPurge, so that the level's list
        // does not purge what the additional packages brought in.
        LoadAdditionalPackages(name);
        const int result = LoadPackage(name, false);
        if (result == gsPACKAGE_MISSING)
            return FailList(
                dsStrFormat("no package \"%s\" in %s", lower.CStr(), fioMessagePath(m_packageFolder.CStr()).CStr()));
        if (result == gsPACKAGE_FAILED)
            return FailList(dsStrFormat("package \"%s\" does not load", lower.CStr()));
        // From the stem: "farm.lg" streams "farm_stream", not "farm.lg_stream"
        // (whose stem is "farm" again).
        const dsSTRING stream = dsSTRING::Concat(lower, "_stream");
        // A level without a stream package is normal, so only a package that is there and fails
        // counts as an error.
        if (LoadPackage(stream.CStr(), false) == gsPACKAGE_FAILED)
            return FailList(dsStrFormat("package \"%s\" does not load", stream.CStr()));
    } else if (useArc && *name && m_mainArchive) {
        m_progressStart = 0.0f;
        m_progressEnd = 0.8f;
        if (!m_textureArchiveOpened && vidGetDriver()) {
            OpenTextureArchive();
            // Set whatever came of the opening, so later lists do not repeat the attempt while the
            // flag stands.
            m_textureArchiveOpened = 1;
        }
        // The batch is rebuilt for this level, since ReloadArchiveTextures later walks it to find
        // the textures to bring back.
        m_batchLists.Clear();
        LoadAdditionalPackages(name);
        // LoadFromArchive replaces the current list, so the one left by the additional packages
        // must be saved first.
        PushCurrentList();
        if (!LoadFromArchive(name))
            return FailList(dsStrFormat("no list \"%s\" in %s", name, m_mainArchive->GetName().c_str()));
        PushCurrentList();
    } else if (m_useLsa) {
        m_currentList = ReadLooseList(name);
        if (m_currentList.IsNull())
            return FailList(dsStrFormat("no list %s.lsa in %s (or no section \"PC\")", LowerStem(name).CStr(),
                                        fioMessagePath(m_looseListFolder.CStr()).CStr()));
        // No list block passes through ReadListBlock in this mode, so the purge is made here:
        // after the new list is in place, since it decides what stays, and before its blocks load.
        if (!m_initialList)
            PurgeUnlisted();
        if (!LoadAllKindsLoose())
            return FailList(dsStrFormat("the blocks of %s.lsa do not load", LowerStem(name).CStr()));
    }

    // Reached only after a successful load, so the marks cover the textures which that load
    // registered.
    if (std::strstr(name, "initial_textures"))
        MarkInitialTextures();
    return true;
}

// Keeps an earlier reason, such as the refused template that RefuseBlock named, over the caller's
// more general one. Returns false so that callers can return the call itself.
bool gsPRELOAD_MNG::FailList(const dsSTRING& reason)
{
    if (m_loadError.IsEmpty())
        m_loadError = reason;
    return false;
}

void gsPRELOAD_MNG::MarkInitialTextures()
{
    txmMANAGER* textures = txmGetManager();
    if (!textures)
        return;
    dsVECTOR<dsSTRING> excluded;
    const psARRAY names = LoadRecord("exclude_initial.ps").GetArray("Textures");
    for (int i = 0; i < names.Count(); ++i)
        excluded.Push(names.GetString(i, dsSTRING()));
    // The binary search below needs the names in order.
    std::sort(excluded.begin(), excluded.end());
    // Walks all textures the manager holds, not just those of the list. ReloadArchiveTextures
    // later picks its textures by gsTEXTURE_INITIAL.
    for (txmTEXTURE* texture : textures->BeginTextures()) {
        if (std::binary_search(excluded.begin(), excluded.end(), texture->GetName()))
            texture->flags |= gsTEXTURE_NOT_INITIAL;
        else
            texture->flags = (texture->flags | gsTEXTURE_INITIAL) & ~gsTEXTURE_NOT_INITIAL;
    }
}

// Finds the package by stem, reads it and files its list in the batch. The result separates
// "missing" from "failed" because some callers accept the first but not the second.
int gsPRELOAD_MNG::LoadPackage(const char* name, bool filterByList)
{
    char found[fioMAX_PATH];
    const dsSTRING lower = LowerStem(name);
    if (lower.IsEmpty() || !fioDirCacheFindFile(m_packageFolder.CStr(), lower.CStr(), "q3dpak", found))
        return gsPACKAGE_MISSING;
    fioFILE_DISK package;
    ++m_hookBypass;   // the manager's own open
    const bool opened = package.Open(found, fioFLAG_READ, fioDEFAULT_READ_AHEAD);
    --m_hookBypass;
    // A file that is found but cannot be opened counts as missing, not as failed.
    if (!opened)
        return gsPACKAGE_MISSING;
    if (!ReadPackage(package, filterByList)) {
        package.Close();
        return gsPACKAGE_FAILED;
    }
    // After a success the batch holds this package's list alone and there is no current list, so
    // the filter of a ".q3dlst" does not carry over to the next package.
    m_batchLists.Clear();
    PushCurrentList();
    package.Close();
    return gsPACKAGE_LOADED;
}

// Settles which entries to read and in what order, then hands each one to ProcessBlock. The first
// block that fails ends the package, unlike in LoadFromArchive.
bool gsPRELOAD_MNG::ReadPackage(fioFILE& stream, bool filterByList)
{
    const dsSTRING language = ShortLanguage();
    dsVECTOR<gsPACKAGE_ENTRY> directory;
    if (!gsReadPackageDirectory(stream, directory))
        return false;
    // The entries to read, as directory indices: all of them, or the listed
    // ones in offset order.
    std::vector<int32_t> order;
    if (filterByList) {
        // The entries of this platform and language sorted by a key of
        // kind and name hash, then by directory order: the first entry of
        // a kind and name among those of its key is the one a listed name
        // takes.
        struct KEYED {
            uint64_t key;
            // Also breaks ties in the sort, which makes the earlier directory entry win among
            // duplicates.
            int32_t index;
        };
        std::vector<KEYED> keyed;
        keyed.reserve(size_t(directory.Count()));
        for (int32_t i = 0; i < directory.Count(); ++i) {
            const gsPACKAGE_ENTRY& e = directory[i];
            if (!e.variant[0] && TagMatches(e.language, language))
                keyed.push_back({EntryKey(e.kind, e.name.CStr()), i});
        }
        std::sort(keyed.begin(), keyed.end(),
                  [](const KEYED& a, const KEYED& b) { return a.key != b.key ? a.key < b.key : a.index < b.index; });
        std::string wanted;
        for (int kind = 0; kind < gsPRELOAD_KIND_COUNT; ++kind) {
            const char* kindName = GetKindName(kind);
            if (!*kindName)
                continue;
            const psARRAY names = m_currentList.GetArray(kindName);
            for (int n = 0; n < names.Count(); ++n) {
                // The directory's names are already lower case, so the listed name must be lowered
                // before hashing or the keys would differ.
                LowerInto(names.GetString(n, dsSTRING()).CStr(), wanted);
                const uint64_t key = EntryKey(kind, wanted.c_str());
                auto at = std::lower_bound(keyed.begin(), keyed.end(), key,
                                           [](const KEYED& a, uint64_t k) { return a.key < k; });
                // Different names can share a key, so the run of equal keys is searched for the
                // real name. A listed name without an entry is dropped without an error.
                for (; at != keyed.end() && at->key == key; ++at) {
                    const gsPACKAGE_ENTRY& e = directory[at->index];
                    if (e.kind == kind && e.name == wanted.c_str()) {
                        order.push_back(at->index);
                        break;
                    }
                }
            }
        }
        // Reading by offset moves forward through the file instead of seeking back and forth in
        // list order.
        std::stable_sort(order.begin(), order.end(),
                         [&](int32_t a, int32_t b) { return directory[a].offset < directory[b].offset; });
    } else {
        order.resize(size_t(directory.Count()));
        for (int32_t i = 0; i < directory.Count(); ++i)
            order[size_t(i)] = i;
    }
    // At least 1, as it divides the progress below.
    const int32_t total = stream.GetSize() > 0 ? stream.GetSize() : 1;
    txmMANAGER* textures = txmGetManager();
    objSCENE* scene = objGetScene();
    for (const int32_t index : order) {
        // A stop request makes the package fail, which LoadPackage reports as gsPACKAGE_FAILED.
        if (apLoadStopRequested())
            return false;
        const gsPACKAGE_ENTRY& e = directory[index];
        // The filtered order has passed this test already; the unfiltered one takes in the whole
        // directory and needs it here.
        if (!TagMatches(e.language, language) || e.variant[0])
            continue;
        // Skips a texture that is already resident before its block is touched; ReadTextureBlock
        // would pass it over as well.
        if (e.kind == 6 && textures) {
            const txmTEXTURE* texture = textures->FindTexture(e.name.CStr());
            if (texture && (texture->flags & txmFLAG_LOADED))
                continue;
        }
        if (e.kind == 12 && scene && scene->FindTemplate(e.name.CStr()))
            continue;
        // The directory read checked offset + size against the stream.
        const int32_t start = int32_t(e.offset);
        fioFILE_RANGE block(&stream, start, start + int32_t(e.size));
        if (e.size > 0)
            stream.SetPosition(start);
        // A list block inside the package replaces m_currentList here. The order is already fixed,
        // but texture and template blocks that follow are checked against the new list.
        if (!ProcessBlock(e.name.CStr(), e.kind, block))
            return false;
        // Maps the file position into this package's share: halfway through, with a share of 0.4
        // to 0.8, reports 0.6.
        apKeepAliveDuringLoad(m_progressStart +
                              float(stream.GetPosition()) / float(total) * (m_progressEnd - m_progressStart));
    }
    return true;
}

// Loads the packages listed under the level's stem, "farm" for "farm.lg". Their results are passed
// over, so a missing one does not stop the level.
void gsPRELOAD_MNG::LoadAdditionalPackages(const char* name)
{
    const psSECTION record = LoadRecord("additional_paks.ps");
    if (record.IsNull() || record.IsEmpty())
        return;
    const psARRAY packages = record.GetArray(LowerStem(name).CStr());
    for (int i = 0; i < packages.Count(); ++i) {
        const dsSTRING package = LowerStem(packages.GetString(i, dsSTRING()).CStr());
        if (usePaks)
            LoadPackage(package.CStr(), false);
        else
            LoadFromArchive(package.CStr());
        // Set again after each package, because a level list read by the next one clears it. Of
        // two additional packages with such lists, the first purges and the second does not, nor
        // does the level's own.
        m_skipNextPurge = 1;
    }
}

bool gsPRELOAD_MNG::LoadFromArchive(const char* name)
{
    if (!m_mainArchive)
        return false;
    // Kind 0 is the list itself, looked up under the name as given, not its stem.
    const int32_t listIndex = m_mainArchive->FindEntry(0, name);
    arcENTRY_STREAM* list = listIndex >= 0 ? m_mainArchive->OpenEntry(listIndex) : nullptr;
    if (!list)
        return false;
    // The result is kept until the stream is closed, so a list that does not parse still releases
    // its entry.
    const bool listed = ProcessBlock(name, 0, *list);
    arcCloseStream(list);
    if (!listed)
        return false;

    // Starts at one for the list itself, which also keeps the divisor above zero for an empty
    // list.
    int total = 1;
    for (int kind = 0; kind < gsPRELOAD_KIND_COUNT; ++kind)
        if (*GetKindName(kind))
            total += m_currentList.GetArray(GetKindName(kind)).Count();
    int done = 1;
    auto lastReport = std::chrono::steady_clock::now();
    // The list of the kinds' names is taken once: a block may replace the
    // current list.
    const psSECTION current = m_currentList;
    // Kinds load in ascending number, so templates (12) are in place before a scene (16) is read.
    for (int kind = 0; kind < gsPRELOAD_KIND_COUNT; ++kind) {
        const char* kindName = GetKindName(kind);
        if (!*kindName)
            continue;
        const psARRAY names = current.GetArray(kindName);
        for (int n = 0; n < names.Count(); ++n) {
            ++done;
            const auto now = std::chrono::steady_clock::now();
            if (now - lastReport >= kArchiveProgressStep) {
                lastReport = now;
                // With three listed names the total is 4; the first counts as 2 of 4, so a share
                // of 0 to 0.8 reports 0.4.
                apKeepAliveDuringLoad(m_progressStart + float(done) / float(total) * (m_progressEnd - m_progressStart));
            }
            ProcessFromArchives(names.GetString(n, dsSTRING()), kind);
        }
    }
    // A block's result is passed over, but for the scene and the templates
    // a level cannot do without.
    return !m_refusedBlock;
}

// Asks the main, texture and localized archives in that order. The first that has the entry ends
// the search, even if the entry does not open; a name found in none is passed over.
void gsPRELOAD_MNG::ProcessFromArchives(const dsSTRING& name, int kind)
{
    arcARCHIVE* const archives[] = {m_mainArchive, m_textureArchive, m_localizedArchive};
    for (arcARCHIVE* archive : archives) {
        const int32_t index = archive ? archive->FindEntry(uint32_t(kind), name.CStr()) : -1;
        if (index < 0)
            continue;
        if (arcENTRY_STREAM* entry = archive->OpenEntry(index)) {
            ProcessBlock(name.CStr(), kind, *entry);
            arcCloseStream(entry);
        }
        return;
    }
}

// Reads the textures of the batch lists again, then the initial ones. ReadTextureBlock leaves
// loaded textures alone, so only those that lost their data are filled.
void gsPRELOAD_MNG::ReloadArchiveTextures()
{
    if (!useArc)
        return;
    const int kind = gsPRELOAD_KIND_TEXTURES;
    for (const psSECTION& list : m_batchLists) {
        const psARRAY names = list.GetArray(GetKindName(kind));
        for (int n = 0; n < names.Count(); ++n)
            ProcessFromArchives(names.GetString(n, dsSTRING()), kind);
    }
    // The initial textures that are not resident; named first, since a
    // block may change the manager's table the walk goes over.
    dsVECTOR<dsSTRING> initial;
    if (txmMANAGER* textures = txmGetManager())
        for (txmTEXTURE* texture : textures->BeginTextures())
            if ((texture->flags & gsTEXTURE_INITIAL) && !(texture->flags & txmFLAG_LOADED))
                initial.Push(dsSTRING(texture->GetName()));
    for (const dsSTRING& name : initial)
        ProcessFromArchives(name, kind);
}
