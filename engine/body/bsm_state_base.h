// The body state base: what every body state has over the state-machine
// state. It knows the body it drives and its record (bfsmBODY_DATA),
// answers whether the character is a local player, raises the machine's
// properties for the frame and sends events through the machine.
//
// A state gets its body through "bfsm__set_body" (data: the body property,
// propBODY_FSM), or SetBody; a record without a body (a tool's or a test's)
// through SetBodyData (and its animation set through SetAnimationSet).
// Without a record the states do nothing. When the
// body's instance already has an animation set, BindAnimations is called
// with it.
//
// Raising a property sets its flag in the pending flags of the state's
// controller context, which the machine merges into its flags at the start
// of the next update (ctrlCONTEXT::MergeFlags); nothing without a context.
// Events go to the outermost state above this one (the machine), which
// queues them while it updates.
//
// Main thread only.
#pragma once

#include "engine/anim/anm_body_key.h"
#include "engine/body/bsm_body_data.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_state.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/ssl/ssl_obj_ref.h"

class bfsmBODY;
class bfsmMOVER;
class iaOBJECT;
class objBODY_SET;
class propBODY_FSM;

// The query of the entity a body state drives (asked by controller
// conditions): the body's owner; answered by every body state.
struct bfsmQUERY_BODY_ENTITY {
    const iaOBJECT* entity = nullptr;
};

// The description class of the body states, whose map every body state's
// starts from: "bfsm__set_body", "move__freeze_root" and
// "move__unfreeze_root" (the root-frozen bit of the motion flags), and the
// query bfsmQUERY_BODY_ENTITY.
class bfsmBODY_STATE_DESC : public fsmSTATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
};

class bfsmBODY_STATE : public fsmSTATE_BASE {
public:
    // "bfsm__set_body": the property's body; nothing for null.
    void OnSetBody(propBODY_FSM* property);
    // "move__freeze_root", "move__unfreeze_root": the root-frozen bit of the
    // record's motion flags.
    void OnFreezeRoot();
    void OnUnfreezeRoot();
    // The query: the body's owner; false without a body.
    bool OnQueryEntity(bfsmQUERY_BODY_ENTITY* query);
    // The property "bfsm__set_body" gave; null before one.
    propBODY_FSM* GetProperty() const { return m_property; }
    void SetBody(bfsmBODY* body);
    void SetBodyData(bfsmBODY_DATA* data) { m_data = data; }
    // The animation set of a record without a body; BindAnimations is
    // called with it. Null: the body instance's.
    void SetAnimationSet(objBODY_SET* set);
    bfsmBODY* GetBody() const { return m_body; }
    bfsmBODY_DATA* Data() const { return m_data; }

    // Resolves what the state plays against the character's animation set.
    virtual void BindAnimations(const objBODY_SET& set);
    // The set given to SetAnimationSet, else that of the body's instance;
    // null without one.
    objBODY_SET* AnimationSet() const;
    // The set given to SetAnimationSet; null for none.
    objBODY_SET* GivenAnimationSet() const { return m_set; }

    // The body's owner is one of the local players; false without a body.
    bool IsLocalPlayer() const;
    // The position of the body's instance; without one, the record's
    // motion position.
    m3dV InstancePosition() const;
    // The mean of the instance's three scale components; 1 without one.
    float InstanceMeanScale() const;
    // True while this machine runs the synchronisation of the state (its
    // changes go to the other machines).
    bool OwnsSync() const { return IsRootFlagSet(); }
    // OwnsSync, and a change record raised now reaches someone: records
    // nobody takes are not made.
    bool SendsSync() const { return OwnsSync() && HasSyncReceiver(); }

    // The body's mover (whose interaction is the character's current
    // one): the one given to SetMover (a record without a body), else the
    // body's; null without either.
    void SetMover(bfsmMOVER* mover) { m_mover = mover; }
    bfsmMOVER* Mover() const;

    // The look frame: the body's up (world up when it is zero), its
    // forward, its position (InstancePosition), the look direction (towards
    // the aim target, else the wanted orientation) and the move direction:
    // towards the move target across the up axis, the forward when that is
    // nearer than 0.04 (hasMove false then).
    struct LOOK_FRAME {
        m3dV up{0.0f, 1.0f, 0.0f};
        m3dV forward{0.0f, 0.0f, 1.0f};
        m3dV position{0.0f, 0.0f, 0.0f};
        m3dV look{0.0f, 0.0f, 1.0f};
        m3dV move{0.0f, 0.0f, 1.0f};
        float moveDistance = 0.0f;
        bool hasMove = false;
        float dt = 0.0f;
    };
    LOOK_FRAME ComputeLookFrame() const;

    // The character's script object: the one given to SetScriptObject (a
    // record without a body), else that of the body's owner; null without.
    void SetScriptObject(const sslOBJ_REF& object) { m_script = object; }
    sslOBJ_REF ScriptObject() const;

    // Writes the diagnostic line "body: NAME WHAT SEQUENCE": the body's
    // instance and the sequence's name in the animation set; nothing
    // without either, or while the diagnostics are off.
    void ReportSequence(const char* what, const objBODY_KEY& sequence) const;

    void RaiseProperty(fsmNAME_ID name);
    // Raises every property of the set.
    void RaiseProperties(const STRID_FLAGS& properties);
    // The event goes to the machine (with data: handled at once). A name
    // converts with a look-up; the body's own event getters keep theirs.
    void SendEvent(fsmEVENT_ID eventId, void* data = nullptr);

private:
    propBODY_FSM* m_property = nullptr;
    bfsmBODY* m_body = nullptr;
    bfsmBODY_DATA* m_data = nullptr;
    objBODY_SET* m_set = nullptr;
    bfsmMOVER* m_mover = nullptr;
    sslOBJ_REF m_script;
};

// The point moved into the level's box (the scene's bounds); unchanged
// without a scene or bounds.
m3dV bfsmClampToLevel(const m3dV& point);
