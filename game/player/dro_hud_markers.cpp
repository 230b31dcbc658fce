/*
 * Defines the HUD's marker kinds: where each marker sits in the world, which icon entries it adds
 * to its HUD events and when it shows or hides itself. A marker is made by a factory from the
 * table at the end and then set up by Init from a parameter list; an Init that returns false means
 * a required entry or object was missing. Most kinds follow an entity through EntityPoint, which
 * lifts the marker against gravity, while the multiplayer points stay at a fixed position. The
 * derived classes override the icon entries and the visibility rules on top of that.
 */
#include "game/player/dro_hud_markers.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_param_list.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/obj/obj_instance.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravity/grav_body.h"
#include "game/player/hud_safe_zone_marker.h"

namespace {

// Threshold below which an offset or a gravity component counts as zero.
constexpr float kMarkerTiny = 1e-6f;
// Used both as the fade time after an icon changes state and as the delay between hiding an
// experience marker and expiring it.
constexpr float kMarkerFade = 0.6f;
constexpr float kMarkerEndless = 100500.0f;

// The visibility flags of an entity kind by its name.
struct MARKER_FLAGS {
    // Matched as text against the kind passed to the droMARKER_ENTITY constructor, so a spelling
    // here must equal the one in the registration table.
    const char* kind;
    bool edge;
    bool onlySwitched;
    bool culled;
};
constexpr MARKER_FLAGS kMarkerFlags[] = {
    {"WeaponMarker", false, true, true},          {"AmmoMarker", false, true, true},
    {"EnemyMarker", false, true, false},          {"AllyMarker", false, true, true},
    {"NeutralMarker", false, true, true},         {"BleedingMateMarker", true, false, false},
    {"SmtObjNeedHelpMarker", true, false, false}, {"MPIconEnemy", false, false, true},
    {"MPIconFriend", false, false, true},         {"MPIconCoop", false, true, true},
    {"GrenadeIndicator", true, false, true},      {"MPKingOfGravity", true, false, false},
    {"MPSafeZone", true, false, false},           {"MPExperience", true, false, false},
};

// Callers usually pass the member's current value as the fallback, so a missing entry leaves the
// default in place.
float MarkerParamFloat(const dsPARAM_LIST_VIEW& params, const char* key, float fallback)
{
    const dsPARAM* entry = params.FindByName(key);
    return entry ? entry->value.AsFloat() : fallback;
}

int32_t MarkerParamInt(const dsPARAM_LIST_VIEW& params, const char* key, int32_t fallback)
{
    const dsPARAM* entry = params.FindByName(key);
    return entry ? entry->value.AsInt() : fallback;
}

dsSTRING MarkerParamString(const dsPARAM_LIST_VIEW& params, const char* key)
{
    const dsPARAM* entry = params.FindByName(key);
    return entry ? entry->value.AsString() : dsSTRING();
}

// The gravity direction at a point: the gravity manager's, else down.
m3dV MarkerGravityDirAt(const m3dV& point)
{
    // The gravity manager is looked up on each call, so its absence is tolerated at any time.
    if (const droGRAVITY* gravity = droGetGravity())
        return gravity->GetGravityDirAt(point);
    return m3dV{0.0f, -1.0f, 0.0f};
}

template <class MARKER>
plrOBSERVABLE* MarkerMake()
{
    return new MARKER();
}

}   // namespace

// Moves the reference point against gravity by heightOffset plus one further amount: the custom
// offset if it is positive, otherwise the box size along the first axis, in the order x, y, z, on
// which gravity has a component. With gravity (0, -1, 0), heightOffset 0.2 and a box 1.5 high, the
// marker ends 1.7 above the reference.
m3dV droMarkerLift(const m3dV& reference, const float boxSize[3], const m3dV& gravity, float heightOffset,
                   float customOffset)
{
    float lift = heightOffset;
    // A zero or negative custom offset is treated as not given and falls through to the box.
    if (customOffset > kMarkerTiny)
        lift += customOffset;
    else if (std::fabs(gravity.x) > kMarkerTiny)
        lift += boxSize[0];
    else if (std::fabs(gravity.y) > kMarkerTiny)
        lift += boxSize[1];
    else if (std::fabs(gravity.z) > kMarkerTiny)
        lift += boxSize[2];
    // Gravity is expected as a direction, since its length would scale the lift. A zero vector
    // leaves the reference point unchanged.
    return reference - gravity * lift;
}

