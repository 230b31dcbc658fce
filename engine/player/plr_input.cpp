/*
 * Turns a user's input context into look and move values for a player entity, and carries the
 * control options, vibration and script methods that belong to it. Init binds the contexts, builds
 * the actions, reads the options and subscribes to configuration events, which later re-read those
 * options. Update refreshes the move axes and decides between mouse and pad; ReadLook, called by
 * whoever turns the view, computes the look deltas, and PostUpdate clears them. Command records
 * are cached per context, so a change of context has to go through BindContext or SetContext.
 */
#include "engine/player/plr_input.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/fsm/use_processor.h"
#include "engine/input/gsi_declared_commands.h"
#include "engine/input/gsi_user_input_mng.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_log_output.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_names.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_native_list.h"
#include "engine/user/cfg_user_vars.h"
#include "engine/user/gs_user_mng.h"

namespace {

// Indices into both kLookCommands and the cached m_commands. The order must match the strings
// below; a swapped pair would silently exchange two controls.
enum : int {
    CMD_LOOK_UP,
    CMD_LOOK_DOWN,
    CMD_ROTATE_LEFT,
    CMD_ROTATE_RIGHT,
    CMD_MOVE_FORWARD,
    CMD_MOVE_BACKWARD,
    CMD_MOVE_LEFT,
    CMD_MOVE_RIGHT,
};

// The commands of those indices, in their order: what the input reads of
// its context (the device classes' layouts are checked against them).
constexpr const char* kLookCommands[] = {"look_up",      "look_down",     "rotate_left", "rotate_right",
                                         "move_forward", "move_backward", "move_left",   "move_right"};
const gsiCOMMAND_TABLE gLookCommands(kLookCommands);

// A command's analog value; 0 without a context or for a command it lacks.
float Value(gsiCOMMAND* const* commands, int index)
{
    return commands && commands[index] ? commands[index]->value : 0.0f;
}

// Zero gives 0, and so does NaN, since both comparisons fail for it.
float InputSign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

// Interns the strings once, so the per-frame code compares and looks up ids instead of text.
struct NAMES {
    NAMES()
    {
        for (size_t i = 0; i < std::size(kLookCommands); ++i)
            lookCommands[i] = dsSTRID(kLookCommands[i]);
    }

    dsSTRID lookCommands[std::size(kLookCommands)];
    dsSTRID mouse{"mouse"}, keyboard{"keyboard"};
    dsSTRID gameContext{"input_ctx_game"}, debugContext{"input_ctx_debug"}, flyContext{"input_ctx_fly_camera"};
    dsSTRID userId{"userID"}, section{"section"}, fullName{"fullName"};
    fsmNAME_ID locoSprint{"loco_sprint"};
};

// Built on the first call and then shared by every plrINPUT.
const NAMES& InputNames()
{
    static const NAMES names;
    return names;
}

// Takes (x, y) keys in the order given. Each call creates a separate curve, so two descriptions
// never change each other's defaults.
plrINPUT_DESC::CURVE MakeCurve(std::initializer_list<std::pair<float, float>> keys)
{
    auto* curve = new dsREF_OBJECT<m3dSPL_LINEAR1D>();
    curve->SetKeyCount(static_cast<int>(keys.size()));
    int i = 0;
    for (const auto& [x, y] : keys)
        curve->SetKey(i++, x, y);
    return plrINPUT_DESC::CURVE(curve);
}

// A missing curve evaluates to 0. As ReadLook multiplies the curve results together, an absent one
// stops the turning on its axis, or on both for powerKoef.
float Evaluate(const plrINPUT_DESC::CURVE& curve, float x) { return curve.Get() ? curve->Evaluate(x) : 0.0f; }

// The use processor of the owner: the first property of its tree of that
// class, or the root container itself.
usePROCESSOR* UseProcessorOf(iaIACTOR* owner)
{
    propCONTAINER* container = owner ? owner->GetContainer() : nullptr;
    return container ? dynamic_cast<usePROCESSOR*>(propFindUseProcessor(container)) : nullptr;
}

// A player without a user (index -1) reads no options: -1 would be the
// global configuration's.
bool InputReadBool(int user, const char* key, bool& out)
{
    if (user < 0)
        return false;
    const dsDATA value = cfgGetVar(user, key);
    // An unset variable leaves out untouched, so the value the caller put there beforehand acts as
    // the default.
    return !value.IsEmpty() && value.GetBool(out, 0);
}

// A look sensitivity: NaN, infinite or negative values would reach the
// camera every frame, so they read as 1 (logged once).
void ReadSensitivity(int user, const char* key, float& out)
{
    if (user < 0)
        return;
    const dsDATA value = cfgGetVar(user, key);
    // Read into a local so that out keeps its old value when the variable is missing or isn't a
    // number.
    float read = 0.0f;
    if (value.IsEmpty() || !value.GetFloat(read, 0))
        return;
    // Zero is accepted and stops the look entirely; -0.5 isn't, and becomes 1.
    if (std::isfinite(read) && read >= 0.0f) {
        out = read;
        return;
    }
    // One flag for all users and both sensitivities: after the first message, later bad values are
    // replaced without a log line.
    static bool logged = false;
    if (!logged) {
        logged = true;
        osLogOutput("plr_input: \"%s\" %g is not a sensitivity; 1 is used", key, static_cast<double>(read));
    }
    out = 1.0f;
}

}   // namespace

