// The physics property's script methods: bound by signature text on the
// class of "phys", each finds the property from the script object and, for
// most, queues an operation that acts on the property's body set when it
// is applied (physCMD::SubmitNoTarget). An operation holds the property
// weakly: one whose property, instance or body set is gone does nothing.
#include <cstring>

#include "engine/actor/ent_entity.h"
#include "engine/actor/gs_obj_path.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_script_args.h"
#include "engine/actor/ia_script_natives.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_handle.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_cmd.h"
#include "engine/phys/phys_cmd_body_set.h"
#include "engine/physactor/phys_prop.h"
#include "engine/physactor/phys_rb_link.h"
#include "engine/physkit/phys_destructible.h"

namespace {

// The least angular damping SetDamping gives.
constexpr float kLeastAngularDamping = 0.05f;
// The cone half-angles of ApplyVelocityRnd and ApplyVelocityRnd_2.
constexpr float kRandomCone = 90.0f;
// A half-angle of 180 takes in the whole sphere, so the base axis no longer limits the direction;
// with 90 the direction stays in the half-space around that axis.
constexpr float kRandomConeWide = 180.0f;
// Weight classes BodySetWeigh gives.
constexpr int32_t kSuperlight = 1;
constexpr int32_t kLight = 2;
// A mass value below this refuses an impulse.
constexpr float kLeastMass = 1e-6f;

// Rows 0 to 2 are read as the axes and row 3 as the position. The row is not checked, so callers
// pass 0 to 3.
m3dV RowOf(const m3dMATR& m, int row) { return m3dV{m.m[row][0], m.m[row][1], m.m[row][2]}; }

const m3dV kUp{0.0f, 1.0f, 0.0f};

// --- operations ------------------------------------------------------------------------------

// An operation on the property's body set; the work is a callable run with
// the property and the set.
template <class WORK>
class PROP_CMD final : public physCMD {
public:
    // The callable is held by value until the operation is applied, long after the script call has
    // returned. It must therefore capture copies and never references to the method's locals or to
    // the argument array.
    PROP_CMD(propPHYS* property, WORK work) : m_property(property), m_work(work) {}
    void Apply() override
    {
        // Both the property and its body set are looked up here and not at queue time, so the work
        // runs on whatever set the property has when the operation is applied.
        propPHYS* property = m_property.Get();
        if (physBODY_SET* set = property ? property->GetBodySet() : nullptr)
            m_work(*property, *set);
    }

private:
    dsWEAK_REF<propPHYS> m_property;
    WORK m_work;
};

// Most methods below go through here: they read their arguments first, capture them, and leave the
// search for bodies to the callable. Checks made before this call see the state at the script
// call, checks inside the callable the state at apply time.
template <class WORK>
void Queue(propPHYS* property, WORK work)
{
    if (property)
        physCMD::SubmitNoTarget(new PROP_CMD<WORK>(property, work));
}

// The name of a body: its first node's.
const char* BodyName(const physBODY& body)
{
    // A body without a node answers with the empty text, so callers can compare the result without
    // a null test.
    const m3dOBJECT* node = body.GetLink().GetNode(0);
    return node ? node->GetName() : "";
}

// The first body whose name is the text.
physBODY* BodyNamed(const physBODY_SET& set, const dsSTRING& name)
{
    // The comparison is exact and case-sensitive, and with duplicate names the lowest index wins.
    // This looks at a body's first node only, while BodyByNode asks the set which body answers to
    // a node; the two can give different results for one name.
    for (int32_t i = 0; i < set.Count(); ++i)
        if (std::strcmp(BodyName(*set.At(i)), name.CStr()) == 0)
            return set.At(i);
    return nullptr;
}

// The body answering to the node of that name in the set's instance.
physBODY* BodyByNode(const physBODY_SET& set, const dsSTRING& name)
{
    return name.IsEmpty() ? nullptr : set.FindBodyByName(name.CStr());
}

// The world matrix of an object path ("instance/node"); false when it
// names nothing.
bool PathMatrix(const dsSTRING& path, m3dMATR& out)
{
    if (path.IsEmpty())
        return false;
    gsOBJ_PATH reference;
    // The matrix is asked for only once the path has been parsed and names something. Callers use
    // the output only after a true return.
    return reference.SetByPath(path.CStr()) && reference.GetKind() != gsOBJ_PATH::KIND_NONE && reference.GetMatrix(out);
}

// The forward axis (row 2) of an object path, normalised; up when the path
// names nothing.
m3dV PathForward(const dsSTRING& path)
{
    m3dMATR m;
    if (!PathMatrix(path, m))
        return kUp;
    m3dV forward = RowOf(m, 2);
    // The unit length makes the caller's factor the full magnitude: a scaled node does not change
    // a speed or an impulse.
    return forward.NormalizeOrUp();
}

m3dV RandomUnit()
{
    m3dV out;
    m3dGlobalRand().NextDir(out);
    return out;
}

// The instance guard: the owner entity has an instance.
bool HasInstance(const propPHYS& property)
{
    // Tested when the script calls, before anything is queued; PROP_CMD does not repeat this test
    // later.
    const entENTITY* entity = property.GetEntity();
    return entity && entity->GetInstance();
}

// Sets or clears runtime bits of the set, then refreshes every body.
void ChangeFlags(physBODY_SET& set, uint32_t on, uint32_t off)
{
    // The bits to clear are taken off last, so a bit given in both masks ends up cleared. Bits in
    // neither mask keep their value.
    set.SetRuntimeFlags((set.GetRuntimeFlags() | on) & ~off);
    set.RefreshFilters();
}

// --- the methods -----------------------------------------------------------------------------

using ARGS = dsDATA*;

dsSTRING Str(int count, ARGS a, int i) { return iaArgString(count, a, i); }
float Flt(int count, ARGS a, int i, float def = 0.0f) { return iaArgFloat(count, a, i, def); }

void CollideDamageCapsule(propPHYS* p, int count, ARGS a, dsDATA*)
{
    const bool on = iaArgBool(count, a, 0, false);
    Queue(p, [on](propPHYS&, physBODY_SET& set) {
        // Exactly one of the two masks holds the bit and the other is 0, so a single call either
        // sets or clears it.
        const uint32_t forced = physSET_ACTOR_WINDOW_FORCED;
        ChangeFlags(set, on ? forced : 0u, on ? 0u : forced);
    });
}

void FreezeAll(propPHYS* p, bool frozen)
{
    Queue(p, [frozen](propPHYS&, physBODY_SET& set) {
        for (int32_t i = 0; i < set.Count(); ++i)
            set.At(i)->SetFrozenLater(frozen);
    });
}

// Despite the singular name this freezes every body of the set; FreezeOneBody takes a name.
// Freezing needs an instance, while both unfreezing methods work without one.
void FreezeBody(propPHYS* p, int, ARGS, dsDATA*)
{
    if (HasInstance(*p))
        FreezeAll(p, true);
}

void UnFreezeBody(propPHYS* p, int, ARGS, dsDATA*) { FreezeAll(p, false); }

void Activate(propPHYS* p, int, ARGS, dsDATA*)
{
    Queue(p, [](propPHYS& property, physBODY_SET&) {
        // The link is fetched when the operation is applied, and a property without one is left
        // alone.
        if (physRB_HKX_LINK* link = property.GetLink())
            link->Activate();
    });
}

void ApplyImpulseGlobalDir(propPHYS* p, int count, ARGS a, dsDATA*)
{
    const dsSTRING pos = Str(count, a, 0);
    const dsSTRING dir = Str(count, a, 1);
    const float size = Flt(count, a, 2);
    Queue(p, [pos, dir, size](propPHYS&, physBODY_SET& set) {
        physBODY* main = set.At(0);
        // The value called mass is the inverse mass. Dividing by it scales the impulse by the
        // body's mass, so the size argument is in effect a change of velocity: with an inverse
        // mass of 0.5 and a size of 3 the impulse is 6, which changes the velocity by 3.
        const float mass = main ? main->GetInverseMass() : 0.0f;
        // An immovable body has an inverse mass of 0, and this test also keeps the division below
        // from blowing up. Bodies with a mass above about a million units are refused too.
        if (!main || mass < kLeastMass)
            return;
        m3dMATR placed;
        main->GetTransform(placed);
        // Without a usable position path the impulse acts at the body's own origin. A point away
        // from the centre of mass also makes the body turn.
        m3dV point = RowOf(placed, 3);
        m3dMATR at;
        if (PathMatrix(pos, at))
            point = RowOf(at, 3);
        main->ApplyPointImpulse(PathForward(dir) * (size / mass), point);
    });
}

void ApplyVelocity(propPHYS* p, int count, ARGS a, dsDATA*)
{
    const dsSTRING name = Str(count, a, 0);
    const dsSTRING dir = Str(count, a, 1);
    const float size = Flt(count, a, 2);
    const float angular = Flt(count, a, 3);
    Queue(p, [name, dir, size, angular](propPHYS&, physBODY_SET& set) {
        if (physBODY* body = BodyByNode(set, name)) {
            // Both velocities are replaced, not added to. The spin axis is random and only its
            // rate comes from the script, so leaving out the last argument, which defaults to 0,
            // stops any spin the body had.
            body->SetLinearVelocity(PathForward(dir) * size);
            body->SetAngularVelocity(RandomUnit() * angular);
        }
    });
}

// "x" 1, "y" 2, "z" 3, any other text 0 (world up).
int32_t AxisOfText(const dsSTRING& text)
{
    const char* t = text.CStr();
    // The match is exact: "X" or "-x" counts as other text and gives 0.
    return std::strcmp(t, "x") == 0 ? 1 : std::strcmp(t, "y") == 0 ? 2 : std::strcmp(t, "z") == 0 ? 3 : 0;
}

void VelocityRandom(propPHYS* p, int count, ARGS a, float cone)
{
    const dsSTRING name = Str(count, a, 0);
    const float size = Flt(count, a, 1);
    const float angular = Flt(count, a, 2);
    const int32_t axis = AxisOfText(Str(count, a, 3));
    // The axis is already a number here, but the instance's matrix is read when the operation is
    // applied, so the cone follows the orientation the instance has at that time.
    Queue(p, [name, size, angular, axis, cone](propPHYS&, physBODY_SET& set) {
        physBODY* body = BodyByNode(set, name);
        if (!body)
            return;
        m3dV base = kUp;
        if (axis > 0 && set.GetInstance()) {
            m3dMATR placed;
            set.GetInstance()->GetMatrix(placed);
            // Axis numbers start at 1 and rows at 0: "z" gives 3 and so row 2, the forward axis.
            // With axis 0, or without an instance, the base stays world up.
            base = RowOf(placed, axis - 1);
        }
        m3dV direction;
        m3dGlobalRand().NextDirInCone(base, cone, direction);
        body->SetLinearVelocity(direction * size);
        body->SetAngularVelocity(RandomUnit() * angular);
    });
}

void ApplyVelocityRnd(propPHYS* p, int count, ARGS a, dsDATA*) { VelocityRandom(p, count, a, kRandomCone); }
void ApplyVelocityRnd2(propPHYS* p, int count, ARGS a, dsDATA*) { VelocityRandom(p, count, a, kRandomConeWide); }

void ApplyAngularVelocity(propPHYS* p, int count, ARGS a, dsDATA*)
{
    const dsSTRING name = Str(count, a, 0);
    const dsSTRING axis = Str(count, a, 1);
    const float value = Flt(count, a, 2);
    Queue(p, [name, axis, value](propPHYS&, physBODY_SET& set) {
        // The spin axis is the forward axis of the object path, so a path that names nothing spins
        // the body about world up. The linear velocity is left as it is.
        if (physBODY* body = BodyByNode(set, name))
            body->SetAngularVelocity(PathForward(axis) * value);
    });
}

void ApplyAngularVelocityLocal(propPHYS* p, int count, ARGS a, dsDATA*)
{
    const dsSTRING axis = Str(count, a, 0);
    const float value = Flt(count, a, 1);
    // No body name is taken, and the axis text is handed on unread, so its meaning is decided by
    // physCmdFirstAngLocal and not by PathForward.
    Queue(p, [axis, value](propPHYS&, physBODY_SET& set) { physCmdFirstAngLocal(&set, axis.CStr(), value); });
}

void EnableAnim(propPHYS* p, int, ARGS, dsDATA*)
{
    if (HasInstance(*p))
        Queue(p, [](propPHYS&, physBODY_SET& set) { set.MakeAnimated(); });
}

void EnablePhys(propPHYS* p, int, ARGS, dsDATA*)
{
    if (HasInstance(*p))
        Queue(p, [](propPHYS&, physBODY_SET& set) {
            // A following set is not made physical. The flag is tested inside the callable, so an
            // operation applied earlier in the queue can still change the outcome.
            if (!(set.GetRuntimeFlags() & physSET_FOLLOWING))
                set.MakePhysical();
        });
}

void BodySetWeigh(propPHYS* p, int count, ARGS a, dsDATA*)
{
    const dsSTRING name = Str(count, a, 0);
    const dsSTRING weight = Str(count, a, 1);
    // Any text but these two gives -1, and the method then returns without queueing anything;
    // there is no text for going back to a normal weight.
    const int32_t cls = weight == "light" ? kLight : weight == "superlight" ? kSuperlight : -1;
    if (cls < 0)
        return;
    Queue(p, [name, cls](propPHYS&, physBODY_SET& set) {
        if (physBODY* body = BodyByNode(set, name)) {
            // The class is written before the filter update, so that the update sees the new
            // value.
            body->GetLink().weightClass = cls;
            body->UpdateCollisionFilter();
        }
    });
}

// A named body's work, under the instance guard when asked.
template <class WORK>
void OnNamedBody(propPHYS* p, const dsSTRING& name, bool guard, WORK work)
{
    if (guard && !HasInstance(*p))
        return;
    // The body is searched for when the operation is applied, so a name with no body by then does
    // nothing, even if the body existed at the call.
    Queue(p, [name, work](propPHYS&, physBODY_SET& set) {
        if (physBODY* body = BodyByNode(set, name))
            work(set, *body);
    });
}

// A synchronised owner sends the switch (prop_phys_mp.cpp) and does
// nothing else here; another queues it.
void BodyToAnim(propPHYS* p, int count, ARGS a, dsDATA*)
{
    // The order matters: without an instance nothing is sent. A true return means the message has
    // gone out and the switch is left to SWITCH_HANDLER on the receiving machines; queueing it
    // here as well could apply it twice. A false return, as without a session or relay, falls
    // through to the local queue.
    if (!HasInstance(*p) || propPhysSendBodySwitch(*p, true, Str(count, a, 0)))
        return;
    Queue(p, [name = Str(count, a, 0)](propPHYS&, physBODY_SET& set) { physCmdPartToAnim(&set, name.CStr()); });
}

void BodyToPhys(propPHYS* p, int count, ARGS a, dsDATA*)
{
    // The same split as in BodyToAnim, with the message for the opposite direction.
    if (!HasInstance(*p) || propPhysSendBodySwitch(*p, false, Str(count, a, 0)))
        return;
    Queue(p, [name = Str(count, a, 0)](propPHYS&, physBODY_SET& set) { physCmdPartToPhys(&set, name.CStr()); });
}

void RemoveBody(propPHYS* p, int count, ARGS a, dsDATA*)
{
    // Release comes last because the body may be gone afterwards; nothing may use the reference
    // after it.
    OnNamedBody(p, Str(count, a, 0), false, [](physBODY_SET&, physBODY& body) { body.Release(); });
}

void DisableConstraints(propPHYS* p, int count, ARGS a, dsDATA*)
{
    // The name picks a body, and all its constraints are switched off together. The two methods
    // below pick by the constraint's own name instead.
    OnNamedBody(p, Str(count, a, 0), false, [](physBODY_SET&, physBODY& body) { body.SetConstraintsActive(false); });
}

// The set's named-constraint switch, queued for the set (physCmdConstraintOn
// and physCmdConstraintOff): acts on a breakable set's asset constraints
// only.
void EnableConstraintByName(propPHYS* p, int count, ARGS a, dsDATA*)
{
    // The body set is looked up during the script call, unlike in the methods that go through
    // Queue and look it up when applied.
    physCmdConstraintOn(p->GetBodySet(), Str(count, a, 0).CStr());
}

void DisableConstraintByName(propPHYS* p, int count, ARGS a, dsDATA*)
{
    physCmdConstraintOff(p->GetBodySet(), Str(count, a, 0).CStr());
}

// The first constraint of that name of a breakable set, when a limited
// hinge, gets the friction; nothing on another set.
void SetHingeFriction(propPHYS* p, int count, ARGS a, dsDATA*)
{
    Queue(p, [name = Str(count, a, 0), value = Flt(count, a, 1)](propPHYS&, physBODY_SET& set) {
        if (auto* breakable = dynamic_cast<physDESTRUCTIBLE*>(&set))
            breakable->SetHingeFriction(name.CStr(), value);
    });
}

void DisableSwing(propPHYS* p, int, ARGS, dsDATA*)
{
    // Only the runtime flag changes, with no filter refresh as in ChangeFlags. No method in the
    // table clears this bit again.
    Queue(p,
          [](propPHYS&, physBODY_SET& set) { set.SetRuntimeFlags(set.GetRuntimeFlags() | physSET_SWING_SUPPRESSED); });
}

void StartWind(propPHYS* p, int count, ARGS a, dsDATA*)
{
    // The flag is a negative one: a body without it takes part in wind, so starting clears the bit
    // and StopWind sets it.
    OnNamedBody(p, Str(count, a, 0), false,
                [](physBODY_SET&, physBODY& body) { body.ClearFlagBits(physBODY_NO_WIND); });
}

void StopWind(propPHYS* p, int count, ARGS a, dsDATA*)
{
    OnNamedBody(p, Str(count, a, 0), false, [](physBODY_SET&, physBODY& body) { body.SetFlagBits(physBODY_NO_WIND); });
}

void FreezeOneBody(propPHYS* p, int count, ARGS a, dsDATA*)
{
    OnNamedBody(p, Str(count, a, 0), true, [](physBODY_SET&, physBODY& body) { body.SetFrozenLater(true); });
}

void UnFreezeOneBody(propPHYS* p, int count, ARGS a, dsDATA*)
{
    OnNamedBody(p, Str(count, a, 0), false, [](physBODY_SET&, physBODY& body) { body.SetFrozenLater(false); });
}

void ForgetNoSelfColl(propPHYS* p, int, ARGS, dsDATA*)
{
    Queue(p, [](propPHYS&, physBODY_SET& set) {
        // The test skips the refresh of every body when the bit is already set, so repeated script
        // calls stay cheap. The two methods that follow do the same.
        if (!(set.GetRuntimeFlags() & physSET_SELF_COLLISIONS))
            ChangeFlags(set, physSET_SELF_COLLISIONS, 0);
    });
}

void DisableCollisionsStat(propPHYS* p, int, ARGS, dsDATA*)
{
    Queue(p, [](propPHYS&, physBODY_SET& set) {
        if (!(set.GetRuntimeFlags() & physSET_CLOSED_TO_UNOWNED))
            ChangeFlags(set, physSET_CLOSED_TO_UNOWNED, 0);
    });
}

void EnableCollisionsStat(propPHYS* p, int, ARGS, dsDATA*)
{
    Queue(p, [](propPHYS&, physBODY_SET& set) {
        if (set.GetRuntimeFlags() & physSET_CLOSED_TO_UNOWNED)
            ChangeFlags(set, 0, physSET_CLOSED_TO_UNOWNED);
    });
}

void DisableCollisions(propPHYS* p, int, ARGS, dsDATA*)
{
    Queue(p, [](propPHYS&, physBODY_SET& set) {
        // Collisions are switched off by an empty list of allowed actors and not by the
        // no-collision bit, so that EnableCollWithActor can then let single actors through. The
        // list is emptied before ChangeFlags, whose refresh must not see the old names.
        set.ClearListedNames();
        ChangeFlags(set, physSET_WHITELIST, physSET_NO_COLLISIONS);
    });
}

void EnableCollisions(propPHYS* p, int, ARGS, dsDATA*)
{
    Queue(p, [](propPHYS&, physBODY_SET& set) {
        // The one name list means allowed actors with the whitelist bit and excluded actors
        // without it. Clearing the bit but keeping the names would turn every allowed actor into
        // an excluded one.
        set.ClearListedNames();
        ChangeFlags(set, 0, physSET_NO_COLLISIONS | physSET_WHITELIST);
    });
}

// The collision exception update: enable lists the actor among the allowed
// ones while collisions are off (bit 0x20) and takes it off the excluded
// ones while they are on; disable the reverse.
void CollisionException(propPHYS* p, const dsSTRING& actor, bool enable)
{
    Queue(p, [actor, enable](propPHYS&, physBODY_SET& set) {
        // A set with all collisions off has no use for a list, so the first enabled actor turns it
        // into a whitelist. This must come before the next test, which reads the changed flags.
        if ((set.GetRuntimeFlags() & physSET_NO_COLLISIONS) && enable)
            set.SetRuntimeFlags((set.GetRuntimeFlags() | physSET_WHITELIST) & ~physSET_NO_COLLISIONS);
        // With the whitelist bit, enable adds the name and disable removes it; without the bit it
        // is the other way round. For example, enabling an actor on a set with neither bit only
        // removes it from the excluded names.
        const bool insert = (set.GetRuntimeFlags() & physSET_WHITELIST) ? enable : !enable;
        if (insert)
            set.AddListedName(actor);
        else
            set.RemoveListedName(actor);
        // One refresh at the end covers both the flag change and the list change.
        set.RefreshFilters();
    });
}

void EnableCollWithActor(propPHYS* p, int count, ARGS a, dsDATA*) { CollisionException(p, Str(count, a, 0), true); }
void DisableCollWithActor(propPHYS* p, int count, ARGS a, dsDATA*) { CollisionException(p, Str(count, a, 0), false); }

void StartHidingTimer(propPHYS* p, int count, ARGS a, dsDATA*)
{
    const dsSTRING name = Str(count, a, 0);
    const float seconds = Flt(count, a, 1);
    const bool watched = iaArgBool(count, a, 2, false);
    Queue(p, [name, seconds, watched](propPHYS&, physBODY_SET& set) {
        physCmdPartHideTimer(&set, name.CStr(), seconds, watched);
    });
}

// A breakable body breaks at the centre of its bounds without an impulse
// (at the start of the next step), another body leaves the set as by
// RemoveBody; then BREAK_HAPPENED with nmb 0. Nothing without the body.
void BreakBody(propPHYS* p, int count, ARGS a, dsDATA*)
{
    Queue(p, [name = Str(count, a, 0)](propPHYS& property, physBODY_SET& set) {
        physBODY* body = BodyByNode(set, name);
        if (!body)
            return;
        auto* destructible = dynamic_cast<physDESTRUCTIBLE*>(&set);
        // A breakable set can also hold bodies that are not breakable; those take the release
        // branch, like the bodies of an ordinary set.
        if (destructible && destructible->FindBreakable(body)) {
            m3dOBOX bounds;
            body->GetWorldBounds(bounds);
            m3dV centre;
            bounds.GetCenter(centre);
            // The break is only requested here, so the event below is raised before the body has
            // come apart.
            destructible->RequestBreak(body, centre, m3dV{0.0f, 0.0f, 0.0f});
        } else {
            body->Release();
        }
        const int nmb = 0;
        physRaisePropertyEvent(&property, physEVENT_BREAK_HAPPENED, &nmb);
    });
}

// This one runs at once and is not queued, because the script waits for the answer.
void AdvanceHitCounter(propPHYS* p, int count, ARGS a, dsDATA* result)
{
    const dsSTRING name = Str(count, a, 0);
    const int32_t limit = iaArgInt(count, a, 1);
    physBODY_SET* set = p->GetBodySet();
    objINSTANCE* instance = set ? set->GetInstance() : nullptr;
    const m3dOBJECT* node = instance && !name.IsEmpty() ? instance->FindObject(name.CStr()) : nullptr;
    // The test is for equality: with a limit of 3, a count of 3 answers true while 2 and 4 answer
    // false. If the node is missing, the counter is not advanced and the answer is false.
    const bool reached = node && set->AdvanceHitCounter(node) == limit;
    result->AssignBool(reached);
}

void CancelNoAnyCollisionMode(propPHYS* p, int, ARGS, dsDATA*)
{
    // Only the no-collision bit goes; the whitelist bit and the listed names stay in force.
    // EnableCollisions clears all three.
    Queue(p, [](propPHYS&, physBODY_SET& set) { ChangeFlags(set, 0, physSET_NO_COLLISIONS); });
}

void AddBodyCameraCheck(propPHYS* p, int count, ARGS a, dsDATA*)
{
    const dsSTRING name = Str(count, a, 0);
    const float distance = Flt(count, a, 1);
    // The body is found by its first node's name, through BodyNamed, and not by the set's node
    // search that most methods use.
    Queue(p, [name, distance](propPHYS&, physBODY_SET& set) { set.SetCameraCheck(BodyNamed(set, name), distance); });
}

// The named body keeps near the node of the owner's instance named by the
// locator (the set's attachments); nothing unless both exist.
void FollowOneBodyAsDynamic(propPHYS* p, int count, ARGS a, dsDATA*)
{
    Queue(p, [name = Str(count, a, 0), locator = Str(count, a, 1)](propPHYS&, physBODY_SET& set) {
        objINSTANCE* instance = set.GetInstance();
        m3dOBJECT* node = instance && !locator.IsEmpty() ? instance->FindObject(locator.CStr()) : nullptr;
        // The body is looked up only once the node has been found, so a missing locator leaves the
        // set's attachments untouched.
        if (physBODY* body = node ? BodyByNode(set, name) : nullptr)
            set.Attach(body, node);
    });
}

// Every body kept near a node gets its gravity back; the list goes.
void RecoverAllBodiesFromFollow(propPHYS* p, int, ARGS, dsDATA*)
{
    Queue(p, [](propPHYS&, physBODY_SET& set) { set.DetachAll(); });
}

// Takes effect during the script call, with no queued operation and no need for a body set.
void TurnOffHitHapEvent(propPHYS* p, int, ARGS, dsDATA*) { p->TurnOffHitHapEvent(); }

void Scatter(propPHYS* p, int count, ARGS a, bool spherical)
{
    const dsSTRING name = Str(count, a, 0);
    const float speed = Flt(count, a, 1);
    const float spread = Flt(count, a, 2);
    const float spin = Flt(count, a, 3);
    Queue(p, [name, speed, spread, spin, spherical](propPHYS&, physBODY_SET& set) {
        // The arguments keep the script's order: linear speed, its spread, angular speed. The name
        // is passed on without a lookup, and the flag alone separates the spherical form from the
        // cylindrical one.
        set.Explode(spherical, speed, spread, spin, name.CStr());
    });
}

void ApplyScatterVelSpher(propPHYS* p, int count, ARGS a, dsDATA*) { Scatter(p, count, a, true); }
void ApplyScatterVelCyl(propPHYS* p, int count, ARGS a, dsDATA*) { Scatter(p, count, a, false); }

void GetLastCdtNormal(propPHYS* p, int count, ARGS a, dsDATA*)
{
    dsDATA* value = count > 0 && a ? &a[0] : nullptr;
    // The argument is an output: the script passes a reference to its own vector. The cast below
    // is valid only for exactly this type, so anything else returns early and leaves the script's
    // value unchanged.
    if (!value || value->GetType() != &dsGetM3dVRefType())
        return;
    auto* ref = static_cast<ds_data::REF_TYPE<m3dV>*>(const_cast<void*>(value->GetConstData()));
    // Both the reference object and the vector it points to must exist before the normal is
    // written through it.
    if (ref && ref->Get())
        p->GetLastCdtNormal(*ref->Get());
}

void SetDamping(propPHYS* p, int count, ARGS a, dsDATA*)
{
    const float damping = Flt(count, a, 0);
    physBODY_SET* set = p->GetBodySet();
    // Runs over all bodies during the script call, not from the queue; without a set the loop does
    // not start.
    for (int32_t i = 0; set && i < set->Count(); ++i) {
        set->At(i)->SetLinearDamping(damping);
        // Only the angular value has a floor: a damping of 0.01 gives 0.01 linear and 0.05
        // angular, while 0.3 gives 0.3 for both.
        set->At(i)->SetAngularDamping(damping < kLeastAngularDamping ? kLeastAngularDamping : damping);
    }
}

void SetBodyLinDamping(propPHYS* p, int count, ARGS a, dsDATA*)
{
    const dsSTRING name = Str(count, a, 0);
    const float damping = Flt(count, a, 1);
    Queue(p, [name, damping](propPHYS&, physBODY_SET& set) {
        if (physBODY* body = BodyNamed(set, name))
            body->SetLinearDamping(damping);
    });
}

void SetBodyAngDamping(propPHYS* p, int count, ARGS a, dsDATA*)
{
    const dsSTRING name = Str(count, a, 0);
    const float damping = Flt(count, a, 1);
    Queue(p, [name, damping](propPHYS&, physBODY_SET& set) {
        // The value is used as given, without the floor that SetDamping applies, so a single body
        // can go below 0.05.
        if (physBODY* body = BodyNamed(set, name))
            body->SetAngularDamping(damping);
    });
}

using METHOD = void (*)(propPHYS* property, int count, dsDATA* arguments, dsDATA* result);

// A row's position in kNatives is the index that Dispatch receives, so the signature and the
// function must stay together in one row.
struct NATIVE {
    const char* signature;
    // Dispatch calls this only with a property it has found, which is why the methods use the
    // pointer without a null test.
    METHOD method;
};

// clang-format off
const NATIVE kNatives[] = {
    {"CollideDamageCapsule(is : bool)", &CollideDamageCapsule},
    {"FreezeBody", &FreezeBody},
    {"UnFreezeBody", &UnFreezeBody},
    {"Activate", &Activate},
    {"ApplyImpulseGlobalDir(namePos : string, nameDir : string, abs : float)", &ApplyImpulseGlobalDir},
    {"ApplyVelocity(name : string, nameDir : string, abs : float, angular : float = 0)", &ApplyVelocity},
    {"ApplyVelocityRnd(name : string, abs : float, angular : float = 0, dir : string = \"\")", &ApplyVelocityRnd},
    {"ApplyVelocityRnd_2(name : string, abs : float, angular : float = 0, dir : string = \"\")", &ApplyVelocityRnd2},
    {"ApplyAngularVelocity(name : string, nameAxis : string, value : float)", &ApplyAngularVelocity},
    {"ApplyAngularVelocityLocal(nameAxis : string, value : float)", &ApplyAngularVelocityLocal},
    {"EnableAnim", &EnableAnim},
    {"EnablePhys", &EnablePhys},
    {"BodySetWeigh(name : string, weight : string)", &BodySetWeigh},
    {"BodyToAnim(name : string)", &BodyToAnim},
    {"BodyToPhys(name : string)", &BodyToPhys},
    {"RemoveBody(name : string)", &RemoveBody},
    {"DisableConstraints(name : string)", &DisableConstraints},
    {"SetHingeFriction(nameBody : string, val : float)", &SetHingeFriction},
    {"EnableConstraintByName(constraintName : string)", &EnableConstraintByName},
    {"DisableConstraintByName(constraintName : string)", &DisableConstraintByName},
    {"DisableSwing", &DisableSwing},
    {"StartWind(name : string)", &StartWind},
    {"StopWind(name : string)", &StopWind},
    {"FreezeOneBody(name : string)", &FreezeOneBody},
    {"UnFreezeOneBody(name : string)", &UnFreezeOneBody},
    {"ForgetNoSelfColl", &ForgetNoSelfColl},
    {"DisableCollisionsStat", &DisableCollisionsStat},
    {"EnableCollisionsStat", &EnableCollisionsStat},
    {"DisableCollisions", &DisableCollisions},
    {"EnableCollisions", &EnableCollisions},
    {"EnableCollWithActor(nameActor : string)", &EnableCollWithActor},
    {"DisableCollWithActor(nameActor : string)", &DisableCollWithActor},
    {"StartHidingTimer(name : string, hideTime : float, hideWhenWatched : bool = false)", &StartHidingTimer},
    {"BreakBody(name : string)", &BreakBody},
    {"AdvanceHitCounter(name : string, limit : int) : bool", &AdvanceHitCounter},
    {"CancelNoAnyCollisionMode", &CancelNoAnyCollisionMode},
    {"FollowOneBodyAsDynamic(nameBody : string, nameLocator : string)", &FollowOneBodyAsDynamic},
    {"AddBodyCameraCheck(nameBody : string, dist : float)", &AddBodyCameraCheck},
    {"RecoverAllBodiesFromFollow", &RecoverAllBodiesFromFollow},
    {"TurnOffHitHapEvent", &TurnOffHitHapEvent},
    {"ApplyScatterVelSpher(name      : string, velLin : float, linDisp : float, velAng : float)", &ApplyScatterVelSpher},
    {"ApplyScatterVelCyl(nameAxeOZ : string, velLin : float, linDisp : float, velAng : float)", &ApplyScatterVelCyl},
    {"GetLastCdtNormal(normal : m3dV)", &GetLastCdtNormal},
    {"SetDamping(damping : float)", &SetDamping},
    {"SetBodyLinDamping(nameBody : string, damp : float)", &SetBodyLinDamping},
    {"SetBodyAngDamping(nameBody : string, damp : float)", &SetBodyAngDamping},
};
// clang-format on

// The property of the script object's native owner: an actor's (actor
// form) or a property tree's (property form), by the class-mask search.
propPHYS* PropertyOf(void* owner, bool actorForm)
{
    if (!owner)
        return nullptr;
    // The owner arrives untyped, so the form flag alone decides the cast. It must match what the
    // script object really holds, since a wrong flag would read one type as the other.
    propBASE* root = actorForm ? static_cast<iaIACTOR*>(owner)->GetContainer() : static_cast<propBASE*>(owner);
    // The result is null when the found property is not a propPHYS, and Dispatch then skips the
    // call.
    return dynamic_cast<propPHYS*>(propFindPhys(root));
}

void Dispatch(bool actorForm, int32_t index, void* owner, int count, dsDATA* arguments, dsDATA* result)
{
    // Without a property the method is not called and the result is not assigned. The index is
    // used unchecked and must be a row of kNatives.
    if (propPHYS* property = PropertyOf(owner, actorForm))
        kNatives[index].method(property, count, arguments, result);
}

using PHYS_NATIVES = iaSCRIPT_NATIVES<kNatives, &Dispatch>;

}   // namespace

int32_t physScriptMethodCount() { return PHYS_NATIVES::kCount; }

// Indices follow the order of kNatives, from 0 up to one less than physScriptMethodCount.
const char* physScriptMethodSignature(int32_t index) { return PHYS_NATIVES::Signature(index); }

dsSTRING physScriptMemberName(const char* signature) { return iaScriptMemberName(signature); }

bool physBindScriptMethods(const sslCLASS_REF& cls, bool actorForm)
{
    // The same table serves both forms; the flag passed here must fit the owner type of the class
    // being bound, because PropertyOf relies on it for its cast.
    return PHYS_NATIVES::Bind(cls, actorForm, "phys");
}
