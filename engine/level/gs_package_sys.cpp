/*
 * Lists the service's content packs, reads their descriptions and loads the menu textures they
 * name, spread over many Update calls because mounts finish later. m_flags holds the state of the
 * work, while m_index and m_folder tell which pack is being mounted. The enumeration collects
 * packs in m_discovered, and FinishEnumeration swaps them into m_current. The texture pass then
 * mounts packs in turn; Update only marks one as mounted, and LoadMenuTextures must be called to
 * load from it and release it before the pass goes on. Map lookups use m_current with mounts of
 * their own kind.
 */
#include "engine/level/gs_package_sys.h"

#include "engine/ds/ds_strid.h"
#include "engine/fio/fio_file.h"
#include "engine/fio/fio_system.h"
#include "engine/level/loc_localization.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "platform/plt_content_packs.h"

// contentIndex is the number the service mounts the pack by. It can differ from the position in
// m_current, since packs without a readable description are skipped: if pack 1 of 0, 1, 2 is
// skipped, pack 2 sits at position 1.
struct gsPACKAGE_SYS::PACK {
    std::vector<dsSTRID> maps;
    std::vector<txmTEXTURE_REF> textures;   // each holds one reference
    std::vector<dsSTRING> menuTextures;
    int contentIndex = -1;
    dsSTRING name;
};

namespace {

gsPACKAGE_SYS* gSystem = nullptr;

// A texture the manager keeps loaded, or one a pass must not load again.
constexpr uint32_t kDoNotLoad = 0x200240;

// folder, a '\' unless it ends in a separator, and the rest.
dsSTRING InFolder(const dsSTRING& folder, const char* rest)
{
    dsSTRING path = folder;
    const int n = path.Length();
    // An empty folder gets no separator, so the rest comes back as it stands.
    if (n > 0 && path[n - 1] != '\\' && path[n - 1] != '/')
        path += "\\";
    path += rest;
    return path;
}

// A folder's mount name: its text before the first ':'.
std::string MountName(const char* folder)
{
    const std::string text(folder ? folder : "");
    // "pack0:/data" gives "pack0". Without a ':' find returns npos and substr keeps the whole
    // text.
    return text.substr(0, text.find(':'));
}

}   // namespace

gsPACKAGE_SYS::gsPACKAGE_SYS(pltCONTENT_PACKS& service) : m_service(service) {}

gsPACKAGE_SYS::~gsPACKAGE_SYS()
{
    // Another system may have been set since, and that one must stay.
    if (gSystem == this)
        gSystem = nullptr;
}

int gsPACKAGE_SYS::GetPackCount() const { return static_cast<int>(m_current.size()); }

// The index must lie between 0 and GetPackCount() - 1. The reference holds only until
// FinishEnumeration replaces the list.
const dsSTRING& gsPACKAGE_SYS::GetPackName(int index) const { return m_current[static_cast<size_t>(index)].name; }

int gsPACKAGE_SYS::GetPackTextureCount(int index) const
{
    return static_cast<int>(m_current[static_cast<size_t>(index)].textures.size());
}

void gsPACKAGE_SYS::OnLevelStarted()
{
    if (m_flags & FIRST_LEVEL_SEEN)
        return;
    // Nothing starts here; Update picks the requests up, the enumeration first and the textures in
    // a later call.
    m_flags |= FIRST_LEVEL_SEEN | ENUMERATION_REQUESTED | TEXTURES_REQUESTED | SMALL_CLEANUP_PENDING;
}

