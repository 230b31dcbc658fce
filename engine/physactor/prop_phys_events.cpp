// The physics property's contact events and the weight classes they use.
#include <cstring>

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_data.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physactor/phys_cont.h"
#include "engine/physactor/phys_prop.h"
#include "engine/physkit/phys_world_listener.h"

namespace {

// Metres per second to km/h, the unit of the class keys and the events.
constexpr float kKmhPerMps = 3.6f;
// A contact point this close to the body's position gives no direction.
constexpr float kLeastNormalLength = 1e-6f;

// The weight class is the index into this table, so the order of the names must follow the class
// numbers.
const char* const kWeightNames[physWEIGHT_NONE + 1] = {"default", "superlight", "light", "average", "heavy", "none"};

// The body set was thrown lately: its actor window is open.
bool RecentlyThrown(const physBODY_SET* set)
{
    return set && set->GetActorWindowTimer() <= physBODY_SET::ACTOR_WINDOW_SECONDS;
}

}   // namespace

const physBODY_SET* physSetOfLink(const physBODY_LINK* link)
{
    return link ? physGetBodySet(link->GetOwner()) : nullptr;
}

physBODY* physBodyOfLink(const physBODY_LINK* link, const physBODY_SET* set, int32_t* index)
{
    // Links are matched by address, not by name. A null set skips the loop, and index is written
    // only on a match, so callers should give it a starting value.
    for (int32_t i = 0; set && i < set->Count(); ++i) {
        if (&set->At(i)->GetLink() == link) {
            if (index)
                *index = i;
            return set->At(i);
        }
    }
    return nullptr;
}

const char* physBodyName(const physBODY_LINK* link)
{
    // A missing link or node gives an empty string, not null, because OnContact passes the result
    // to strcmp.
    const m3dOBJECT* node = link ? link->GetNode(0) : nullptr;
    return node ? node->GetName() : "";
}

const dsSTRING* physHitEventTexts()
{
    // Built on the first call and not freed here, so the returned pointer stays usable. The array
    // has room for the weight names and two more texts, the empty one and "stat".
    static const dsSTRING* texts = [] {
        auto* made = new dsSTRING[physWEIGHT_NONE + 3];
        for (int32_t i = 0; i <= physWEIGHT_NONE; ++i)
            made[i] = dsSTRING(kWeightNames[i]);
        made[physHIT_TEXT_EMPTY] = dsSTRING("");
        made[physHIT_TEXT_STATIC] = dsSTRING("stat");
        return made;
    }();
    return texts;
}

int32_t physWeightClassOf(const physBODY_LINK* link)
{
    // No link means no body and gives physWEIGHT_NONE, while a body whose entity has no physics
    // container gives 0, the "default" class. physWeightAtLeast treats the two in opposite ways.
    if (!link)
        return physWEIGHT_NONE;
    const objINSTANCE* instance = link->GetOwner();
    const entENTITY* entity = instance ? instance->GetEntity() : nullptr;
    const auto* container =
        entity ? dynamic_cast<const propPHYS_CONT*>(propFindPhysCont(entity->GetContainer())) : nullptr;
    return container ? container->GetCategoryRank() : 0;
}

bool physWeightAtLeast(int32_t weightClass, int32_t least)
{
    // Class 0 passes whatever the minimum is. physWEIGHT_NONE is refused by name, as its high
    // number would otherwise pass the comparison. With a minimum of 3, class 2 fails and class 4
    // passes.
    if (weightClass == 0)
        return true;
    return weightClass != physWEIGHT_NONE && weightClass >= least;
}

const char* physWeightEventName(int32_t weightClass)
{
    return weightClass >= 0 && weightClass <= physWEIGHT_NONE ? kWeightNames[weightClass] : "";
}

namespace {

// A contact between a body of the owner and one of another synchronised
// entity: the two share their floating host.
void ShareFloatingHost(const entENTITY* owner, const physBODY_LINK* own, const physBODY_LINK* other)
{
    propSYNCABLE_ENTITY* mine = mpFindSyncableEntity(owner);
    const objINSTANCE* instance = other ? other->GetOwner() : nullptr;
    propSYNCABLE_ENTITY* theirs = instance ? mpFindSyncableEntity(instance->GetEntity()) : nullptr;
    // Two bodies of the same entity have nothing to share, hence the test for different entities.
    if (own && mine && theirs && mine != theirs)
        propShareFloatingHost(*mine, *theirs);
}

}   // namespace

