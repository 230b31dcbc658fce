/*
 * Finds a hideout the user can enter, offers the entry as an action and puts the user into cover.
 * CanUse and Apply of ho_enter share FindEntryCandidate, which builds a query from a locator or
 * from the player and the camera and passes it to hoHIDEOUT_SYS::Search; CanUse deletes the
 * result, while Apply searches again and turns it into a cover user. The action and
 * trg_ho_enter_by_locator both announce that user to the body with "hideout__enter". Locator names
 * live in the context's "infoLocator" record: trg_ho_set_locator writes them, GetUsePosition reads
 * them, so the trigger must run before an action restricted to locators can succeed.
 */
#include "engine/player/plr_cover_entry.h"

#include <cctype>
#include <new>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/cover/ho_user.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/ds/ds_flags.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/use_processor.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/player/plr_camera.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// Input shorter than this has no direction.
constexpr float kInputMin = 0.1f;
// From a sprint the input may lie at most this far from the facing.
constexpr float kSprintAngle = 45.0f;
// An edge end nearer than this decides the side.
constexpr float kNearEnd = 0.5f;
// The search ray starts this far above the user.
constexpr float kRayHeight = 0.5f;
// Without a locator name the user enters this far ahead of itself.
constexpr float kAhead = 0.2f;

m3dV EntryRow(const m3dMATR& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

// Null when the owner is missing or is not an entENTITY, so callers need only one test.
entENTITY* EntryEntity(const useUSER& user) { return dynamic_cast<entENTITY*>(user.owner); }

plrCAMERA_BASE* EntryCamera(entENTITY* entity)
{
    return entity ? dynamic_cast<plrCAMERA_BASE*>(propFindPlayerCamera(entity->GetContainer())) : nullptr;
}

// A name without an index reads as not set. EntryRaiseFlag skips such a name too, so an unknown
// flag is ignored on both sides.
bool EntryHasFlag(const useUSER& user, const fsmNAME_ID& flag)
{
    return user.flags && flag.index != fsmNAME_ID::NONE && user.flags->Test(flag.index);
}

void EntryRaiseFlag(const useUSER& user, const fsmNAME_ID& flag)
{
    if (user.flags && flag.index != fsmNAME_ID::NONE)
        user.flags->Set(flag.index);
}

// The key is registered once, on the first call. plrRegisterCoverEntry makes that call early, so
// the key exists before an action or trigger asks for it.
const ctrlCONTEXT_KEY& EntryInfoLocatorKey()
{
    static const ctrlCONTEXT_KEY key = ctrlCONTEXT_KEY::Registered(dsSTRID("infoLocator"));
    return key;
}

// The context's "infoLocator", made on first use; null without a slot.
plrINFO_LOCATOR* EntryInfoLocator(ctrlCONTEXT& context)
{
    if (auto* info = static_cast<plrINFO_LOCATOR*>(context.GetOwnValue(EntryInfoLocatorKey().index)))
        return info;
    auto* info = new (std::nothrow) plrINFO_LOCATOR();
    // Once the slot is taken the context owns the record and frees it through this deleter. If the
    // slot is refused, ownership stays here, so the record is deleted at once and the caller gets
    // null.
    if (info && !context.SetOwnedValue(EntryInfoLocatorKey(), info,
                                       [](void* value) { delete static_cast<plrINFO_LOCATOR*>(value); })) {
        delete info;
        return nullptr;
    }
    return info;
}

// The named locator's matrix: the scene instance of that name.
bool EntryLocatorMatrix(const char* name, m3dMATR& out)
{
    objSCENE* scene = objGetScene();
    // A null or empty name is turned away before the scene is searched.
    objINSTANCE* instance = scene && name && name[0] ? scene->FindInstance(name) : nullptr;
    if (!instance)
        return false;
    instance->GetMatrix(out);
    return true;
}

bool EntryParamText(ctrlCONTEXT& context, const char* key, dsSTRING& out)
{
    const auto* params = static_cast<const dsPARAM_LIST_VIEW*>(context.Lookup(gCtrlKeyParamList));
    const dsDATA* value = params ? params->Find(dsSTRID(key)) : nullptr;
    // The output is cleared first, so a missing parameter leaves an empty string.
    // plrTRG_HO_ENTER_BY_LOCATOR relies on this when it ignores the return value and tests only
    // for emptiness.
    out = dsSTRING();
    return value && value->GetString(out, 0);
}

// The body event "hideout__enter" with the candidate's cover user.
dsREF_PTR<hoUSER> AttachCoverUser(const useUSER& user, hoCANDIDATE* candidate)
{
    dsREF_PTR<hoUSER> cover = hoHIDEOUT_SYS::GetCoverUser(candidate, user.owner);
    // The list is a local that holds a reference to the cover user while the event is sent; its
    // address must not be kept beyond this function.
    hoHANDLE_LIST list;
    list.users.Push(cover);
    static const dsSTRID kEnter("hideout__enter");
    plrSendBodyEvent(user, kEnter, &list);
    return cover;
}

// The cast to ctrlBASE comes before the conversion to void*, so whoever casts the pointer back to
// ctrlBASE gets the right address even if the base does not lie at the start of the object.
void* CreateCtrlHo() { return static_cast<ctrlBASE*>(new plrCTRL_HO()); }

}   // namespace