void gsPACKAGE_SYS::Update()
{
    // New work waits until nothing is running. The enumeration goes first because the texture pass
    // walks the list it produces.
    if ((m_flags & IDLE) && !(m_flags & ENUMERATION_RUNNING)) {
        if (m_flags & ENUMERATION_REQUESTED) {
            m_flags &= ~ENUMERATION_REQUESTED;
            if (m_service.StartEnumeration(0))
                m_flags |= ENUMERATION_RUNNING | READING_DESCRIPTIONS;
        } else if (m_flags & TEXTURES_REQUESTED) {
            m_flags &= ~TEXTURES_REQUESTED;
            m_index = 0;
            m_folder = dsSTRING();
            for (size_t i = 0; i < m_current.size(); ++i) {
                const PACK& pack = m_current[i];
                // Fewer textures than names means the pack still has some to load. The first such
                // pack opens the pass, and MountNextTexturePack finds the ones after it.
                if (pack.textures.size() < pack.menuTextures.size()) {
                    m_index = static_cast<int>(i);
                    m_folder = m_service.MountPack(pack.contentIndex, pltCONTENT_MOUNT_FOR_READING).c_str();
                    if (!m_folder.IsEmpty())
                        m_flags |= ENUMERATION_RUNNING | TEXTURES_RUNNING;
                    break;
                }
            }
        }
    }

    // Both passes go through the same mount states; READING_DESCRIPTIONS and TEXTURES_RUNNING tell
    // which one a state belongs to.
    switch (m_service.GetState()) {
    case pltCONTENT_ENUMERATED:
        if (m_flags & READING_DESCRIPTIONS) {
            // No packs, or a first pack that cannot be mounted, end the
            // enumeration at once rather than leave it running.
            m_index = 0;
            m_folder = dsSTRING();
            if (m_service.GetPackCount() > 0)
                m_folder = m_service.MountPack(0, pltCONTENT_MOUNT_FOR_READING).c_str();
            if (m_folder.IsEmpty())
                FinishEnumeration();
        }
        break;
    case pltCONTENT_MOUNT_READY:
        if (m_flags & READING_DESCRIPTIONS) {
            // The description is read within this call, so the mount can be given back at once.
            // The next pack is mounted when one of the ending states below arrives.
            ReadDescription();
            m_service.ReleaseMount(MountName(m_folder.CStr()), pltCONTENT_MOUNT_FOR_READING);
        }
        if (m_flags & TEXTURES_RUNNING)
            m_flags |= TEXTURES_MOUNTED;
        break;
    case pltCONTENT_MOUNT_DONE:
    case pltCONTENT_MOUNT_FAILED:
    case pltCONTENT_MOUNT_ENDED:
        if (m_flags & READING_DESCRIPTIONS) {
            // A failed mount moves on like a finished one. An empty folder, either because no pack
            // is left or because the next one gives none, ends the enumeration.
            ++m_index;
            m_folder = dsSTRING();
            if (m_index < m_service.GetPackCount())
                m_folder = m_service.MountPack(m_index, pltCONTENT_MOUNT_FOR_READING).c_str();
            if (m_folder.IsEmpty())
                FinishEnumeration();
        } else if ((m_flags & TEXTURES_RUNNING) && !(m_flags & TEXTURES_MOUNTED)) {
            // Reached once LoadMenuTextures has cleared TEXTURES_MOUNTED, or when the mount ended
            // before that flag was set.
            m_folder = dsSTRING();
            if (!MountNextTexturePack(m_index + 1))
                EndTexturePass();
        }
        break;
    // Only a request: the new enumeration starts in a later Update, when no pass is running.
    case pltCONTENT_CHANGED: m_flags |= ENUMERATION_REQUESTED; break;
    default: break;
    }

    // The "_small" clean-up waits until the first pass has loaded what it
    // loads.
    if ((m_flags & SMALL_CLEANUP_PENDING) && (m_flags & IDLE) &&
        !(m_flags & (ENUMERATION_RUNNING | ENUMERATION_REQUESTED | TEXTURES_REQUESTED | TEXTURES_MOUNTED))) {
        CleanUpSmallTextures();
        m_flags &= ~SMALL_CLEANUP_PENDING;
    }
}

void gsPACKAGE_SYS::FinishEnumeration()
{
    // The swap replaces the list in one step, so lookups see the old packs until every description
    // is read. Clearing then drops the old packs with their texture references.
    m_current.swap(m_discovered);
    m_discovered.clear();
    m_index = 0;
    m_folder = dsSTRING();
    m_flags &= ~(ENUMERATION_RUNNING | READING_DESCRIPTIONS);
    m_flags |= IDLE;
}

bool gsPACKAGE_SYS::MountNextTexturePack(int from)
{
    for (size_t i = static_cast<size_t>(from < 0 ? 0 : from); i < m_current.size(); ++i) {
        const PACK& pack = m_current[i];
        // Passes over packs that name no textures or already hold some. The first one left is
        // mounted, and false means that none was left or that it gave no folder.
        if (pack.menuTextures.empty() || !pack.textures.empty())
            continue;
        m_index = static_cast<int>(i);
        m_folder = m_service.MountPack(pack.contentIndex, pltCONTENT_MOUNT_FOR_READING).c_str();
        return !m_folder.IsEmpty();
    }
    return false;
}

void gsPACKAGE_SYS::EndTexturePass()
{
    m_index = 0;
    m_folder = dsSTRING();
    // ENUMERATION_RUNNING marks the texture pass as busy too, so it is cleared with the pass's own
    // flag; otherwise Update would start no further work.
    m_flags &= ~(ENUMERATION_RUNNING | TEXTURES_RUNNING);
    m_flags |= IDLE;
}

