/*
 * Takes instances out of their scenes, either at once or together at the next purge. A deferred
 * instance is disabled, hidden and put on one waiting list shared by all scenes. The list's owner
 * also listens to the instance's scene, so that an instance removed some other way is struck from
 * the list instead of being purged later.
 */
#include "engine/obj/obj_instance_retire.h"

#include <algorithm>
#include <vector>

#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"

namespace {

class RETIRED final : public objSCENE_LISTENER {
public:
    void OnInstanceCreated(objINSTANCE*) override {}
    void OnInstanceRemoved(objINSTANCE* instance) override
    {
        if (!m_purging)
            waiting.erase(std::remove(waiting.begin(), waiting.end(), instance), waiting.end());
    }

    int32_t Purge()
    {
        // The list is emptied before the removals start, so an instance retired while they run
        // waits for the next purge and the loop's own vector does not change under it.
        std::vector<objINSTANCE*> now;
        now.swap(waiting);
        m_purging = true;
        int32_t removed = 0;
        for (objINSTANCE* instance : now)
            if (objSCENE* scene = instance->GetScene()) {
                scene->RemoveInstance(instance);
                scene->RemoveListener(this);
                ++removed;
            }
        m_purging = false;
        return removed;
    }

    std::vector<objINSTANCE*> waiting;

private:
    bool m_purging = false;
};

// Never destroyed: scenes may hold it as a listener until the end.
RETIRED& Retired()
{
    static RETIRED* retired = new RETIRED();
    return *retired;
}

}   // namespace

void objRetireInstance(objINSTANCE* instance, bool deferred)
{
    objSCENE* scene = instance ? instance->GetScene() : nullptr;
    if (!scene)
        return;
    if (!deferred) {
        scene->RemoveInstance(instance);
        return;
    }
    RETIRED& retired = Retired();
    // A second entry for the same instance would make the purge use a pointer it had already
    // removed.
    if (std::find(retired.waiting.begin(), retired.waiting.end(), instance) != retired.waiting.end())
        return;
    // Out of every view and of collision from now on.
    instance->SetFlagsOn(objINST_DISABLED);
    instance->Hide();
    scene->AddListener(&retired);
    retired.waiting.push_back(instance);
}

int32_t objPurgeRetiredInstances() { return Retired().Purge(); }

// Asks each waiting instance for its scene, so it has to run while those instances still exist.
void objForgetRetiredInstances(const objSCENE* scene)
{
    std::vector<objINSTANCE*>& waiting = Retired().waiting;
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                 [scene](const objINSTANCE* instance) { return instance->GetScene() == scene; }),
                  waiting.end());
}

int32_t objRetiredInstanceCount() { return int32_t(Retired().waiting.size()); }