// --- plrINPUT_DESC ---------------------------------------------------------------------------

plrINPUT_DESC::plrINPUT_DESC()
    : sensHor(MakeCurve({{0.0f, 0.0f}, {0.965f, 70.0f}, {0.985f, 105.0f}})),
      sensVert(MakeCurve({{0.0f, 0.0f}, {1.0f, 90.0f}})), powerKoef(MakeCurve({{0.0f, 1.0f}, {1.0f, 1.0f}}))
{
}

const dsCLASS_MASK& plrINPUT_DESC::GetClassMask() const { return propGetKindMask(propKIND_PLR_INPUT); }

void plrINPUT_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propDESC::ReadParams(section, context);
    // Without a section, the curves and settings made by the constructor stay in force.
    if (section.IsNull())
        return;
    inpReadActionDescs(section.GetSectionDef("input_ctrl"), actions);
    // Tested after "input_ctrl" is read, so the flag also drops the actions this same section has
    // just added.
    if (section.GetBoolDef("clearInputCtrl", 0) != 0)
        actions.Clear();
    section.GetSpline("gamepadSensSplineVert", sensVert);
    section.GetSpline("gamepadSensSplineHor", sensHor);
    section.GetSpline("gamepadSpeedKoefByTotalPower", powerKoef);
    const psSECTION accelSection = section.GetSectionDef("accelSettingsHor");
    // An absent subsection leaves the acceleration settings as they were.
    if (!accelSection.IsNull()) {
        accelSection.GetFloat("timeBeforeAccel", accel.timeBeforeAccel);
        accelSection.GetFloat("accelValue", accel.accelValue);
        accelSection.GetFloat("maxKoefValue", accel.maxKoefValue);
        accelSection.GetFloat("accelTriggerValue", accel.accelTriggerValue);
        accelSection.GetFloat("accelRelaxTime", accel.accelRelaxTime);
    }
    const psSECTION aimSection = section.GetSectionDef("aimAssist");
    if (!aimSection.IsNull())
        aimAssist.Read(aimSection);
    // The present name is passed as the default, so a section that doesn't mention it keeps it. An
    // empty name makes Init use "input_ctx_game".
    defaultCtxName = section.GetStrIdDef("defaultCtxName", defaultCtxName);
}

// --- the script methods ----------------------------------------------------------------------