void gsPACKAGE_SYS::ReadDescription()
{
    psLOADER* loader = psLOADER::Get();
    if (!loader)
        return;
    const dsSTRING path = InFolder(m_folder, "gs_pkg_desc.cls");
    // A description that does not load or parse skips the pack (the
    // loader keeps the report).
    const psSECTION root = loader->LoadFile(path.CStr(), "root", "");
    psSECTION description;
    if (root.IsNull() || !root.ReadSection("gs_pkg_desc", description))
        return;
    PACK pack;
    // During the enumeration m_index counts the service's packs, not positions in m_current.
    pack.contentIndex = m_index;
    description.GetString("name", pack.name);
    psSECTION maps;
    // The maps and the textures are both optional; a pack without them is still recorded.
    if (description.ReadSection("maps.multiplayer", maps))
        for (int i = 0; i < maps.Count(); ++i) {
            const dsSTRING map = maps.GetValueAt(i).AsString();
            if (!map.IsEmpty())
                pack.maps.emplace_back(map);
        }
    psARRAY textures;
    if (description.ReadArray("textures.immediate", textures))
        for (int i = 0; i < textures.Count(); ++i) {
            const dsSTRING name = textures.GetString(i, dsSTRING());
            if (!name.IsEmpty())
                pack.menuTextures.push_back(name);
        }
    m_discovered.push_back(std::move(pack));

    // The pack's strings; keys the table has keep their texts.
    if (locSTRING_TABLE* table = locGetLocalization()) {
        // Has to happen before returning, because Update releases the mount right after this call.
        dsSTRING strings = InFolder(m_folder, "texts\\strings_");
        strings += table->GetLanguageNames(false);
        strings += ".str";
        table->LoadStringFile(strings.CStr());
    }
}

void gsPACKAGE_SYS::LoadMenuTextures()
{
    // Calls made while no pack is mounted return here, so the caller need not follow the state of
    // the pass.
    if (!(m_flags & TEXTURES_MOUNTED))
        return;
    // Cleared so that Update may go on to the next pack when this mount ends.
    m_flags &= ~TEXTURES_MOUNTED;
    txmMANAGER* manager = txmGetManager();
    if (manager && m_index >= 0 && static_cast<size_t>(m_index) < m_current.size()) {
        PACK& pack = m_current[static_cast<size_t>(m_index)];
        for (const dsSTRING& name : pack.menuTextures) {
            txmTEXTURE* texture = manager->GetTexture(name.CStr(), txmFLAG_FIXED_DROP);
            if (!texture)
                continue;
            if (!(texture->flags & kDoNotLoad)) {
                dsSTRING path = InFolder(m_folder, "textures\\");
                path += name;
                path += ".pct";
                // A missing picture leaves the texture unloaded.
                if (fioFILE* file = fioSYSTEM::Get().OpenPath(path.CStr())) {
                    if (manager->LoadTextureFromStream(texture, file, 0))
                        texture->flags &= ~txmFLAG_MISSING;
                    fioCloseFile(file);
                }
            }
            // Added even when the picture was missing or not read, so MountNextTexturePack does
            // not take the pack for an untouched one.
            pack.textures.emplace_back(texture);
        }
    }
    // Also reached without a manager or a valid index; otherwise the mount would stay held and the
    // pass would not move on.
    m_service.ReleaseMount(MountName(m_folder.CStr()), pltCONTENT_MOUNT_FOR_READING);
}

void gsPACKAGE_SYS::CleanUpSmallTextures()
{
    for (PACK& pack : m_current) {
        std::vector<txmTEXTURE_REF> kept;
        for (txmTEXTURE_REF& texture : pack.textures) {
            // Takes back the flag LoadMenuTextures asked for, but only from textures with "_small"
            // in their names.
            if (texture->GetName().FindSubstring("_small", 0, true) >= 0)
                texture->flags &= ~txmFLAG_FIXED_DROP;
            // Textures that are not loaded are left out, and the pack's references to them go when
            // the old list is destroyed.
            if (texture->flags & txmFLAG_LOADED)
                kept.push_back(texture);
        }
        pack.textures.swap(kept);
    }
}

dsSTRING gsPACKAGE_SYS::FindPackFolder(const char* name)
{
    dsSTRING base(name);
    const int dot = base.ReverseFind(".");
    const int slash = base.ReverseFind("\\") > base.ReverseFind("/") ? base.ReverseFind("\\") : base.ReverseFind("/");
    // A dot counts as an extension only after the last separator: "maps/x.lg" becomes "maps/x",
    // while "a.b/map" stays whole.
    if (dot > slash)
        base = base.Substr(0, dot);
    const dsSTRID id(base, true);
    for (const PACK& pack : m_current)
        for (const dsSTRID& map : pack.maps)
            if (map == id) {
                const std::string folder = m_service.MountPack(pack.contentIndex, pltCONTENT_MOUNT_FOR_MAP);
                // The first pack that names the map decides; when it gives no folder, later packs
                // are not searched.
                if (folder.empty())
                    return dsSTRING();
                // The empty rest only makes the folder end in a separator. The mount stays held
                // until ReleasePackFolder is called with this folder.
                return InFolder(dsSTRING(folder.c_str()), "");
            }
    return dsSTRING();
}

void gsPACKAGE_SYS::ReleasePackFolder(const char* folder)
{
    // The purpose must match the one FindPackFolder mounted with, which is apart from the reading
    // mounts of the two passes.
    m_service.ReleaseMount(MountName(folder), pltCONTENT_MOUNT_FOR_MAP);
}

gsPACKAGE_SYS* gsGetPackageSys() { return gSystem; }
// Only the pointer is stored; ownership stays with the caller, and null is allowed.
void gsSetPackageSys(gsPACKAGE_SYS* system) { gSystem = system; }