// A user without a state machine gets no event, and the caller is not told. The record is passed
// as a bare pointer, so its type must be the one that receivers of eventId expect.
void plrSendBodyEvent(const useUSER& user, dsSTRID eventId, void* record)
{
    if (user.fsm)
        user.fsm->SendEvent(eventId, record);
}

// --- the controller --------------------------------------------------------------------

dsCLASS_MASK plrCTRL_HO_DESC::s_classMask;
const dsCLASS_MASK& plrCTRL_HO_DESC::GetClassMask() const { return s_classMask; }

// Accepts the offer and keeps nothing of it, the candidate pointer included; CanUse deletes the
// candidate soon after offering it.
bool plrCTRL_HO::OfferEdgeHighlight(const hoCANDIDATE* /*candidate*/, int32_t /*priority*/, const ctrlDESC* /*action*/)
{
    return true;
}

bool plrCTRL_HO::WithdrawEdgeHighlight(const ctrlDESC* /*action*/) { return true; }

// --- the use position --------------------------------------------------------------------

void plrUSE_POSITION::ReadParams(const psSECTION& section)
{
    if (!section.HasKey("usePosition"))
        return;
    dsSTRING text = section.GetStringDef("usePosition", dsSTRING());
    std::string lower(text.CStr());
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold.
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // The text is compared in lower case, so "Locator" works as well. An unknown text leaves the
    // mode as it was.
    if (lower == "player")
        mode = MODE_PLAYER;
    else if (lower == "locator")
        mode = MODE_LOCATOR;
    else if (lower == "any")
        mode = MODE_ANY;
}

bool plrUSE_POSITION::GetUsePosition(const useUSER& user, ctrlCONTEXT& context, dsSTRID key, m3dMATR& placement,
                                     m3dMATR& userPlacement, bool* fromLocator) const
{
    // MODE_ANY tries the locator first and falls through to the player if no name is stored for
    // the key or the scene has no such instance. MODE_LOCATOR fails in that case, and MODE_PLAYER
    // skips the lookup.
    if (mode != MODE_PLAYER) {
        const plrINFO_LOCATOR* info = EntryInfoLocator(context);
        const auto found = info ? info->names.find(key.GetStr()) : std::map<std::string, std::string>::const_iterator();
        // The null test has to come first: without a record, found is a default iterator that must
        // not be compared with the map's end. With a locator both placements are the same matrix.
        if (info && found != info->names.end() && EntryLocatorMatrix(found->second.c_str(), placement)) {
            userPlacement = placement;
            if (fromLocator)
                *fromLocator = true;
            return true;
        }
        if (mode == MODE_LOCATOR)
            return false;
    }
    entENTITY* entity = EntryEntity(user);
    objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
    const plrCAMERA_BASE* camera = EntryCamera(entity);
    if (!instance || !camera)
        return false;
    // Here the two placements differ: the first is where the body stands, the second is the
    // camera's view. Both sources must exist, or the call fails.
    instance->GetMatrix(placement);
    camera->GetViewMatrix(userPlacement);
    if (fromLocator)
        *fromLocator = false;
    return true;
}