namespace {

// The plr_input of the calling script object: through the entity's tree
// (ENTITY_TREE), else from the property container the script runs on.
template <bool ENTITY_TREE>
plrINPUT* InputOf(const sslOBJ_REF& self)
{
    void* native = self ? self.GetNative() : nullptr;
    if (!native)
        return nullptr;
    // The native pointer is untyped; casting it to the wrong one of these two types would be
    // undefined behaviour. RegisterNatives selects the form with SharesOwnerClass.
    propBASE* root = ENTITY_TREE ? static_cast<iaIACTOR*>(native)->GetContainer() : static_cast<propBASE*>(native);
    return root ? dynamic_cast<plrINPUT*>(propFindPlrInput(root)) : nullptr;
}

// Like the other natives here, does nothing when the object has no plr_input or the script passed
// too few arguments.
template <bool E>
void StartVibration(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (plrINPUT* p = InputOf<E>(self); p && count >= 1 && arguments)
        p->StartVibration(arguments[0].AsStrId());
}

template <bool E>
void PauseAllVibration(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (plrINPUT* p = InputOf<E>(self); p && count >= 1 && arguments)
        p->PauseAllVibration(arguments[0].AsBool());
}

template <bool E>
void SetVibration(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    // The duration is optional: three arguments give -1, which VibrationRequest passes on as a
    // request without a time limit of its own.
    if (plrINPUT* p = InputOf<E>(self); p && count >= 3 && arguments)
        p->SetVibration(arguments[0].AsString(), arguments[1].AsFloat(), arguments[2].AsFloat(),
                        count >= 4 ? arguments[3].AsFloat() : -1.0f);
}

template <bool E>
void StopVibration(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (plrINPUT* p = InputOf<E>(self); p && count >= 1 && arguments)
        p->StopVibration(arguments[0].AsStrId());
}

template <bool E>
void StopVibrationAll(int, dsDATA*, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (plrINPUT* p = InputOf<E>(self))
        p->StopVibrationAll();
}

template <bool E>
void GetPlayerId(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const plrINPUT* p = InputOf<E>(self);
    // The result is written even when no input is found, so the script gets 0 and not an unset
    // value.
    if (result)
        result->AssignInt(p ? p->GetPlayerId() : 0);
}

template <bool E>
void IsJustOn(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const plrINPUT* p = InputOf<E>(self);
    // A missing argument or input reads as "not pressed", and the result is still assigned.
    const bool on = p && count >= 1 && arguments && p->IsJustOn(arguments[0].AsString().CStr());
    if (result)
        result->AssignBool(on);
}

template <bool E>
void SetAimAssistDistanceScale(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (plrINPUT* p = InputOf<E>(self); p && count >= 1 && arguments)
        p->SetAimAssistDistanceScale(arguments[0].AsFloat());
}

// Registers each method in two forms, entity tree first and property tree second. The signature
// text declares the parameters, so it must agree with the argument indices the function reads.
void FillInputNatives(sslNATIVE_LIST& list)
{
    sslAddNative(list, &StartVibration<true>, &StartVibration<false>, 0, "StartVibration(nameEffect : string)");
    sslAddNative(list, &PauseAllVibration<true>, &PauseAllVibration<false>, 0, "PauseAllVibration(isPause : bool)");
    sslAddNative(list, &SetVibration<true>, &SetVibration<false>, 0,
                 "SetVibration(nameEffect : string, left : float, right : float, duration : float = -1.0)");
    sslAddNative(list, &StopVibration<true>, &StopVibration<false>, 0, "StopVibration(nameEffect : string)");
    sslAddNative(list, &StopVibrationAll<true>, &StopVibrationAll<false>, 0, "StopVibrationAll()");
    sslAddNative(list, &GetPlayerId<true>, &GetPlayerId<false>, 0, "GetPlayerId() : int");
    sslAddNative(list, &IsJustOn<true>, &IsJustOn<false>, 0, "IsJustOn(nameCmd : string) : bool");
    sslAddNative(list, &SetAimAssistDistanceScale<true>, &SetAimAssistDistanceScale<false>, 0,
                 "SetAimAssistDistanceScale(scale : float)");
}

// constinit fixes the list at compile time, so using it doesn't depend on the initialisation order
// of other globals.
constinit sslNATIVE_LIST gInputNatives{&FillInputNatives};

}   // namespace

bool plrINPUT_DESC::BuildClass(bool argument, bool force)
{
    // The base step alone decides the return value; the result of binding the natives isn't passed
    // on.
    const bool built = propDESC::BuildClass(argument, force);
    const sslCLASS_REF cls = GetClass();
    if (!cls.IsNull())
        RegisterNatives(cls);
    return built;
}

int plrINPUT_DESC::RegisterNatives(const sslCLASS_REF& cls)
{
    const int base = propDESC::RegisterNatives(cls);
    // Later calls, and calls with a null class, return the base result without binding a second
    // time.
    if (!base || m_nativesBound || cls.IsNull())
        return base;
    m_nativesBound = true;
    return sslRegisterNativeList(gInputNatives, nullptr, 0, cls, SharesOwnerClass()) != 0 ? base : 0;
}

