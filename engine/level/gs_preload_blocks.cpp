// The preload block handlers: every block a list brings in (from a package,
// an archive or a reloaded texture) reaches ProcessBlock, which hands it to
// the subsystem that owns its kind; the list membership test; the purge of
// what the previous level loaded and the new list no longer names.
//
// A kind whose owner this program does not have yet (the object library's
// scene-data blob, the sound system's blocks, the UI's movie registry, the
// level shader cache) is accepted unread, as is every kind this class has
// no name for.
#include "engine/level/gs_preload_mng.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "engine/ds/ds_arena.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fio/fio_file.h"
#include "engine/fio/fio_system.h"
#include "engine/level/gs_level_switch.h"
#include "engine/level/gs_level_template_load.h"
#include "engine/level/gs_preload_hooks.h"
#include "engine/level/lev_strings.h"
#include "engine/level/lvl_template_library.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/ap_keep_alive.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/video/txm_manager.h"

namespace {

enum {
    kBlockKindList = 0,
    kBlockKindSceneData = 1,
    kBlockKindCacheBlock = 2,
    kBlockKindShader = 3,
    kBlockKindShaderCache = 4,
    kBlockKindTexturesInfo = 5,
    kBlockKindTextures = 6,
    kBlockKindTexturesMips64 = 7,
    kBlockKindTemplates = 12,
    kBlockKindStrings = 14,
    kBlockKindRagdolls = 15,
    kBlockKindScene = 16,
    kBlockKindHkx = 17,
    kBlockKindGfx = 18,
    kBlockKindLoadingScreenGfx = 21,
};

// The record name a list block's text is parsed under.
constexpr const char* kListRecordName = "(pak) preload list";

const dsEVENT_INDEX gLoadingScreenReadyEvent("OnLoadingScreenReady");

bool BlockNameBegins(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool BlockNameBeginsNoCase(const char* text, const char* prefix)
{
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// Reads the stream from its position to its end into text; false when the
// stream does not give every byte it holds.
bool ReadBlockText(fioFILE& stream, dsSTRING& text)
{
    const int32_t length = stream.GetBytesLeft();
    text.Clear();
    if (length == 0)
        return true;
    return stream.Read(text.AllocBuffer(length, length), length) == length;
}

// The file cache's class mask for what a block stores: level-scoped unless
// an initial list brought it.
uint32_t BlockCacheScope(bool levelScoped) { return levelScoped ? fioCACHE_LEVEL_SCOPED : 0; }

// The language's short name the font movies carry ("en" when the
// configuration names none).
dsSTRING FontLanguageShortName()
{
    dsSTRING shortName;
    const apCONFIG* config = apConfigGetGlobal();
    if (!config || !config->GetString("Language", "LangShort", shortName) || shortName.IsEmpty())
        shortName = "en";
    return shortName;
}

bool InfoRecordBefore(const gsTEXTURE_INFO_RECORD& record, const char* name)
{
    return std::strcmp(record.name.CStr(), name) < 0;
}

// Whether the list's array of that kind name holds `name` (letter case
// ignored with noCase).
bool ListArrayHolds(const psSECTION& list, const char* kindName, const char* name, bool noCase)
{
    if (!kindName || !kindName[0])
        return false;
    const psARRAY names = list.GetArray(kindName);
    const dsSTRING none;
    for (int i = 0; i < names.Count(); ++i) {
        const dsSTRING element = names.GetString(i, none);
        if (noCase ? strcasecmp(element.CStr(), name) == 0 : std::strcmp(element.CStr(), name) == 0)
            return true;
    }
    return false;
}

}   // namespace

const gsTEXTURE_INFO_RECORD* gsPRELOAD_MNG::FindTextureInfo(const char* name) const
{
    if (!name)
        return nullptr;
    const gsTEXTURE_INFO_RECORD* end = m_textureInfoRecords.Data() + m_textureInfoRecords.Count();
    const gsTEXTURE_INFO_RECORD* at = std::lower_bound(m_textureInfoRecords.Data(), end, name, InfoRecordBefore);
    return at != end && std::strcmp(at->name.CStr(), name) == 0 ? at : nullptr;
}

bool gsPRELOAD_MNG::InsertTextureInfo(const gsTEXTURE_INFO_RECORD& record)
{
    const gsTEXTURE_INFO_RECORD* begin = m_textureInfoRecords.Data();
    const gsTEXTURE_INFO_RECORD* end = begin + m_textureInfoRecords.Count();
    const gsTEXTURE_INFO_RECORD* at = std::lower_bound(begin, end, record.name.CStr(), InfoRecordBefore);
    if (at != end && at->name == record.name)
        return false;
    return m_textureInfoRecords.Insert(int32_t(at - begin), record);
}

bool gsPRELOAD_MNG::IsListed(const char* name, int kind) const
{
    if (m_currentList.IsNull())
        return true;
    return name && ListArrayHolds(m_currentList, GetKindName(kind), name, false);
}

bool gsPRELOAD_MNG::ProcessBlock(const char* name, int kind, fioFILE& stream)
{
    if (!name)
        return false;
    const bool initial = m_initialList != 0;
    fioSYSTEM& cache = fioSYSTEM::Get();
    switch (kind) {
    case kBlockKindList: return ReadListBlock(name, stream);
    case kBlockKindCacheBlock:
        if (stream.GetBytesLeft() == 0)
            return true;
        return cache.AddBlock(name, &stream, BlockCacheScope(!initial)) >= 0;
    case kBlockKindShader: return cache.AddRecord(name, &stream, 0) >= 0;
    case kBlockKindShaderCache: {
        if (m_skipShaderCacheFromPak < 0) {
            int skip = 0;
            const apCONFIG* config = apConfigGetGlobal();
            m_skipShaderCacheFromPak = config && config->GetInt("Debug.SkipShaderCacheFromPak", skip) && skip ? 1 : 0;
        }
        if (m_skipShaderCacheFromPak)
            return true;
        return cache.AddBlock(name, &stream, BlockCacheScope(!BlockNameBeginsNoCase(name, "common_"))) >= 0;
    }
    case kBlockKindTexturesInfo: {
        dsVECTOR<gsTEXTURE_INFO_RECORD> records;
        const bool read = gsReadTextureInfoRecords(stream, records);
        m_textureInfoRecords.Clear();
        for (const gsTEXTURE_INFO_RECORD& record : records)
            InsertTextureInfo(record);
        return read;
    }
    case kBlockKindTextures:
    case kBlockKindTexturesMips64: return ReadTextureBlock(name, kind, stream);
    case kBlockKindTemplates: return ReadTemplateBlock(name, stream);
    case kBlockKindStrings: return locLoadStringsBlock(name, stream);
    case kBlockKindRagdolls: {
        const gsPRELOAD_PHYSICS_HOOKS& physics = gsGetPreloadPhysicsHooks();
        if (physics.registerRagdoll)
            physics.registerRagdoll(name);
        return cache.AddRecord(name, &stream, 0) >= 0;
    }
    case kBlockKindScene: {
        objSCENE* scene = objGetScene();
        if (!scene)
            return true;
        apKeepAliveDuringLoad(-1.0f);
        dsSTRING reason;
        if (!gsLoadSceneFile(stream, *scene, reason))
            return RefuseBlock(dsStrFormat("scene \"%s\": %s", name, reason.CStr()));
        apKeepAliveDuringLoad(-1.0f);
        m_currentSceneName = name;
        return true;
    }
    case kBlockKindHkx: {
        const gsPRELOAD_PHYSICS_HOOKS& physics = gsGetPreloadPhysicsHooks();
        if (physics.loadAsset)
            physics.loadAsset(name, stream);
        return true;
    }
    case kBlockKindGfx: return ReadMovieBlock(name, stream, false);
    case kBlockKindLoadingScreenGfx: return ReadMovieBlock(name, stream, true);
    case kBlockKindSceneData:   // the object library has no scene-data blob yet
    default:                    // the sound kinds (no reader yet), 9, 11, 13, 19, 20 and unnamed kinds
        return true;
    }
}

bool gsPRELOAD_MNG::RefuseBlock(const dsSTRING& reason)
{
    if (!m_refusedBlock)
        m_loadError = reason;
    m_refusedBlock = true;
    return false;
}

bool gsPRELOAD_MNG::ReadListBlock(const char* name, fioFILE& stream)
{
    m_currentList.Release();
    m_currentList.Create();
    dsSTRING text;
    if (!ReadBlockText(stream, text))
        return false;
    psPARSER parser;
    if (psLOADER* loader = psLOADER::Get())
        parser.SetMacroResolver(&psLOADER::ResolveMacro, loader);
    psSECTION list;
    list.Create();
    if (!parser.Parse(text.CStr(), text.CStr() + text.Length(), list))
        return false;   // the current list stays empty
    list.SetName(kListRecordName);
    m_currentList = list;

    if (!BlockNameBegins(name, "initial")) {
        if (!m_skipNextPurge)
            PurgeUnlisted();
        m_skipNextPurge = 0;
    }
    if (txmMANAGER* textures = txmGetManager())
        for (const gsTEXTURE_INFO_RECORD& record : m_textureInfoRecords)
            if (txmTEXTURE* texture = textures->GetTexture(record.name.CStr(), 0))
                texture->flags |= gsTXM_IN_TEXTURE_INFO;
    return true;
}

bool gsPRELOAD_MNG::ReadTextureBlock(const char* name, int kind, fioFILE& stream)
{
    // Both kinds are listed under the name of kind 6, "Textures".
    if (!IsListed(name, kBlockKindTextures))
        return true;
    txmMANAGER* textures = txmGetManager();
    if (!textures)
        return true;
    txmTEXTURE* texture = textures->GetTexture(name, 0);
    if (!texture)
        return false;
    // The texture has no UI-texture fields yet for the names of the UI
    // texture list (m_uiTextureNames) to set.
    if (texture->flags & txmFLAG_LOADED)
        return true;   // stay-resident: never reloaded from a block
    uint8_t mipFlag = 0;
    if (kind == kBlockKindTextures && stream.Read(&mipFlag, 1) != 1)
        return false;
    // Refused for generated textures and render targets; clears the
    // missing flag on success.
    return textures->LoadTextureFromStream(texture, &stream, mipFlag) == 1;
}

bool gsPRELOAD_MNG::ReadTemplateBlock(const char* name, fioFILE& stream)
{
    if (!IsListed(name, kBlockKindTemplates))
        return true;
    objSCENE* scene = objGetScene();
    if (!scene)
        return true;
    objTEMPLATE* tpl = scene->FindTemplate(name);
    dsSTRING reason;
    if (!tpl)
        tpl = gsLevelLoadTemplateFromFile(*scene, name, stream, &reason);
    if (!tpl)
        return RefuseBlock(dsStrFormat("template \"%s\": %s", name, reason.CStr()));
    if (m_initialList)
        tpl->flags |= gsTPL_INITIAL_LIST;
    return true;
}

bool gsPRELOAD_MNG::ReadMovieBlock(const char* name, fioFILE& stream, bool loadingScreen)
{
    // Only the font movie of the current language is loaded.
    if (!loadingScreen && BlockNameBegins(name, "fonts_")) {
        const dsSTRING expected = dsSTRING("fonts_") + FontLanguageShortName() + ".gfx";
        if (std::strcmp(name, expected.CStr()) != 0)
            return true;
    }
    if (fioSYSTEM::Get().AddRecord(name, &stream, BlockCacheScope(!m_initialList)) < 0)
        return false;
    // The UI layer keeps no registry of initial and loading-screen movies
    // yet: the cached movie is what it opens by name.
    if (const int32_t event = loadingScreen ? gLoadingScreenReadyEvent.Get() : -1; event >= 0) {
        dsFIXED_PARAM_LIST<1> params;
        params.Add(dsSTRID("name"), dsDATA::FromString(dsSTRING(name)));
        dsEVENT_MGR::FireEvent(event, &params);
    }
    return true;
}

void gsPRELOAD_MNG::PurgeUnlisted()
{
    PurgeTemplates();
    apKeepAliveDuringLoad(-1.0f);
    fioSYSTEM::Get().RemoveFlagged(fioCACHE_LEVEL_SCOPED);
    PurgeTextures();
    apKeepAliveDuringLoad(-1.0f);
    // What the last level's reads and purges left free goes back to the
    // system: the heap's free top, the pages of free arena chunks and the
    // large key tables kept for the next large file.
    dsHeapTrim();
    dsArenaTrim();
    const gsPRELOAD_PHYSICS_HOOKS& physics = gsGetPreloadPhysicsHooks();
    objSCENE* scene = objGetScene();
    if (scene && physics.onTemplateKept)
        for (objTEMPLATE* tpl = scene->NextTemplate(nullptr); tpl; tpl = scene->NextTemplate(tpl))
            physics.onTemplateKept(tpl);
}

void gsPRELOAD_MNG::PurgeTemplates()
{
    objSCENE* scene = objGetScene();
    if (!scene)
        return;
    for (objTEMPLATE* tpl = scene->NextTemplate(nullptr); tpl; tpl = scene->NextTemplate(tpl))
        tpl->flags |= gsTPL_PURGE_MARK;
    for (objINSTANCE* instance = scene->NextInstance(nullptr); instance; instance = scene->NextInstance(instance))
        if (objTEMPLATE* used = instance->GetTemplateRef())
            used->flags &= ~gsTPL_PURGE_MARK;
    // The default template stands in for every template that is missing:
    // it is never purged.
    if (objTEMPLATE* fallback = scene->GetDefaultTemplate())
        fallback->flags &= ~gsTPL_PURGE_MARK;
    const char* listName = GetKindName(kBlockKindTemplates);
    dsVECTOR<objTEMPLATE*> unlisted;
    for (objTEMPLATE* tpl = scene->NextTemplate(nullptr); tpl; tpl = scene->NextTemplate(tpl)) {
        if (tpl->flags & (gsTPL_INITIAL_LIST | objTPL_PERSISTENT))
            tpl->flags &= ~gsTPL_PURGE_MARK;
        else if ((tpl->flags & gsTPL_PURGE_MARK) && ListArrayHolds(m_currentList, listName, tpl->name.CStr(), true))
            tpl->flags &= ~gsTPL_PURGE_MARK;
        if (tpl->flags & gsTPL_PURGE_MARK)
            unlisted.Push(tpl);
    }
    for (objTEMPLATE* tpl : unlisted) {
        tpl->flags &= ~gsTPL_PURGE_MARK;
        lvlTEMPLATE_LIBRARY::Get().Forget(tpl);
        scene->ReleaseTemplate(tpl);
    }
}

void gsPRELOAD_MNG::PurgeTextures()
{
    txmMANAGER* textures = txmGetManager();
    if (!textures)
        return;
    // A reference on every listed texture keeps it through the purge.
    dsVECTOR<txmTEXTURE*> held;
    const psARRAY names = m_currentList.GetArray(GetKindName(kBlockKindTextures));
    const dsSTRING none;
    for (int i = 0; i < names.Count(); ++i)
        if (txmTEXTURE* texture = textures->FindTexture(names.GetString(i, none).CStr())) {
            texture->AddRef();
            held.Push(texture);
        }
    textures->PurgeUnused();
    for (txmTEXTURE* texture : held)
        texture->DropRef();
}