// --- the entity family ----------------------------------------------------------------------

droMARKER_ENTITY::droMARKER_ENTITY(const char* kind) : m_kind(kind)
{
    // A kind without a row keeps the default flags of the class.
    for (const MARKER_FLAGS& flags : kMarkerFlags)
        if (std::strcmp(flags.kind, kind) == 0) {
            m_edge = flags.edge;
            m_switch = flags.onlySwitched;
            m_culled = flags.culled;
        }
}

bool droMARKER_ENTITY::Init(const dsPARAM_LIST_VIEW& params)
{
    if (!plrOBSERVABLE_ENTITY::Init(params))
        return false;
    // Read after the base class has accepted the parameters, because a rejected marker needs no
    // further setup.
    customOffset = MarkerParamFloat(params, "customOffset", customOffset);
    return true;
}

// Returns false and leaves the output untouched when the entity has no instance to take a position
// and box from.
bool droMARKER_ENTITY::EntityPoint(m3dV& out) const
{
    entENTITY* entity = GetEntity();
    objINSTANCE* instance = entInstanceOf(entity);
    if (!instance)
        return false;
    m3dV reference;
    instance->GetPos(reference);
    const m3dOBOX box = instance->GetOBox();
    // Starts from the gravity at the entity's position; a body of the entity's own gravity
    // property overrides it below.
    m3dV gravity = MarkerGravityDirAt(reference);
    if (propGRAVITY* property = droFindGravityProperty(entity))
        if (gravBODY* body = property->GetBody0()) {
            // The property's own gravity, as a direction: a weightless
            // entity's marker sits at its reference point.
            gravity = body->GetGravityVector();
            // Normalizing fails for a vector without length, and the explicit zero then keeps
            // droMarkerLift from moving the point.
            if (!gravity.Normalize())
                gravity = {0.0f, 0.0f, 0.0f};
        }
    out = droMarkerLift(reference, box.size, gravity, GetKindValue(), customOffset);
    return true;
}

bool droMARKER_ENTITY::GetPosition(m3dV& out) const { return EntityPoint(out); }

// The angle between gravity at the listener and gravity at the entity, measured around the given
// direction. It is zero where both agree, so a marker tilts only when the entity stands under a
// different gravity. Without an instance the gravity at the origin is used.
float droMARKER_ENTITY::GetRotation(const m3dV& listener, const m3dV& direction) const
{
    m3dV at{0.0f, 0.0f, 0.0f};
    if (objINSTANCE* instance = entInstanceOf(GetEntity()))
        instance->GetPos(at);
    return m3dV::SignedAngleAroundAxisDeg(MarkerGravityDirAt(listener), MarkerGravityDirAt(at), direction);
}

// --- items ----------------------------------------------------------------------------------

bool droMARKER_ITEM::Init(const dsPARAM_LIST_VIEW& params)
{
    if (!droMARKER_ENTITY::Init(params))
        return false;
    itemType = MarkerParamString(params, "itemType");
    // The type is sent as the icon's name, so an item without one is refused.
    if (itemType.IsEmpty())
        return false;
    markerOffset = MarkerParamFloat(params, "markerOffset", markerOffset);
    // Derived after the read so that it reflects the final offset, whichever of parameter or
    // default supplied it. A negative offset counts too.
    hasMarkerOffset = std::fabs(markerOffset) > kMarkerTiny;
    quantityLimited = true;
    return true;
}

void droMARKER_ITEM::AppendAddEntries(dsVECTOR_PARAM_LIST& params) const
{
    static const dsSTRID kIconName("iconName");
    params.Add(kIconName, dsDATA::FromString(itemType));
}

// Lifting the cull only clears the flag; it does not show the marker again.
void droMARKER_ITEM::SetQuantityCulled(bool culled)
{
    if (culled)
        Hide();
    suppressed = culled;
}

