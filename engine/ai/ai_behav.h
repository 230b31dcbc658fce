// The behaviour object: one unit of AI activity of one AI unit (walk a path,
// hold cover, shoot, idle, lie dead). Every behaviour class derives from
// bhvBASE; it lives on its unit's behaviour stack (ai_bhv_stack.h), which
// creates it by kind or from a named descriptor (ai_behav_desc.h), starts
// it, forwards the unit's notices to it, ends it and disposes of it.
//
// Its end result follows from the flag word: success (FINISHED), failure
// (FINISHED and FAILED) or terminate (CANCELLED, or never finished). The
// end goes to the unit's task system first, whose answer decides whether
// the unit's script hears "OnBhvEnd" and then "OnBhvEndSuccess",
// "OnBhvEndFailed" or "OnBhvEndTerminate"; a background behaviour, one
// named "no script" and the ends of a unit out of action reach no script.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "engine/actor/dsc_desc.h"
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ds/ds_own_member.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/os_block_pool.h"

class aiUNIT;
class bhvSTACK;
class iaOBJECT;
class navPATH;
class psSECTION;
struct aiDEATH_RECORD;
class dsDATA;

// Behaviour kinds. A kind whose class is built takes a "_KIND" suffix: the
// class has the plain name (bhvHO).
enum bhvKIND : int32_t {
    bhvERR_SIMPLE = 0,
    bhvDEAD = 1,
    bhvROAM_KIND = 3,
    bhvPATH_KIND = 4,
    bhvMAJOR_PATH_KIND = 5,
    bhvHO_PATH_KIND = 6,
    bhvHO_SPEC_MOVE_KIND = 7,
    bhvAV_GRENADE_KIND = 8,
    bhvAV_BONFIRE_KIND = 9,
    bhvAV_TIMEDBOMB = 10,
    bhvCHASE_KIND = 11,
    bhvSNS_KIND = 12,
    bhvDNS_KIND = 13,
    bhvHO_KIND = 14,
    bhvMAJOR_HO_KIND = 15,
    bhvSTAY_KIND = 16,
    bhvSNIPE_KIND = 17,
    bhvSHOOT_KIND = 18,
    bhvMELEE_KIND = 19,
    bhvFLANK_KIND = 20,
    bhvTURRET_KIND = 21,
    bhvIDLE_KIND = 22,
    bhvIDLE_SMART_KIND = 23,
    bhvHLB_KIND = 24,
    bhvSMART_KIND = 25,
    bhvMAJOR_SMART = 26,
    bhvDRO_MAJOR_PATH = 32,
    bhvZERO_PATH = 33,
    bhvZERO_SHOOT = 34,
    bhvZERO_HO = 35,
    bhvTEACH_HO = 36,
};

// The kind's text ("SNS", "MAJOR_SMART", ...); "UNKNOWN" for a kind not in
// the table.
const char* bhvKindName(int32_t kind);

// The behaviour flag word.
enum : uint32_t {
    bhvBACKGROUND = 0x01,   // not major: runs with the behaviour under it, reports no end events
    bhvRUNNING = 0x02,      // the stack has started it
    bhvFINISHED = 0x04,     // it has ended
    bhvFAILED = 0x08,       // its result is failure
    bhvREPORTED = 0x10,     // Complete has run
    bhvCANCELLED = 0x20,    // the stack removed it
    bhvENDED = 0x40,        // the stack's end processing has run
};