// --- plrINPUT --------------------------------------------------------------------------------

plrINPUT::plrINPUT() = default;

plrINPUT::~plrINPUT()
{
    // The event manager was given the address of m_events, a member of this object, so it has to
    // let go before the memory does. The call does nothing if no subscription was made.
    Subscribe(false);
    delete m_actions;
}

// Read every frame: cast here, once a description.
void plrINPUT::OnDescSet() { m_inputDesc = dynamic_cast<const plrINPUT_DESC*>(GetDesc()); }

gsiCOMMAND* const* plrINPUT::LookCommands() const
{
    const gsiCONTEXT* context = m_context.Get();
    if (!context)
        return nullptr;
    // The records of a context stay where they are while it lives (the
    // handle keeps it, and binding another forgets them); one added since
    // is found on the next call.
    if (!m_commandsBound || context->CmdCount() != m_commandCount) {
        // Keeps the table as long as m_commands, which the loop below fills by the same index.
        static_assert(std::size(kLookCommands) == LOOK_COMMANDS);
        const NAMES& n = InputNames();
        // A command the context lacks is cached as null, and Value reads that as 0.
        for (int i = 0; i < LOOK_COMMANDS; ++i)
            m_commands[i] = context->GetCmd(n.lookCommands[i]);
        m_commandsBound = true;
        m_commandCount = context->CmdCount();
    }
    return m_commands;
}

// Local player index 1 belongs to the secondary user; every other index uses the primary one.
// Without a user manager the result is -1, which the option readers treat as "no options".
int plrINPUT::UserIndexOf(const iaIACTOR* player)
{
    const sslUserMng* users = sslUserMng::Get();
    if (!users)
        return -1;
    return sysGetLocalPlayerIndex(player) == 1 ? users->GetSecondaryUserIdx() : users->GetPrimaryUserIdx();
}

// The order matters: the actions are created on m_context, and ReadControlOptions sets the
// vibration of that same context, so binding comes first.
bool plrINPUT::Init()
{
    const plrINPUT_DESC* desc = InputDesc();
    const dsSTRID name = desc && !desc->defaultCtxName.IsEmpty() ? desc->defaultCtxName : InputNames().gameContext;
    const int user = UserIndexOf(GetOwner());
    BindContext(sslUserInputMng::GetUserContext(user, name));
    ReportBinding(user, name);
    // Makes a repeated Init replace the list instead of leaking the earlier one.
    delete m_actions;
    m_actions = desc ? inpCreateActions(desc->actions, m_context) : new inpACTION_LIST();
    m_debugContext = sslUserInputMng::GetUserContext(user, InputNames().debugContext);
    ReadControlOptions();
    ApplyAimOptions();
    Subscribe(true);
    return true;
}

void plrINPUT::Subscribe(bool on)
{
    // m_events.owner doubles as the "subscribed" flag, so asking twice for the same state has no
    // effect.
    if (on == (m_events.owner != nullptr))
        return;
    m_events.owner = on ? this : nullptr;
    if (!dsEVENT_MGR::IsCreated())
        return;
    // The indexes are the event manager's of the moment: one that was made
    // again numbers its events anew.
    if (on) {
        m_events.userConfigChanged = dsEVENT_MGR::RegisterEventByText("gsUserConfigChanged");
        m_events.cfgVarChanged = dsEVENT_MGR::RegisterEventByText("gsCfgVarChanged");
    }
    for (int32_t index : {m_events.userConfigChanged, m_events.cfgVarChanged}) {
        // A negative index marks an event that has no number, and there is nothing to subscribe to
        // or leave.
        if (index < 0)
            continue;
        if (on)
            dsEVENT_MGR::Subscribe(index, &m_events, 0);
        else
            dsEVENT_MGR::Unsubscribe(index, &m_events, 0);
    }
}

void plrINPUT::EVENTS::HandleEvent(const dsEVENT* event)
{
    // The owner is null once unsubscribed, so an event that still arrives is dropped.
    if (!owner || !event)
        return;
    if (event->eventIndex == userConfigChanged)
        owner->OnUserConfigChanged(*event);
    else if (event->eventIndex == cfgVarChanged)
        owner->OnCfgVarChanged(*event);
}