// --- ho_enter ----------------------------------------------------------------------------

void plrHO_ENTER::DeclareFields(const psSECTION& section, const char* context)
{
    // The base fields and "usePosition" come from the same section as the keys below, which keep
    // their present values when absent.
    useACTION_BASE::DeclareFields(section, context);
    plrUSE_POSITION::ReadParams(section);
    enterDist = section.GetFloatDef("enterDist", enterDist);
    rayDivergence = section.GetFloatDef("rayDivergence", rayDivergence);
    maxDirDiff = section.GetFloatDef("maxDirDiff", maxDirDiff);
    edgeHighlightPriority = section.GetIntDef("edgeHighlightPriority", edgeHighlightPriority);
    cornerDragDist = section.GetFloatDef("cornerDragDist", cornerDragDist);
    cornerTurnDist = section.GetFloatDef("cornerTurnDist", cornerTurnDist);
    fromSprint = section.GetBoolDef("fromSprint", fromSprint);
}

// The caller owns the returned candidate and must delete it or hand it on; null means no entry is
// possible. It reads the user and context without raising flags, so both CanUse and Apply can call
// it.
hoCANDIDATE* plrHO_ENTER::FindEntryCandidate(useUSER& user, ctrlCONTEXT& context) const
{
    m3dMATR placement, userPlacement;
    bool fromLocator = false;
    // The locator key: the action's class name.
    const BRAND_ENTRY* entry = GetEntry();
    // The name doubles as the key into the locator map: after trg_ho_set_locator with typeLocator
    // "ho_enter" and nameLocator "loc_a", the action registered as "ho_enter" searches from the
    // instance "loc_a".
    const dsSTRID key(entry ? entry->name.CStr() : "");
    if (!GetUsePosition(user, context, key, placement, userPlacement, &fromLocator))
        return nullptr;
    static const fsmNAME_ID kWall(dsSTRID("wln"));
    const bool wall = EntryHasFlag(user, kWall);
    hoENTRY_QUERY query;
    query.user = user.owner;
    if (wall)
        query.flags |= hoQUERY_WALL;
    query.SetPlacements(placement, userPlacement, wall);
    if (fromSprint)
        query.mode = 7;
    // Zero or less keeps the query's own distance. This must come before the widening below, which
    // multiplies whatever distance is set by then.
    if (enterDist > 0.0f)
        query.distance = enterDist;
    // The player's input and view shape the search only in this case; on a wall or at a locator
    // the query keeps what SetPlacements gave it.
    if (!wall && !fromLocator) {
        const m3dV up = query.GetUp();
        m3dV direction = query.GetViewForward();
        const m3dV input = user.direction;
        // Weaker input sets no angle limit, and the ray follows the view.
        if (input.Length() > kInputMin) {
            const float angle = m3dAbs(m3dV::SignedAngleAroundAxisDeg(input, query.GetFacing(), up));
            const hoHIDEOUT_SYS::SETTINGS& settings = hoHIDEOUT_SYS::Settings();
            // From a sprint the input only has to agree with the facing: at 30 degrees the search
            // goes on along the view, at 50 it is given up.
            if (fromSprint) {
                if (angle > kSprintAngle)
                    return nullptr;
            } else {
                // There are two limits. If angleEnterHideout were 60 and angleEnterHideoutWide
                // 100, input at 40 would search the full distance, at 80 a distance scaled by
                // coeffEnterHideoutWide, and at 110 nothing. In the first two cases the ray
                // follows the input instead of the view.
                if (angle > settings.angleEnterHideoutWide)
                    return nullptr;
                if (angle > settings.angleEnterHideout)
                    query.distance *= settings.coeffEnterHideoutWide;
                direction = input;
            }
        }
        // The part along up is removed so that the ray stays level even when the camera looks up
        // or down. A direction parallel to up leaves nothing to normalize, and then no ray is set.
        direction = direction - up * m3dV::Dot(direction, up);
        if (direction.Normalize())
            query.SetRay(query.GetPosition() + up * kRayHeight, direction, up);
    }
    query.divergence = rayDivergence;
    query.maxDirDiff = maxDirDiff;
    // The query gets the context for refinement only in a pass with the UI bit; in other passes
    // the field stays at its default.
    if (context.GetPass() & ctrlPASS_UI)
        query.refinement = &context;
    return hoHIDEOUT_SYS::Search(query);
}

