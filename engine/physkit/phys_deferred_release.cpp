#include "engine/physkit/phys_deferred_release.h"

#include <new>

#include "engine/phys/phys_cmd.h"
#include "engine/phys/phys_ragdoll_base.h"
#include "engine/physkit/phys_ragdoll.h"
#include "engine/physkit/phys_system.h"

namespace {

// The queued release: it owns the ragdoll until it runs or is deleted.
class DEFERRED_RAGDOLL_RELEASE final : public physCMD {
public:
    explicit DEFERRED_RAGDOLL_RELEASE(physRAGDOLL_BASE* ragdoll) : m_ragdoll(ragdoll) {}
    ~DEFERRED_RAGDOLL_RELEASE() override { physDEFERRED_RELEASE::ReleaseNow(m_ragdoll); }
    void Apply() override
    {
        physRAGDOLL_BASE* ragdoll = m_ragdoll;
        m_ragdoll = nullptr;
        physDEFERRED_RELEASE::ReleaseNow(ragdoll);
    }

private:
    physRAGDOLL_BASE* m_ragdoll;
};

}   // namespace

void physDEFERRED_RELEASE::Release(physRAGDOLL_BASE* ragdoll)
{
    if (!ragdoll)
        return;
    // Its owner let it go: from now until the release runs (the next
    // post-step pass) the instance may be freed, so nothing of the ragdoll
    // may lead back to it.
    ragdoll->ForgetInstance();
    if (!physGetSystem()) {
        ReleaseNow(ragdoll);
        return;
    }
    auto* op = new (std::nothrow) DEFERRED_RAGDOLL_RELEASE(ragdoll);
    if (!op) {
        ReleaseNow(ragdoll);
        return;
    }
    physCMD::SubmitNoTarget(op);
}

void physDEFERRED_RELEASE::ReleaseNow(physRAGDOLL_BASE* ragdoll)
{
    if (!ragdoll)
        return;
    ragdoll->RemoveFromWorld(false);
    if (physSYSTEM* system = physGetSystem())
        if (auto* kit = dynamic_cast<physRAGDOLL*>(ragdoll))
            system->ReleaseRagdoll(kit);
    delete ragdoll;
}