// The hooks the stack calls as a behaviour goes through it, one bit each
// (bhvBASE::hooks): the bit is clear when the behaviour's class keeps the
// base's own version, and the stack then skips the call (an empty one) or
// does the base's work itself. bhvMake sets the bits by the class; a
// behaviour made otherwise has them all, so every hook is called.
enum : uint32_t {
    bhvHOOK_ON_START = 0x1,
    bhvHOOK_ON_TOP = 0x2,
    bhvHOOK_ON_LEAVE_TOP = 0x4,
    bhvHOOK_ON_INTERRUPTED = 0x8,
    bhvHOOK_ACTIVATE = 0x10,
    bhvHOOK_DEACTIVATE = 0x20,
    bhvHOOK_UPDATE_LATE = 0x40,
    bhvHOOK_UPDATE_B = 0x80,
    bhvHOOK_UPDATE_C = 0x100,
    bhvHOOK_UPDATE_BACKGROUND = 0x200,
    bhvHOOK_TICK = 0x400,
    bhvHOOK_FINISH = 0x800,
    bhvHOOK_ON_ENDED = 0x1000,   // OnEnded or Complete
    bhvHOOK_DESC_TYPE = 0x2000,
    bhvHOOKS_ALL = 0x3fff,
    // Outside bhvHOOKS_ALL: a behaviour made otherwise takes the base's
    // frame (Update and UpdateLate as its class has them).
    bhvHOOK_STEADY_FRAME = 0x4000,   // UpdateSteadyFrame with Update and UpdateLate
};

// End results.
enum bhvRESULT : int32_t {
    bhvRESULT_SUCCESS = 0,
    bhvRESULT_FAILURE = 1,
    bhvRESULT_TERMINATE = 2,
};

// No behaviour id.
inline constexpr int32_t bhvNO_ID = 0x1000000;
// The longest behaviour name, without the terminator.
inline constexpr int32_t bhvNAME_MAX = 63;
// The name of a behaviour that reports nothing to scripts.
inline constexpr const char* bhvNO_SCRIPT = "no script";

// What a behaviour is created or set with. Each behaviour class has its own
// parameter class deriving from it.
class bhvPARAMS {
public:
    bhvPARAMS() = default;
    bhvPARAMS(const bhvPARAMS&) = default;
    bhvPARAMS& operator=(const bhvPARAMS&) = default;
    virtual ~bhvPARAMS() = default;
    // Reads the class's values from a descriptor section. Nothing here.
    virtual void ReadFromDesc(const psSECTION& section, aiUNIT* unit)
    {
        (void)section;
        (void)unit;
    }
    virtual void AddLinkedId(int32_t id) { linkedIds.Push(id); }

    int32_t kind = -1;
    int32_t background = 0;   // nonzero: the behaviour is BACKGROUND
    dsVECTOR<int32_t> linkedIds;
    bool link = false;               // hand the new behaviour's id to the task system
    int32_t linkTarget = bhvNO_ID;   // the id it links to; none: collected
};

// The dead behaviour's parameters: the death that ends the unit.
class bhvDEAD_PARAMS : public bhvPARAMS {
public:
    bhvDEAD_PARAMS() { kind = bhvDEAD; }
    // "timerMinBeforeFadeOut", "timerMaxBeforeFadeOut", "timerMinFadeOut",
    // "timerMaxFadeOut"; a missing key keeps its value.
    void ReadFromDesc(const psSECTION& section, aiUNIT* unit) override;
    const aiDEATH_RECORD* death = nullptr;   // copied by the behaviour
    float minBeforeFade = 5.0f;
    float maxBeforeFade = 10.0f;
    float minFade = 3.0f;
    float maxFade = 4.0f;
};

class bhvBASE : public aiRETIRED {
public:
    explicit bhvBASE(aiUNIT* owner) : m_owner(owner) {}
    // Releases the linked ids and the descriptor type reference.
    ~bhvBASE() override;
    bhvBASE(const bhvBASE&) = delete;
    bhvBASE& operator=(const bhvBASE&) = delete;

    // Behaviours of every class recycle their blocks (engine/os/os_block_pool.h).
    static void* operator new(size_t size) { return osBlockAlloc(size); }
    static void operator delete(void* block, size_t size) { osBlockFree(block, size); }