bool plrHO_ENTER::CanUse(useUSER* user, ctrlBASE* controller)
{
    auto* cover = dynamic_cast<plrCTRL_HO*>(controller);
    // When the basic test fails, an earlier highlight is withdrawn before leaving, whatever the
    // priority; the search is not run.
    if (!user || !user->context || !useACTION_BASE::CanUse(user, controller)) {
        if (cover)
            cover->WithdrawEdgeHighlight(this);
        return false;
    }
    hoCANDIDATE* candidate = FindEntryCandidate(*user, *user->context);
    // A priority of 0 switches highlighting off; any other value offers or withdraws with each
    // result.
    if (edgeHighlightPriority != 0 && cover) {
        if (candidate)
            cover->OfferEdgeHighlight(candidate, edgeHighlightPriority, this);
        else
            cover->WithdrawEdgeHighlight(this);
    }
    static const fsmNAME_ID kHintActive(dsSTRID("ho_enter_hint_active"));
    if (candidate)
        EntryRaiseFlag(*user, kHintActive);
    const bool found = candidate != nullptr;
    // The candidate served only as a test. Apply searches again and must cope with finding none,
    // as the user may have moved since.
    delete candidate;
    return found;
}

void plrHO_ENTER::Apply(useUSER* user, ctrlBASE* controller)
{
    // The base action is applied even if no candidate turns up afterwards.
    useACTION_BASE::Apply(user, controller);
    if (!user || !user->context)
        return;
    hoCANDIDATE* candidate = FindEntryCandidate(*user, *user->context);
    if (!candidate)
        return;
    float left = 0.0f, right = 0.0f;
    // The distances, the direction and the name are taken from the candidate now, because it is
    // handed to GetCoverUser below and neither used nor deleted here afterwards.
    candidate->GetEdgeDistances(left, right, true);
    const m3dV entryDirection = -EntryRow(candidate->GetEntryFrame(), 2);
    const dsSTRING name = candidate->objectName;
    dsREF_PTR<hoUSER> cover = hoHIDEOUT_SYS::GetCoverUser(candidate, user->owner);
    // The side: the one edge end that is near, else where the camera looks from.
    bool toRight = false;
    // With left 0.3 and right 4 only the left end is near, so the side is left. If both ends are
    // near, or neither is, the angle between the camera's view and the entry frame decides, and
    // without a camera the side stays left.
    if ((left < kNearEnd) != (right < kNearEnd)) {
        toRight = right < kNearEnd;
    } else if (const plrCAMERA_BASE* camera = EntryCamera(EntryEntity(*user))) {
        m3dMATR view;
        camera->GetViewMatrix(view);
        toRight = m3dV::SignedAngleAroundAxisDeg(EntryRow(view, 2), -entryDirection, EntryRow(view, 1)) > 0.0f;
    }
    cover->SetSide(toRight);
    const float toEnd = toRight ? right : left;
    // An end closer than cornerDragDist pulls the user onto it: with cornerDragDist 1 and 0.6 left
    // to the right end, the position becomes usableRight. Side and position are set before the
    // event goes out, so its receivers see the final values.
    if (cornerDragDist > toEnd)
        cover->SetEdgePosition(toRight ? cover->usableRight : cover->usableLeft);
    hoHANDLE_LIST list;
    list.users.Push(cover);
    static const dsSTRID kEnter("hideout__enter");
    plrSendBodyEvent(*user, kEnter, &list);

    static const dsEVENT_INDEX kEvent("OnEnterHO");
    const int32_t event = kEvent.Get();
    dsFIXED_PARAM_LIST<2> params;
    dsDATA who;
    // Without an owner the "user" parameter is still sent, but as an empty value.
    if (user->owner)
        dsDataFromObjectRef(who, user->owner->GetSslObj());
    params.Add(dsSTRID("user"), who);
    params.Add(dsSTRID("hideout"), dsDATA::FromString(name));
    dsEVENT_MGR::FireEvent(event, &params);
    if (auto* ho = dynamic_cast<plrCTRL_HO*>(controller))
        ho->WithdrawEdgeHighlight(this);
}