void plrINPUT::OnUserConfigChanged(const dsEVENT& event)
{
    const dsDATA* user = event.FindParam(InputNames().userId);
    const int own = UserIndexOf(GetOwner());
    // Events for another user are ignored, so on a split screen one player's change doesn't reload
    // the other's options. A player without a user ignores them all.
    if (!user || own < 0 || user->AsInt() != own)
        return;
    ReadControlOptions();
    ApplyAimOptions();
}

void plrINPUT::OnCfgVarChanged(const dsEVENT& event)
{
    const dsDATA* user = event.FindParam(InputNames().userId);
    const int own = UserIndexOf(GetOwner());
    if (!user || own < 0 || user->AsInt() != own)
        return;
    const dsDATA* section = event.FindParam(InputNames().section);
    const dsDATA* fullName = event.FindParam(InputNames().fullName);
    const dsSTRING sectionText = section ? section->AsString() : dsSTRING();
    const dsSTRING nameText = fullName ? fullName->AsString() : dsSTRING();
    // Anything in "Controls" re-reads the whole group, whatever its name. Outside that section
    // just the two aiming options matter here.
    if (sectionText == "Controls")
        ReadControlOptions();
    else if (nameText == "GameOpt.ConstReticle" || nameText == "GameOpt.AutoAim")
        ApplyAimOptions();
}

void plrINPUT::ReadControlOptions()
{
    // The invert flags and sensitivities keep their present values when a variable isn't set.
    const int user = UserIndexOf(GetOwner());
    InputReadBool(user, "Controls.InvertLook", m_invertLook);
    ReadSensitivity(user, "Controls.LookSensitivity", m_lookSensitivity);
    InputReadBool(user, "Controls.InvertLookPC", m_invertLookPC);
    ReadSensitivity(user, "Controls.LookSensitivityPC", m_lookSensitivityPC);
    // Vibration differs from the options above: it starts from false on every read, so an unset
    // variable turns it off.
    bool vibration = false;
    InputReadBool(user, "Controls.JoyVibration", vibration);
    if (gsiCONTEXT* context = m_context.Get())
        context->GetVibration().Enable(vibration);
}

void plrINPUT::ApplyAimOptions()
{
    const int user = UserIndexOf(GetOwner());
    // Both start false, so an unset option clears its flag and doesn't keep an older state.
    bool constReticle = false;
    bool autoAim = false;
    InputReadBool(user, "GameOpt.ConstReticle", constReticle);
    InputReadBool(user, "GameOpt.AutoAim", autoAim);
    // The flags live in the owner's use processor; an owner without one has nothing to apply them
    // to.
    usePROCESSOR* processor = UseProcessorOf(GetOwner());
    if (!processor)
        return;
    // The persistent flags last through every merge of the controller
    // context; the effective ones show the change before the next merge.
    ctrlCONTEXT& context = processor->GetContext();
    for (STRID_FLAGS* flags : {&context.GetPersistentFlags(), &context.GetEffectiveFlags()}) {
        // Clears as well as sets: switching "GameOpt.AutoAim" off has to remove aimAssistOn from
        // both flag sets, or it would stay on from before.
        const auto set = [flags](const fsmNAME_ID& name, bool on) {
            if (on)
                flags->Set(name.GetIndex());
            else
                flags->Clear(name.GetIndex());
        };
        set(plrGetNames().stickyMinizoom, constReticle);
        set(plrGetNames().aimAssistOn, autoAim);
    }
}

float plrINPUT::GetAnalog(dsSTRID command) const { return m_context.Get() ? m_context->GetCmdValue(command) : 0.0f; }

void plrINPUT::Update()
{
    const NAMES& n = InputNames();
    if (const gsiCONTEXT* context = m_context.Get()) {
        const dsSTRID last = context->GetFocusDeviceKind();
        // Mouse mode needs a mouse in the context and the last used device to be mouse or
        // keyboard. A touch of the pad therefore switches ReadLook to the pad curves. Without a
        // context the previous mode stays.
        m_mouseMode = context->HasDeviceKind(n.mouse) && (last == n.mouse || last == n.keyboard);
    }
    const float dt = gsFRAME_STATE::GetFrameTime();
    if (m_actions)
        m_actions->Update(dt);
    gsiCOMMAND* const* c = LookCommands();
    // Opposite commands cancel out: forward 1 and backward 0.25 give 0.75. Positive means forward
    // here and left in m_strafe.
    m_forward = Value(c, CMD_MOVE_FORWARD) - Value(c, CMD_MOVE_BACKWARD);
    m_strafe = Value(c, CMD_MOVE_LEFT) - Value(c, CMD_MOVE_RIGHT);
    plrAgeAimCaches(dt);
}