    // The class's parameters, reset to their constructor values on every
    // call.
    virtual bhvPARAMS& GetDefaultParams();
    // BACKGROUND from params.background, the linked ids, the task link.
    virtual void ApplyParams(const bhvPARAMS& params);
    // Calls Complete.
    virtual void OnEnded();
    // Reports the end once: the task system, then the unit's script.
    virtual void Complete();
    // Sets FINISHED; a failure set before stays a failure.
    virtual void Finish();
    // Tells the linked behaviours (unless finished already), sets FAILED,
    // then finishes.
    virtual void Fail();
    virtual void AddLinkedId(int32_t id) { m_linkedIds.Push(id); }
    // A linked behaviour of the id and kind failed.
    virtual void OnLinkedFailed(int32_t id, int32_t kind)
    {
        (void)id;
        (void)kind;
    }
    virtual void Update() {}
    virtual void UpdateLate() {}
    // The frame of the one entry of a steady stack (bhvSTACK::UpdateFrame):
    // Update while open; then, while the stack still holds it steady alone,
    // the stack's look target dropped and UpdateLate while open (with
    // bhvHOOK_UPDATE_LATE). False when Update changed the stack, which then
    // takes the rest of its frame as it comes. A class that declares it
    // beside its Update and UpdateLate (bhvHOOK_STEADY_FRAME) runs the two
    // in one call; the stack calls this version for any other.
    virtual bool UpdateSteadyFrame(bhvSTACK& stack)
    {
        if (IsOpen())
            Update();
        if (!stack.StillSteady())
            return false;
        stack.DropLookTarget();
        if (IsOpen() && (hooks & bhvHOOK_UPDATE_LATE))
            UpdateLate();
        return true;
    }
    virtual void UpdateB() {}
    virtual void UpdateC() {}
    // The stack's Update for the active set below the top.
    virtual void UpdateBackground() {}
    virtual void Tick(float dt) { (void)dt; }
    virtual void OnStart() {}
    virtual void OnTop() {}
    virtual void OnLeaveTop() {}
    // A major behaviour was pushed over this major one.
    virtual void OnInterrupted() {}
    // The hooks of the "NoticeWounded", "GoalBlocked" and "Stuck" ids.
    virtual void NoticeWounded(float amount);
    virtual void NoticeGoalBlocked(float amount);
    virtual void NoticeStuck();
    virtual bool TopQuery(int32_t value)
    {
        (void)value;
        return false;
    }
    // The body regained control after the time out of control.
    virtual void TopSignalF(float time) { (void)time; }
    // The body lost control.
    virtual void TopSignal() {}
    virtual void ActiveSignal() {}
    virtual void TopSignalB() {}
    virtual bool AnyQuery() { return false; }
    // The hook of the "Timer" id with the timer.
    virtual void NoticeTimer(int32_t timer);
    // A danger was removed.
    virtual void TopSignalI(int32_t value) { (void)value; }
    virtual void ActiveSignalB() {}
    virtual void ActiveSignalC() {}
    virtual void TopSignalJ(int32_t value) { (void)value; }
    virtual void TopSignalK(int32_t value) { (void)value; }
    // The unit is about to die.
    virtual void TopSignalC() {}
    // The gravity the unit lives in changed back (the stack's
    // NoticeGravityChanged); a behaviour that planned under the old one
    // plans anew. Nothing here.
    virtual void OnGravityChanged() {}
    virtual void OnPendingDanger() {}
    // A named event of the unit ("OnGrapPrePush()"); whether the behaviour
    // handled it (none does here).
    virtual bool HandleNamedEvent(const char* text)
    {
        (void)text;
        return false;
    }
    virtual bool Accepts(iaOBJECT* target, int32_t event)
    {
        (void)target;
        (void)event;
        return false;
    }
    virtual bool IsKind(int32_t kind) const { return kind == this->kind; }
    virtual const char* Tag() const { return "undef"; }
    virtual void AllSignalI(int32_t value) { (void)value; }
    virtual bool GetTargetPos(m3dV& out) const
    {
        (void)out;
        return false;
    }
    virtual const char* KindName() const { return bhvKindName(kind); }
    virtual const char* StatusText() const { return ""; }
    // Appends the behaviour's dump line; parts joined by 0x01.
    virtual void DumpLine(dsSTRING& out) const;
    // The hook ids; the empty id names no hook.
    virtual dsSTRID HookNoticeWounded() const { return dsSTRID(); }
    virtual dsSTRID HookGoalBlocked() const { return dsSTRID(); }
    virtual dsSTRID HookStuck() const { return dsSTRID(); }
    virtual dsSTRID HookTimer() const { return dsSTRID(); }
    virtual dsSTRID HookNoticeGrenade() const { return dsSTRID(); }
    virtual dsSTRID HookNoticeBonfire() const { return dsSTRID(); }
    virtual dsSTRID HookNoticeTimedBomb() const { return dsSTRID(); }
    // The behaviour joins or leaves the active set.
    virtual void Activate() {}
    virtual void Deactivate() {}
    // The name of its descriptor type in the "behavior" registry; null.
    virtual const char* DescTypeName() const { return nullptr; }
    // The unit's "CallBhvFuncOnce" call offered to the behaviour; whether
    // it handled the function of the prefix.
    virtual bool CallFuncOnce(const char* prefix, const char* function)
    {
        (void)prefix;
        (void)function;
        return false;
    }