// --- ho_enter_floor and ho_enter_from_locator -------------------------------------------

void plrHO_ENTER_FLOOR::DeclareFields(const psSECTION& section, const char* context)
{
    plrHO_ENTER::DeclareFields(section, context);
    nameHintHi = section.GetStrIdDef("nameHintHi", nameHintHi);
    nameHintLo = section.GetStrIdDef("nameHintLo", nameHintLo);
    // Gives the hint a value before the first successful CanUse.
    currentHint = nameHintHi;
}

bool plrHO_ENTER_FLOOR::AcceptCandidate(const useUSER& /*user*/, const hoCANDIDATE& /*candidate*/) { return true; }

// A user without a processor counts as not busy.
bool plrHO_ENTER_FLOOR::IsProcessorBusy(const useUSER& user)
{
    const usePROCESSOR* processor = useFindProcessor(user.owner);
    return processor && !processor->GetCurSmtObj().IsNull();
}

void plrHO_ENTER_FLOOR::GetHintName(dsSTRID& name, useUSER* /*user*/, ctrlBASE* /*controller*/) const
{
    // Returns what the last successful CanUse chose; a failed one leaves the earlier hint in
    // place.
    name = currentHint;
}

bool plrHO_ENTER_FLOOR::CanUse(useUSER* user, ctrlBASE* controller)
{
    // Calls the base action's test directly, not that of plrHO_ENTER, so this variant neither
    // touches the edge highlight nor raises "ho_enter_hint_active".
    if (!user || !user->context || !useACTION_BASE::CanUse(user, controller))
        return false;
    static const fsmNAME_ID kEvaled(dsSTRID("ho_enter_evaled"));
    static const fsmNAME_ID kNoRoll(dsSTRID("disable_roll"));
    // Raised before the busy test and the search, so it tells only that the action was evaluated;
    // "disable_roll" further down is raised only when an entry was found.
    EntryRaiseFlag(*user, kEvaled);
    if (IsProcessorBusy(*user))
        return false;
    hoCANDIDATE* candidate = FindEntryCandidate(*user, *user->context);
    if (!candidate)
        return false;
    // From here on the candidate is owned by this function, so each way out has to delete it.
    if (!AcceptCandidate(*user, *candidate) || !candidate->FreeSpaceTest(0.2f, 0.5f, 0.3f)) {
        delete candidate;
        return false;
    }
    currentHint = candidate->IsHigh() ? nameHintHi : nameHintLo;
    EntryRaiseFlag(*user, kNoRoll);
    delete candidate;
    return true;
}

// Refuses without a search, a flag or a highlight.
bool plrHO_ENTER_FROM_LOCATOR::CanUse(useUSER* /*user*/, ctrlBASE* /*controller*/) { return false; }

// --- the locator triggers ------------------------------------------------------------------