// Overwrites the deltas instead of adding to them. Call it once a frame: each call uses up m_scale
// and, on a pad, advances the acceleration timers by a full frame time.
void plrINPUT::ReadLook()
{
    gsiCOMMAND* const* c = LookCommands();
    // Positive a looks down and positive b turns left; the signs carry through to m_vertical and
    // m_horizontal.
    const float a = Value(c, CMD_LOOK_DOWN) - Value(c, CMD_LOOK_UP);
    float b = Value(c, CMD_ROTATE_LEFT) - Value(c, CMD_ROTATE_RIGHT);
    const usePROCESSOR* processor = UseProcessorOf(GetOwner());
    const bool sprinting = processor && processor->GetReportedFlags().Test(InputNames().locoSprint.GetIndex());
    // While sprinting on a pad, the sideways move input steers as well, on top of the rotate
    // commands.
    if (!m_mouseMode && sprinting)
        b += Value(c, CMD_MOVE_LEFT) - Value(c, CMD_MOVE_RIGHT);
    const float dt = gsFRAME_STATE::GetFrameTime();
    const plrINPUT_DESC* desc = InputDesc();
    // Made once and kept to the end: no description outlives the registries.
    static const plrINPUT_DESC& defaults = *new plrINPUT_DESC();
    const plrINPUT_DESC& d = desc ? *desc : defaults;

    if (m_mouseMode) {
        // No frame time enters here, unlike the pad branch: the command value counts as the
        // frame's travel, not as a speed. With a = 0.5 and sensitivity 1 the turn is 10 * 0.5 = 5,
        // or -5 when inverted.
        m_vertical = 10.0f * a * (m_invertLookPC ? -1.0f : 1.0f) * m_lookSensitivityPC;
        m_horizontal = 10.0f * b * m_lookSensitivityPC;
    } else {
        // The two sensitivities first: the square root's latency passes
        // while they are read.
        const float magnitude = std::sqrt(a * a + b * b);
        // The curves take magnitudes, so a stick behaves alike in both directions; InputSign puts
        // the direction back below.
        const float h = Evaluate(d.sensHor, std::fabs(b));
        const float v = Evaluate(d.sensVert, std::fabs(a));
        const float power = Evaluate(d.powerKoef, magnitude);
        // The factor is the one left by the previous frame, as Accelerate runs afterwards. With
        // the default curves, b = 0.965, a = 0, sensitivity 1, no acceleration and dt = 0.02, this
        // gives 0.02 * 70 = 1.4 degrees. Vertical look has no acceleration term.
        m_horizontal = dt * InputSign(b) * power * h * (1.0f + m_accelFactor) * m_lookSensitivity;
        m_vertical = dt * InputSign(a) * power * v * (m_invertLook ? -1.0f : 1.0f) * m_lookSensitivity;
        // Sprinting freezes the timers and the factor, because b then contains move input that
        // would trigger the acceleration.
        if (!sprinting)
            Accelerate(d.accel, b, dt);
    }
    m_horizontal *= m_scale;
    m_vertical *= m_scale;
    // The scale holds for one read; whoever wants it longer must set it again before each
    // ReadLook.
    m_scale = 1.0f;
    // The test uses the squared length, so the limit is a turn of about 0.14 degrees: (0.2, 0)
    // gives 0.04 and passes, (0.1, 0.05) gives 0.0125 and doesn't. Mouse look and players that
    // aren't local skip it.
    if (!m_mouseMode && m_vertical * m_vertical + m_horizontal * m_horizontal > 0.02f && sysIsLocalPlayer(GetOwner()))
        plrLookControls(m_vertical, m_horizontal, GetOwner(), &d.aimAssist);
}