void droMARKER_ITEM::Show()
{
    droMARKER_ENTITY::Show();
    // An explicit show ends the suppression, so the flag cannot stay set on a marker that has just
    // been shown.
    suppressed = false;
}

// --- multiplayer icons ----------------------------------------------------------------------

bool droMARKER_MP_ICON::Init(const dsPARAM_LIST_VIEW& params)
{
    if (!droMARKER_ENTITY::Init(params))
        return false;
    nickName = MarkerParamString(params, "nickName");
    // The nickname is part of the icon text, so an icon without one is refused.
    if (nickName.IsEmpty())
        return false;
    const int32_t team = MarkerParamInt(params, "team", -1);
    // Team 1 is blue and team 2 red; any other number, including the -1 of a missing entry, gets a
    // default string.
    colour = team == 1 ? dsSTRING("blue") : team == 2 ? dsSTRING("red") : dsSTRING();
    state = "idle";
    return true;
}

// Builds the icon tag followed by the name: state "idle", team 1 and nickname "Ann" give
// "|idle_blue| Ann". The state and colour strings are therefore part of the format the HUD
// receives, not just labels.
dsSTRING droMARKER_MP_ICON::IconText() const
{
    dsSTRING text("|");
    text += state;
    text += "_";
    text += colour;
    text += "| ";
    text += nickName;
    return text;
}

void droMARKER_MP_ICON::AppendAddEntries(dsVECTOR_PARAM_LIST& params) const
{
    static const dsSTRID kIconName("iconName"), kIconColor("iconColor");
    params.Add(kIconName, dsDATA::FromString(IconText()));
    params.Add(kIconColor, dsDATA::FromString(colour));
}

// The text is sent again because SetIcon can change the state inside it; the colour goes out with
// the add entries only.
void droMARKER_MP_ICON::AppendUpdateEntries(dsVECTOR_PARAM_LIST& params) const
{
    static const dsSTRID kIconName("iconName");
    params.Add(kIconName, dsDATA::FromString(IconText()));
}

bool droMARKER_MP_ICON::SetIcon(const dsPARAM_LIST_VIEW& params)
{
    entENTITY* entity = plrParamEntity(params, "object");
    // A request naming another entity is declined without changing this marker.
    if (!entity || entity != GetEntity())
        return false;
    const dsSTRING requested = MarkerParamString(params, "state");
    if (requested.IsEmpty())
        return false;
    state = requested;
    // Restarted on each accepted request, even when the state is the same as before.
    fadeTimer = kMarkerFade;
    return true;
}

// Returns true when it changed the visibility. Without forceShowAll a visible marker is hidden, so
// one shown through ShowByParams does not outlast the next call here. With it, the marker follows
// the view frustum, and the tests against visible limit Show and Hide to actual changes.
bool droMARKER_MP_ICON_ENEMY::KindUpdate(const plrOBSERVER_VIEW&)
{
    if (!forceShowAll) {
        if (!visible)
            return false;
        Hide();
        return true;
    }
    if (inViewFrustum && !visible) {
        Show();
        return true;
    }
    if (!inViewFrustum && visible) {
        Hide();
        return true;
    }
    return false;
}

void droMARKER_MP_ICON_ENEMY::AppendAddEntries(dsVECTOR_PARAM_LIST& params) const
{
    static const dsSTRID kIconName("iconName"), kIconColor("iconColor");
    // The bare nickname replaces the state tag used by the base class.
    params.Add(kIconName, dsDATA::FromString(nickName));
    params.Add(kIconColor, dsDATA::FromString(colour));
}

void droMARKER_MP_ICON_ENEMY::AppendUpdateEntries(dsVECTOR_PARAM_LIST& params) const
{
    // Readers take the first entry of a key: the name alone.
    static const dsSTRID kIconName("iconName");
    params.Add(kIconName, dsDATA::FromString(nickName));
    params.Add(kIconName, dsDATA::FromString(IconText()));
}