// Handles one contact in two stages: first the contact event, judged by the speed along the
// normal, then the hit event, judged by the faster body's speed and the other body's weight class.
// The stored contact normal is updated between them, so it changes even when the hit event is then
// held back.
void propPHYS::OnContact(const physCOLLISION_EVENT& contact)
{
    entENTITY* owner = GetEntity();
    const physRB_HKX_DESC* rb = GetRbDesc();
    if (!owner || !rb)
        return;
    const objINSTANCE* instance = owner->GetInstance();
    // The sides: the body of the owner's instance and the other one; a
    // body without an owner instance is static geometry, no body.
    const physBODY_LINK* own = nullptr;
    const physBODY_LINK* other = contact.other;
    // The owner's body can be on either side of the contact. If it is on neither, own stays null
    // and the steps below run without an own body.
    if (instance && contact.link && contact.link->GetOwner() == instance) {
        own = contact.link;
    } else if (instance && contact.other && contact.other->GetOwner() == instance) {
        own = contact.other;
        other = contact.link;
    }
    if (other && !other->GetOwner())
        other = nullptr;
    const physBODY_SET* ownSet = physSetOfLink(own);
    const physBODY_SET* otherSet = physSetOfLink(other);
    // This flag on the other body's set ends the handling here, before the host is shared or an
    // event is fired.
    if (own && otherSet && otherSet->GetParams().Has(physRB_NO_CDT_EVENT_FOR_COLLIDERS))
        return;
    ShareFloatingHost(owner, own, other);

    physBODY_SET* set = GetBodySet();
    int32_t nmb = 0;
    // nmb stays 0 when no own body is found, and the event then carries that 0.
    physBODY* ownBody = own ? physBodyOfLink(own, ownSet, &nmb) : nullptr;
    const bool thrown = set && set->IsThrown();
    const float speed = contact.normalSpeed < 0.0f ? -contact.normalSpeed : contact.normalSpeed;
    // With a threshold of 10, a normal speed of -3 becomes 3 x 3.6 = 10.8 and fires. A thrown set
    // fires at any speed, and the flag is then cleared so that one throw forces one event.
    if (speed * kKmhPerMps > rb->impactSoundSpeed || thrown) {
        dsDATA arguments[2] = {dsMakeIntData(nmb), dsDATA::FromBool(thrown)};
        physFirePropertyEvent(this, physEVENT_CDT_HAPPENED, arguments, 2);
        if (set)
            set->SetThrown(false);
    }
    if (AreHitEventsOff())
        return;

    // A recent throw of either side counts here, unlike thrown above, which looks at this
    // property's own set.
    const bool hitThrown = RecentlyThrown(ownSet) || RecentlyThrown(otherSet);
    if (KeepsLastCdtNormal()) {
        m3dV normal = contact.normal;
        if (ownBody) {
            m3dMATR placed;
            ownBody->GetTransform(placed);
            // The direction runs from the contact point to the body, whichever way the reported
            // normal faces: a body at (0, 2, 0) touched at (0, 1, 0) gives (0, 1, 0). The reported
            // normal stays when this vector is too short.
            m3dV away = m3dV{placed.m[3][0], placed.m[3][1], placed.m[3][2]} - contact.point;
            if (away.Length() > kLeastNormalLength && away.Normalize())
                normal = away;
        }
        SetLastCdtNormal(normal);
    }
    const bool allowed = hitThrown || !rb->params.Has(physRB_HIT_WITH_THROWN_ONLY);
    // The larger of the two speeds is taken, not the speed between the bodies: two bodies moving
    // side by side at 5 m/s still give 18 km/h.
    const float fastest = contact.velocity.Length() > contact.otherVelocity.Length() ? contact.velocity.Length()
                                                                                     : contact.otherVelocity.Length();
    const float hitVelocity = fastest * kKmhPerMps;
    if (!allowed || !(hitVelocity > rb->hitMinVelocity))
        return;
    const int32_t otherClass = physWeightClassOf(other);
    if (!physWeightAtLeast(otherClass, rb->hitMinObjType))
        return;
    const objINSTANCE* otherInstance = other ? other->GetOwner() : nullptr;
    // The own body's name is kept from the last hit while it is the same.
    const char* name = physBodyName(own);
    if (std::strcmp(m_hitName.CStr(), name) != 0)
        m_hitName = dsSTRING(name);
    const dsSTRING* texts = physHitEventTexts();
    // A rank outside the name table selects the empty text, which keeps the index within the
    // array.
    const bool named = otherClass >= 0 && otherClass <= physWEIGHT_NONE;
    dsDATA arguments[5] = {
        dsDATA::FromString(m_hitName),
        dsDATA::FromBool(hitThrown),
        dsDATA::FromFloat(hitVelocity),
        dsDATA::FromString(texts[named ? otherClass : physHIT_TEXT_EMPTY]),
        dsDATA::FromString(otherInstance ? otherInstance->GetName() : texts[physHIT_TEXT_STATIC]),
    };
    physFirePropertyEvent(this, physEVENT_HIT_HAPPENED, arguments, 5);
}