    // Whether the unit's weapon user accepts the shoot request the behaviour
    // would submit now; false for one that makes no shoot requests.
    virtual bool ShootRequestAccepted() { return false; }
    // The path the behaviour walks, with the index of the waypoint it walks
    // to (-1 before the first); null for one that walks none.
    virtual const navPATH* WalkPath(int32_t& current) const
    {
        (void)current;
        return nullptr;
    }

    // The end result by the flags.
    bhvRESULT Result() const;
    bool IsOpen() const { return !(flags & bhvFINISHED); }
    bool IsMajor() const { return !(flags & bhvBACKGROUND); }
    aiUNIT* GetOwner() const { return m_owner; }
    // The stack that made it (null for one made outside a stack).
    bhvSTACK* GetStack() const { return m_stack; }
    void SetStack(bhvSTACK* stack) { m_stack = stack; }
    const char* GetName() const { return m_name; }
    // Cut to bhvNAME_MAX characters; null: empty.
    void SetName(const char* name);
    const dsVECTOR<int32_t>& GetLinkedIds() const { return m_linkedIds; }
    void SetDescType(dscDESC* prototype);
    const dscDESC* GetDescType() const { return m_descType.Get(); }

    uint32_t flags = 0;
    // The hooks its class has its own version of (bhvHOOK_...).
    uint32_t hooks = bhvHOOKS_ALL;
    int32_t kind = bhvERR_SIMPLE;
    int32_t id = bhvNO_ID;

private:
    aiUNIT* m_owner;
    bhvSTACK* m_stack = nullptr;
    char m_name[bhvNAME_MAX + 1] = {};
    dsREF_PTR<dscDESC> m_descType;
    dsVECTOR<int32_t> m_linkedIds;
};

// The class that declares a member function (for decltype only).
template <class C, class R, class... ARGS>
C* bhvDeclaringClass(R (C::*)(ARGS...));

// bhvHOOK_STEADY_FRAME when T's UpdateSteadyFrame is declared in the class
// that declares its Update and UpdateLate (a class below that overrides
// either walks the base's frame).
template <class T>
constexpr uint32_t bhvSteadyFrameBit()
{
    using FRAME = decltype(bhvDeclaringClass(&T::UpdateSteadyFrame));
    return std::is_same_v<FRAME, decltype(bhvDeclaringClass(&T::Update))> &&
                   std::is_same_v<FRAME, decltype(bhvDeclaringClass(&T::UpdateLate))> &&
                   !std::is_same_v<FRAME, bhvBASE*>
               ? bhvHOOK_STEADY_FRAME
               : 0u;
}