// Builds up extra horizontal speed while the stick is held far over. Just one of the two timers
// runs at a time, and each restarts from zero when the stick crosses accelTriggerValue.
void plrINPUT::Accelerate(const plrINPUT_ACCEL& accel, float b, float dt)
{
    if (std::fabs(b) > accel.accelTriggerValue) {
        m_timeAbove += dt;
        m_timeBelow = 0.0f;
    } else {
        m_timeBelow += dt;
        m_timeAbove = 0.0f;
    }
    // The factor outlives a short dip and falls to zero only after the relax time. Further growth
    // still has to wait for timeBeforeAccel again, since the dip reset m_timeAbove.
    if (m_timeBelow > accel.accelRelaxTime)
        m_accelFactor = 0.0f;
    if (m_timeAbove > accel.timeBeforeAccel) {
        // std::clamp requires lo <= hi, and a negative maxKoefValue would break that without this
        // sorting; -0.5 gives the range [-0.5, 0].
        const float lo = std::min(0.0f, accel.maxKoefValue);
        const float hi = std::max(0.0f, accel.maxKoefValue);
        // With accelValue 2, maxKoefValue 1 and dt 0.02, each frame adds 0.04, so the factor
        // reaches 1 after 25 frames and ReadLook's 1 + factor doubles the turn.
        m_accelFactor = std::clamp(m_accelFactor + accel.accelValue * dt, lo, hi);
    }
}

// Without this, a frame in which nobody calls ReadLook would repeat the last turn.
void plrINPUT::PostUpdate() { m_horizontal = m_vertical = 0.0f; }

void plrINPUT::RotateCameraSimple()
{
    ReadLook();
    // Subtracted because a positive vertical delta looks down, whereas a positive m_simplePitch
    // looks up.
    m_simplePitch = std::clamp(m_simplePitch - m_vertical, -SIMPLE_PITCH_LIMIT, SIMPLE_PITCH_LIMIT);
    // remainder yields -180 to 180 with both ends possible; the next step folds 180 to -180 so
    // that each heading has one value. For example, 170 + 20 = 190 becomes -170.
    float yaw = std::remainder(m_simpleYaw + m_horizontal, 360.0f);
    if (yaw >= 180.0f)
        yaw -= 360.0f;
    m_simpleYaw = yaw;
}

m3dV plrINPUT::GetLookDirection() const
{
    m3dV direction;
    // Turns the +Z axis by the simple pitch and yaw with no roll, so the result follows
    // RotateCameraSimple and not a render camera.
    camOrientationFromAngles(m_simplePitch, m_simpleYaw, 0.0f).Rotate({0.0f, 0.0f, 1.0f}, direction);
    return direction;
}

void plrINPUT::Term()
{
    const plrINPUT_DESC* desc = InputDesc();
    if (gsiCONTEXT* context = m_context.Get()) {
        // Only a context named by the description is switched off; the fallback "input_ctx_game"
        // is left active. Vibration stops in either case, so it doesn't go on after the player is
        // gone.
        if (desc && !desc->defaultCtxName.IsEmpty())
            context->Activate(false);
        context->GetVibration().StopAll();
    }
    propBASE::Term();
}

void plrINPUT::ReportBinding(int user, dsSTRID name) const
{
    // Which context the player reads its controls from, or why none: a
    // player that does not answer its keys says why.
    if (!osDebugOutputOn())
        return;
    const iaIACTOR* owner = GetOwner();
    const char* who = owner ? owner->GetName().CStr() : "?";
    const char* context = name.IsValid() ? name.GetStr() : "";
    // Three outcomes are told apart: bound, no local user (index below 0), and a user who has no
    // context of that name.
    if (m_context.Get())
        osDebugPrint(dsStrFormat("player: %s reads its controls from \"%s\" of user %d\n", who, context, user).CStr());
    else if (user < 0)
        osDebugPrint(dsStrFormat("player: %s reads no controls: no local user plays it\n", who).CStr());
    else
        osDebugPrint(dsStrFormat("player: %s reads no controls: user %d has no \"%s\"\n", who, user, context).CStr());
}

void plrINPUT::BindContext(const gsiCONTEXT::REF& context)
{
    m_context = context;
    // The cached records belong to the old context. The command count can't reveal the change,
    // since two contexts may hold equally many, so the flag forces LookCommands to look them up
    // again.
    m_commandsBound = false;
}

