// The ragdoll description registry: one list of ragdoll descriptions,
// loaded on first request by name and shared afterwards by every ragdoll
// made from the same file. The physics system derives from it and answers
// the three kit operations from its ragdoll template library; the base
// answers no template, 0 bones and no parent.
//
// GetRagdollDesc looks a name up ignoring case. A name not held yet is
// read as a file of that name from the folder of the configuration's
// "Physics" "pathRagdoll" (registered as a cached directory root first)
// and made a template; its description then gets per bone the speed
// limits {50 / n, 150 / n} (n: the bone and its ancestors) and, as chain
// starts, the bones that are the parent of no later bone. A name that is
// empty gives null at once; one with a path separator or ".." is no file
// name and is refused. A file that cannot be read or made a template adds
// nothing, so a later request tries again.
//
// Any thread: one recursive lock serialises lookups and loads. A held
// description never moves or changes until the registry forgets it: the
// physics system does when its world (with the template library) goes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/os/os_lock.h"
#include "engine/phys/phys_ragdoll_desc.h"

class physRAGDOLL_REGISTRY {
public:
    physRAGDOLL_REGISTRY() = default;
    physRAGDOLL_REGISTRY(const physRAGDOLL_REGISTRY&) = delete;
    physRAGDOLL_REGISTRY& operator=(const physRAGDOLL_REGISTRY&) = delete;
    virtual ~physRAGDOLL_REGISTRY();

    // The template of a ragdoll file's size bytes; null when there is none.
    // The template stays valid while the physics system lives.
    virtual const physRAGDOLL_TEMPLATE* LoadRagdollTemplate(const char* name, const void* data, int32_t size);
    virtual int32_t GetBoneCount(const physRAGDOLL_TEMPLATE* kit) const;
    // -1 for the root.
    virtual int32_t GetParentBone(const physRAGDOLL_TEMPLATE* kit, int32_t bone) const;

    // The description of that name, loaded when not held yet; null when
    // there is none (see above).
    const physRAGDOLL_DESC* GetRagdollDesc(const char* name);
    // The description of that name when it is held; never loads.
    const physRAGDOLL_DESC* FindRagdollDesc(const char* name);
    // The description at index, whose speed lists are its bone values;
    // null out of range.
    const physRAGDOLL_DESC* GetBoneValues(int32_t index);
    int32_t CountRagdollDescs();

protected:
    // Drops every description.
    void ForgetRagdollDescs();

private:
    const physRAGDOLL_DESC* Load(const char* name);

    osCRITICAL_SECTION m_descLock;
    std::vector<std::unique_ptr<physRAGDOLL_DESC>> m_descs;
};