// The bhvHOOK_ bits of the hooks class T has its own version of (declared
// in T or in a class between it and bhvBASE).
template <class T>
constexpr uint32_t bhvOwnHooks()
{
    return bhvSteadyFrameBit<T>() | dsOwnBit(&T::OnStart, &bhvBASE::OnStart, bhvHOOK_ON_START) |
           dsOwnBit(&T::OnTop, &bhvBASE::OnTop, bhvHOOK_ON_TOP) |
           dsOwnBit(&T::OnLeaveTop, &bhvBASE::OnLeaveTop, bhvHOOK_ON_LEAVE_TOP) |
           dsOwnBit(&T::OnInterrupted, &bhvBASE::OnInterrupted, bhvHOOK_ON_INTERRUPTED) |
           dsOwnBit(&T::Activate, &bhvBASE::Activate, bhvHOOK_ACTIVATE) |
           dsOwnBit(&T::Deactivate, &bhvBASE::Deactivate, bhvHOOK_DEACTIVATE) |
           dsOwnBit(&T::UpdateLate, &bhvBASE::UpdateLate, bhvHOOK_UPDATE_LATE) |
           dsOwnBit(&T::UpdateB, &bhvBASE::UpdateB, bhvHOOK_UPDATE_B) |
           dsOwnBit(&T::UpdateC, &bhvBASE::UpdateC, bhvHOOK_UPDATE_C) |
           dsOwnBit(&T::UpdateBackground, &bhvBASE::UpdateBackground, bhvHOOK_UPDATE_BACKGROUND) |
           dsOwnBit(&T::Tick, &bhvBASE::Tick, bhvHOOK_TICK) | dsOwnBit(&T::Finish, &bhvBASE::Finish, bhvHOOK_FINISH) |
           dsOwnBit(&T::OnEnded, &bhvBASE::OnEnded, bhvHOOK_ON_ENDED) |
           dsOwnBit(&T::Complete, &bhvBASE::Complete, bhvHOOK_ON_ENDED) |
           dsOwnBit(&T::DescTypeName, &bhvBASE::DescTypeName, bhvHOOK_DESC_TYPE);
}

// A new behaviour of class T made with the arguments, its hook bits set by
// its class.
template <class T, class... ARGS>
T* bhvMake(ARGS&&... args)
{
    T* behaviour = new T(std::forward<ARGS>(args)...);
    behaviour->hooks = bhvOwnHooks<T>();
    return behaviour;
}

// The string id of "On_<tag>_<hook>", added to the id table when new.
dsSTRID bhvMakeHookId(const char* tag, const char* hook);

// Calls the behaviour's hook in its owner's script with the arguments,
// with the stack's hook caller set to the behaviour's id around the call.
// With `onlyWhenPresent` a script without the member is not called. An
// empty id calls nothing. The answer, read as bool, is false when nothing
// was called.
bool bhvFireHook(bhvBASE& behaviour, dsSTRID hook, dsDATA* arguments, int count, bool onlyWhenPresent);
bool bhvFireHookFloat(bhvBASE& behaviour, dsSTRID hook, float value, bool onlyWhenPresent);
bool bhvFireHookInt(bhvBASE& behaviour, dsSTRID hook, int32_t value, bool onlyWhenPresent);

// The behaviour whose hook runs (the stack's hook caller), when it is of
// the kind and open; else null.
bhvBASE* CurrentBehaviourOfKind(aiUNIT& unit, int32_t kind);

// Raises the unit's end event ("OnBhvEnd", "OnBhvEndSuccess", ...) with
// the behaviour's name (aiUNIT::RaiseEventWithName); nothing for a null
// name, "no script" or a name outside the unit's events.
void bhvFireUnitEndEvent(aiUNIT& unit, const char* name, const char* event);

// The unit's task system (ai_task_sys.h) hears each end first: whether the
// unit's script is to hear it (true without a task system). It takes the
// linked ids (collected with no target, else linked to the target) and
// reports whether it is idle.
bool aiTaskOnEnd(aiUNIT& unit, int32_t id, const char* name, bhvRESULT result);
void aiTaskOnLink(aiUNIT& unit, int32_t target, int32_t id);
bool aiTaskIsIdle(const aiUNIT& unit);
