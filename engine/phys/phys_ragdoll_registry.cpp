/*
 * Turns a ragdoll name into a shared description. A request searches the held list under the lock;
 * on a miss it reads the file, has the derived class make a template from the bytes, and works out
 * speed limits and chain starts from the template's bone tree. The description joins the list
 * last, so a failed load leaves the list as it was. Callers get plain pointers to objects the list
 * owns, which dangle once the list is cleared.
 */
#include "engine/phys/phys_ragdoll_registry.h"

#include <algorithm>
#include <cstring>

#include "engine/fio/fio_dir_cache.h"
#include "engine/fio/fio_system.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ap_config.h"

physRAGDOLL_REGISTRY::~physRAGDOLL_REGISTRY() = default;

const physRAGDOLL_TEMPLATE* physRAGDOLL_REGISTRY::LoadRagdollTemplate(const char*, const void*, int32_t)
{
    return nullptr;
}

int32_t physRAGDOLL_REGISTRY::GetBoneCount(const physRAGDOLL_TEMPLATE*) const { return 0; }

int32_t physRAGDOLL_REGISTRY::GetParentBone(const physRAGDOLL_TEMPLATE*, int32_t) const { return -1; }

const physRAGDOLL_DESC* physRAGDOLL_REGISTRY::GetRagdollDesc(const char* name)
{
    dsLOCK_GUARD guard(&m_descLock);
    if (!name || !*name)
        return nullptr;
    // The lock stays held from this search through the load, so two threads missing the same name
    // cannot both add it. FindRagdollDesc takes the lock again, which needs it to be recursive.
    if (const physRAGDOLL_DESC* held = FindRagdollDesc(name))
        return held;
    return Load(name);
}

const physRAGDOLL_DESC* physRAGDOLL_REGISTRY::FindRagdollDesc(const char* name)
{
    dsLOCK_GUARD guard(&m_descLock);
    if (!name)
        return nullptr;
    for (const auto& desc : m_descs)
        if (fioCompareNoCase(desc->name.CStr(), name) == 0)
            return desc.get();
    return nullptr;
}

const physRAGDOLL_DESC* physRAGDOLL_REGISTRY::GetBoneValues(int32_t index)
{
    dsLOCK_GUARD guard(&m_descLock);
    return index >= 0 && size_t(index) < m_descs.size() ? m_descs[size_t(index)].get() : nullptr;
}

int32_t physRAGDOLL_REGISTRY::CountRagdollDescs()
{
    dsLOCK_GUARD guard(&m_descLock);
    return int32_t(m_descs.size());
}

void physRAGDOLL_REGISTRY::ForgetRagdollDescs()
{
    dsLOCK_GUARD guard(&m_descLock);
    m_descs.clear();
}

const physRAGDOLL_DESC* physRAGDOLL_REGISTRY::Load(const char* name)
{
    // A name is a file name in the folder, never a path out of it.
    if (std::strpbrk(name, "/\\") || std::strstr(name, "..")) {
        osLogOutput("physics: ragdoll name \"%s\" is no file name\n", name);
        return nullptr;
    }
    dsSTRING folder;
    if (apCONFIG* config = apConfigGetGlobal())
        config->GetString("Physics", "pathRagdoll", folder);
    if (folder.Length() > 0)
        fioDirCacheAddRoot(folder.CStr());
    fioSYSTEM& files = fioSYSTEM::Get();
    const void* data = nullptr;
    int32_t size = 0;
    if (!files.LoadFile(folder.CStr(), name, data, size)) {
        osLogOutput("physics: ragdoll file unreadable: filePath=%s name=%s\n", folder.CStr(), name);
        return nullptr;
    }
    const physRAGDOLL_TEMPLATE* kit = LoadRagdollTemplate(name, data, size);
    // Released even when no template came of it, so an override of LoadRagdollTemplate must not
    // keep pointers into the bytes.
    files.FreeLoaded(data);
    if (!kit)
        return nullptr;
    files.RemoveSource(name);

    auto desc = std::make_unique<physRAGDOLL_DESC>();
    desc->name = name;
    desc->kit = kit;
    // Equals the position push_back gives it below, which is what GetBoneValues looks up.
    desc->index = int32_t(m_descs.size());
    const int32_t count = std::max(GetBoneCount(kit), 0);
    // Parents that form a cycle would never reach -1: a bone has fewer
    // ancestors than the ragdoll has bones.
    std::vector<bool> isParent(size_t(count), false);
    for (int32_t bone = 0; bone < count; ++bone) {
        int32_t n = 1;
        // For parents -1, 0, 1, bone 2 ends with n = 3 and gets limits of about 16.7 and 50.
        for (int32_t up = GetParentBone(kit, bone); up >= 0 && n < count; up = GetParentBone(kit, up))
            ++n;
        desc->maxLinearSpeed.push_back(50.0f / float(n));
        desc->maxAngularSpeed.push_back(150.0f / float(n));
        const int32_t parent = GetParentBone(kit, bone);
        // Being below bone also keeps parent inside isParent. Parents -1, 0, 1, 1 mark bones 0 and
        // 1, leaving 2 and 3 as chain starts.
        if (parent >= 0 && parent < bone)
            isParent[size_t(parent)] = true;
    }
    for (int32_t bone = 0; bone < count; ++bone)
        if (!isParent[size_t(bone)])
            desc->chainStarts.push_back(bone);
    // Growing the list moves only the owning pointers, so descriptions already handed out keep
    // their addresses.
    m_descs.push_back(std::move(desc));
    return m_descs.back().get();
}