// The forceShowAll entry is handled first and alone: an "object" entry in the same list is then
// not looked at. Without an entity a visible marker is hidden. The result is true only for that
// hide; showing the marker still returns false.
bool droMARKER_MP_ICON_ENEMY::ShowByParams(const dsPARAM_LIST_VIEW& params)
{
    if (const dsPARAM* force = params.FindByName("forceShowAll")) {
        forceShowAll = force->value.AsBool();
        return false;
    }
    entENTITY* entity = plrParamEntity(params, "object");
    if (!entity) {
        if (!visible)
            return false;
        Hide();
        return true;
    }
    if (entity == GetEntity() && !visible)
        Show();
    return false;
}

// --- multiplayer points ---------------------------------------------------------------------

bool droMARKER_MP_POINT::Init(const dsPARAM_LIST_VIEW& params)
{
    // The object is used for its script name only, so unlike the entity kinds it need not be an
    // entity.
    const dsPARAM* entry = params.FindByName("object");
    const sslOBJ_REF object = entry ? entry->value.ToSslRef() : sslOBJ_REF();
    if (object.IsNull())
        return false;
    char number[32];
    // An object named "flag" and the number 7 give "flag_observable_7". Matches relies on the
    // object's name being contained in this text.
    std::snprintf(number, sizeof number, "_observable_%i", int(plrNextObservableNumber()));
    name = object.GetName();
    name += number;
    cullingDistance = MarkerParamFloat(params, "cullingDistance", cullingDistance);
    // Read once; the point does not follow the object afterwards. A missing coordinate becomes 0.
    point = {MarkerParamFloat(params, "MPPointPosX", 0.0f), MarkerParamFloat(params, "MPPointPosY", 0.0f),
             MarkerParamFloat(params, "MPPointPosZ", 0.0f)};
    return true;
}

bool droMARKER_MP_POINT::GetPosition(m3dV& out) const
{
    // Placed one gravity direction length against gravity: with (0, -1, 0), a point at height 3 is
    // marked at height 4.
    out = point - MarkerGravityDirAt(point);
    return true;
}

bool droMARKER_MP_POINT::Matches(const dsPARAM_LIST_VIEW& params) const
{
    const dsPARAM* entry = params.FindByName("object");
    const sslOBJ_REF object = entry ? entry->value.ToSslRef() : sslOBJ_REF();
    if (object.IsNull())
        return false;
    const dsSTRING named = object.GetName();
    // An empty name must be refused first, because strstr finds an empty string in every text.
    return !named.IsEmpty() && std::strstr(name.CStr(), named.CStr()) != nullptr;
}

// --- experience -----------------------------------------------------------------------------

bool droMARKER_MP_EXPERIENCE::Init(const dsPARAM_LIST_VIEW& params)
{
    if (!droMARKER_ENTITY::Init(params))
        return false;
    exp = MarkerParamInt(params, "exp", exp);
    timeUpdatePos = MarkerParamFloat(params, "timeUpdatePos", timeUpdatePos);
    timeVisible = MarkerParamFloat(params, "timeVisible", timeVisible);
    // Gives GetPosition a point to fall back on should the entity's instance vanish before the
    // first query.
    EntityPoint(m_frozen);
    Show();
    fadeTimer = kMarkerEndless;
    return true;
}

// Follows the entity while elapsed has not passed timeUpdatePos, then keeps the point stored by
// the last query within that time. Unlike EntityPoint it always succeeds, so the marker outlives
// its entity.
bool droMARKER_MP_EXPERIENCE::GetPosition(m3dV& out) const
{
    m3dV now;
    if (elapsed <= timeUpdatePos && EntityPoint(now))
        m_frozen = now;
    out = m_frozen;
    return true;
}

void droMARKER_MP_EXPERIENCE::AppendAddEntries(dsVECTOR_PARAM_LIST& params) const
{
    static const dsSTRID kIconName("iconName");
    char text[48];
    // For exp 50 the text is "UI_XP_GAIN, 50".
    std::snprintf(text, sizeof text, "UI_XP_GAIN, %i", int(exp));
    params.Add(kIconName, dsDATA::FromString(dsSTRING(text)));
}