bool plrTRG_HO_SET_LOCATOR::Execute(ctrlCONTEXT& context)
{
    if (!context.Lookup(gCtrlKeyParamList) || !context.Lookup(gCtrlKeyUser))
        return false;
    dsSTRING name, type;
    // Both texts must be present and not empty, so an entry cannot be cleared by sending an empty
    // name.
    if (!EntryParamText(context, "nameLocator", name) || name.IsEmpty() ||
        !EntryParamText(context, "typeLocator", type) || type.IsEmpty())
        return false;
    plrINFO_LOCATOR* info = EntryInfoLocator(context);
    if (!info)
        return false;
    // A later name for the same type replaces the earlier one; other types keep theirs.
    info->names[type.CStr()] = name.CStr();
    return true;
}

bool plrTRG_HO_ENTER_BY_LOCATOR::Execute(ctrlCONTEXT& context)
{
    auto* user = static_cast<useUSER*>(context.Lookup(gCtrlKeyUser));
    if (!context.Lookup(gCtrlKeyParamList) || !user)
        return false;
    dsSTRING name;
    EntryParamText(context, "nameLocator", name);
    m3dMATR placement;
    if (!name.IsEmpty()) {
        // A name that matches no scene instance fails outright; the user's own position is used
        // only when no name was given.
        if (!EntryLocatorMatrix(name.CStr(), placement))
            return false;
    } else {
        entENTITY* entity = EntryEntity(*user);
        objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
        if (!instance || !context.Lookup(gCtrlKeyEntUser))
            return false;
        instance->GetMatrix(placement);
        // Moves the position along the instance's forward row: standing at 10 on an axis and
        // facing along it, the search starts at 10.2.
        for (int i = 0; i < 3; ++i)
            placement.m[3][i] += placement.m[2][i] * kAhead;
    }
    hoENTRY_QUERY query;
    query.user = user->owner;
    // One matrix serves as both placements, and no ray, distance or divergence is set, so the
    // query's defaults apply.
    query.SetPlacements(placement, placement, false);
    hoCANDIDATE* candidate = hoHIDEOUT_SYS::Search(query);
    if (!candidate)
        return false;
    // Takes over the candidate. Unlike Apply, this path picks no side, pulls to no corner and
    // fires no "OnEnterHO".
    AttachCoverUser(*user, candidate);
    return true;
}

// --- registration ----------------------------------------------------------------------------

bool plrRegisterCoverEntry()
{
    BRAND_KIND* controllers = ctrlGetControllerBrand();
    BRAND_FACTORY* triggers = ctrlGetTriggerBrand();
    // Nothing to register into counts as success; a missing "ctrl_plain" below does not.
    if (!controllers || !triggers)
        return true;
    (void)EntryInfoLocatorKey();
    if (!controllers->FindDesc("ctrl_plain"))
        return false;
    // The test keeps an earlier registration when this runs again.
    if (!controllers->FindDesc("plr_ctrl_ho"))
        BrandRegisterKindClass(controllers, "plr_ctrl_ho", "ctrl_plain", &BrandCreateDesc<plrCTRL_HO_DESC>,
                               &BrandCopyDesc<plrCTRL_HO_DESC>, &CreateCtrlHo, plrCTRL_HO_DESC::s_classMask,
                               &ctrlGetPlainMask());
    // The order matters: "ho_enter" must exist before the two classes placed below it, and the
    // chain stops at the first failure. "ho_event" uses the same class as "ho_enter" but sits
    // below "base".
    return controllers->FindDesc("plr_ctrl_ho") &&
           RegisterClassBelow<plrHO_ENTER>("ho_enter", "use_action_base", triggers) &&
           RegisterClassBelow<plrHO_ENTER_FLOOR>("ho_enter_floor", "ho_enter", triggers) &&
           RegisterClassBelow<plrHO_ENTER_FROM_LOCATOR>("ho_enter_from_locator", "ho_enter", triggers) &&
           RegisterClassBelow<plrHO_ENTER>("ho_event", "base", triggers) &&
           RegisterClassBelow<plrTRG_HO_ENTER_BY_LOCATOR>("trg_ho_enter_by_locator", "base", triggers) &&
           RegisterClassBelow<plrTRG_HO_SET_LOCATOR>("trg_ho_set_locator", "base", triggers);
}