// For a change after Init: the existing actions still refer to the old context and must be bound
// again one by one. Init itself needs only BindContext, as it creates the actions afterwards.
void plrINPUT::SetContext(const gsiCONTEXT::REF& context)
{
    BindContext(context);
    if (m_actions)
        for (int32_t i = 0; i < m_actions->Count(); ++i)
            m_actions->GetAt(i)->Bind(m_context);
}

void plrINPUT::BindFlyCameraContext(iaIACTOR* player)
{
    // The user is that of the given player, not of this input's owner, because the camera entity
    // flies on the player's devices.
    BindContext(sslUserInputMng::GetUserContext(UserIndexOf(player), InputNames().flyContext));
    // Left inactive until flyCAMERA_DBG::OnSwitchOn hands control over, so player and camera don't
    // both react to the same keys.
    if (m_context.Get())
        m_context->Activate(false);
}

// --- vibration and the other script operations ---------------------------------------------

gsiVIBRATION_REQUEST plrINPUT::VibrationRequest(const dsSTRING& effect, float left, float right, float duration)
{
    gsiVIBRATION_REQUEST request;
    request.name = effect;
    request.flags = 5;
    // Left drives the low-frequency strength and right the high one.
    request.lowStrength = left;
    request.highStrength = right;
    // Truncated toward zero and held to the int range: a huge duration from
    // a script must not overflow, and a NaN plays nothing rather than for
    // ever.
    if (duration < 0.0f)
        request.duration = -1;
    else if (std::isnan(duration))
        request.duration = 0;
    else
        request.duration = static_cast<int32_t>(std::min(static_cast<double>(duration) * 1000.0, 2147483647.0));
    // Seconds become milliseconds: 0.25 gives 250, and 3,000,000 is held at 2147483647. The
    // product is computed in double because float can't represent that limit exactly.
    return request;
}

void plrINPUT::SetVibration(const dsSTRING& effect, float left, float right, float duration)
{
    if (gsiCONTEXT* context = m_context.Get())
        context->GetVibration().Play(VibrationRequest(effect, left, right, duration));
}

void plrINPUT::StartVibration(dsSTRID effect)
{
    if (gsiCONTEXT* context = m_context.Get())
        context->GetVibration().Start(effect);
}

void plrINPUT::PauseAllVibration(bool pause)
{
    if (gsiCONTEXT* context = m_context.Get())
        context->GetVibration().Pause(pause);
}

void plrINPUT::StopVibration(dsSTRID effect)
{
    if (gsiCONTEXT* context = m_context.Get())
        context->GetVibration().Stop(effect);
}

void plrINPUT::StopVibrationAll()
{
    if (gsiCONTEXT* context = m_context.Get())
        context->GetVibration().StopAll();
}

int plrINPUT::GetPlayerId() const { return gsGetPlayerList().IndexOfEntity(GetOwner()); }

bool plrINPUT::IsJustOn(const char* command) const
{
    const gsiCONTEXT* context = m_context.Get();
    // A null command name or a missing context reads as not pressed.
    return context && command && context->IsCmdJustOn(command);
}

// --- registration ----------------------------------------------------------------------------

bool plrRegisterInput()
{
    BRAND_KIND* brand = propGetBrand();
    // Without the property registry there is nothing to register into.
    if (!brand)
        return true;
    // The parent description must exist first; false reports that it doesn't.
    if (!brand->FindDesc("prop_base"))
        return false;
    // A repeated call finds the entry and registers nothing new.
    if (!brand->FindDesc("plr_input"))
        RegisterKindClass<plrINPUT_DESC, plrINPUT>("plr_input", "prop_base", brand, propGetKindMask(propKIND_PLR_INPUT),
                                                   &propDESC::s_classMask);
    return brand->FindDesc("plr_input") != nullptr;
}

// Null at any step gives null, for a null owner too; flyCAMERA_DBG::Move relies on that as its
// check for a linked player.
plrINPUT* plrFindInput(iaIACTOR* owner)
{
    propCONTAINER* container = owner ? owner->GetContainer() : nullptr;
    return container ? dynamic_cast<plrINPUT*>(propFindPlrInput(container)) : nullptr;
}