void droMARKER_MP_EXPERIENCE::SendUpdate(const plrMARKER_UPDATE& update)
{
    droMARKER_ENTITY::SendUpdate(update);
    // Each call adds one frame's time, so the lifetime is right only if this runs once per frame.
    elapsed += gsFRAME_STATE::GetFrameTime();
    if (elapsed > timeVisible && visible)
        Hide();
    // Hiding and expiring are separate steps: with timeVisible 2, the marker hides once elapsed
    // passes 2 and is marked expired once it passes 2.6.
    if (elapsed > timeVisible + kMarkerFade)
        expired = true;
}

// --- the registration -----------------------------------------------------------------------

namespace {

// A factory is a plain function pointer without arguments, so the kind's name is built into each
// instantiation as a template argument.
template <const char* KIND>
plrOBSERVABLE* MarkerMakePoint()
{
    return new droMARKER_MP_POINT(KIND);
}
template <const char* KIND>
plrOBSERVABLE* MarkerMakeItem()
{
    return new droMARKER_ITEM(KIND);
}
template <const char* KIND>
plrOBSERVABLE* MarkerMakeEntity()
{
    return new droMARKER_ENTITY(KIND);
}
template <const char* KIND>
plrOBSERVABLE* MarkerMakeIcon()
{
    return new droMARKER_MP_ICON(KIND);
}

// Named arrays, because a string literal cannot itself be a template argument.
constexpr char kCaptureRed[] = "MPPointCaptureRed";
constexpr char kCaptureBlue[] = "MPPointCaptureBlue";
constexpr char kDefendRed[] = "MPPointDefendRed";
constexpr char kDefendBlue[] = "MPPointDefendBlue";
constexpr char kWeapon[] = "WeaponMarker";
constexpr char kAmmo[] = "AmmoMarker";
constexpr char kEnemy[] = "EnemyMarker";
constexpr char kAlly[] = "AllyMarker";
constexpr char kNeutral[] = "NeutralMarker";
constexpr char kBleeding[] = "BleedingMateMarker";
constexpr char kNeedHelp[] = "SmtObjNeedHelpMarker";
constexpr char kFriend[] = "MPIconFriend";
constexpr char kCoop[] = "MPIconCoop";
constexpr char kGrenade[] = "GrenadeIndicator";
constexpr char kKing[] = "MPKingOfGravity";
constexpr char kSafeZone[] = "MPSafeZone";

struct MARKER_KIND {
    const char* name;
    plrOBSERVABLE_FACTORY make;
};
// Pairs each registered name with its factory. Kinds that share a class differ only in the name
// passed on, from which the entity family looks up its flags in kMarkerFlags. The two literal
// names belong to classes that are constructed without a kind argument. A new entity kind needs a
// row here, and one there if the default flags do not suit it.
constexpr MARKER_KIND kMarkerKinds[] = {
    {kCaptureRed, &MarkerMakePoint<kCaptureRed>}, {kCaptureBlue, &MarkerMakePoint<kCaptureBlue>},
    {kDefendRed, &MarkerMakePoint<kDefendRed>},   {kDefendBlue, &MarkerMakePoint<kDefendBlue>},
    {kWeapon, &MarkerMakeItem<kWeapon>},          {kAmmo, &MarkerMakeItem<kAmmo>},
    {kEnemy, &MarkerMakeEntity<kEnemy>},          {kAlly, &MarkerMakeEntity<kAlly>},
    {kNeutral, &MarkerMakeEntity<kNeutral>},      {kBleeding, &MarkerMakeEntity<kBleeding>},
    {kNeedHelp, &MarkerMakeEntity<kNeedHelp>},    {"MPIconEnemy", &MarkerMake<droMARKER_MP_ICON_ENEMY>},
    {kFriend, &MarkerMakeIcon<kFriend>},          {kCoop, &MarkerMakeIcon<kCoop>},
    {kGrenade, &MarkerMakeEntity<kGrenade>},      {kKing, &MarkerMakeEntity<kKing>},
    {kSafeZone, &hudCreateSafeZoneMarker},        {"MPExperience", &MarkerMake<droMARKER_MP_EXPERIENCE>},
};

}   // namespace

// Always answers true; the result says nothing about individual kinds.
bool droRegisterHudMarkers()
{
    for (const MARKER_KIND& kind : kMarkerKinds)
        plrAddObservableKind(kind.name, kind.make);
    return true;
}
