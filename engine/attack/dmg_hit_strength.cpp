/*
 * Adds up the damage a victim takes into a strength that fades with time, and asks a script for a
 * reaction when the strength meets a threshold. Sections are read into an entry with settings per
 * damage type, whose thresholds are sorted by lower bound. Evaluate picks the settings for a hit,
 * adds its damage, derives tags from it and offers the matching thresholds from the highest down
 * until the script accepts one. Fade, run between hits, shrinks the strength and counts down the
 * timer that holds back further reactions. The last part exposes the strength and its tags to
 * scripts.
 */
#include "engine/attack/dmg_hit_strength.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/actor/ent_entity.h"
#include "engine/attack/dmg_simple_damage_ref.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

constexpr float kStrengthTiny = 0.000001f;
// Stands for "inf" in a bound; being finite, it can be compared, negated and sorted like other
// bounds.
constexpr float kStrengthInfinity = 2000000.0f;
// Multiplying by a fade factor never quite reaches zero, so Fade drops anything below this to 0.
constexpr float kStrengthFadeFloor = 0.001f;
const char* const kStrengthDefaultCurve = "0;1|888;1";

struct STRENGTH_NAMES {
    dsSTRID common{"common"};
    dsSTRID low{"low"};
    dsSTRID alive{"alive"};
    dsSTRID front{"front"};
    dsSTRID back{"back"};
    dsSTRID left{"left"};
    dsSTRID right{"right"};
    dsSTRID onHitStrength{"OnHitStrength"};
};

const STRENGTH_NAMES& StrengthNames()
{
    // Built on the first call, so the ids do not depend on the order in which source files
    // initialise their globals.
    static const STRENGTH_NAMES names;
    return names;
}

float StrengthBound(const psARRAY& array, int i)
{
    // The two infinity words are tested as text first, since they are not numbers; everything else
    // is read as a float.
    const dsSTRING text = array.GetString(i, dsSTRING(""));
    if (text == "-inf")
        return -kStrengthInfinity;
    if (text == "inf")
        return kStrengthInfinity;
    return array.GetFloat(i, 0.0f);
}

void StrengthAddTag(dsVECTOR<dsSTRID>& tags, dsSTRID tag)
{
    // Tag lists act as small sets in order of arrival: invalid and repeated tags are dropped.
    // Clear relies on this when it stops at the first match.
    if (tag.IsValid() && std::find(tags.begin(), tags.end(), tag) == tags.end())
        tags.Push(tag);
}

// The hit tags: the side the attacker stands on and "alive".
dsVECTOR<dsSTRID> StrengthHitTags(const dmgSIMPLE_DAMAGE& damage, objINSTANCE* victim, bool alive)
{
    dsVECTOR<dsSTRID> tags;
    m3dV direction;
    if (victim && damage.GetSourceDirection(victim, direction)) {
        m3dMATR m;
        victim->GetMatrix(m);
        // Row 1 of the victim's matrix serves as its up axis and row 2 as its facing.
        const m3dV up{m.m[1][0], m.m[1][1], m.m[1][2]};
        const m3dV facing{m.m[2][0], m.m[2][1], m.m[2][2]};
        // Both in the plane across the up axis.
        const m3dV f = facing - up * m3dV::Dot(up, facing);
        // Removing the part along up means that a hit from higher or lower ground still gets the
        // side it comes from.
        const m3dV d = direction - up * m3dV::Dot(up, direction);
        const m3dV c = m3dV::Cross(f, d);
        // Sine and cosine parts of the angle from facing to the damage direction. With facing
        // (0,0,1), up (0,1,0) and direction (1,0,0), x is 0 and y is 1, which is 90 degrees and
        // "right".
        const float y = m3dV::Dot(up, c);
        const float x = m3dV::Dot(f, d);
        // A hit straight along up leaves x and y near 0; atan2 would then give 0 degrees and a
        // false "back", so no side is added.
        if (m3dV::Dot(up, up) > kStrengthTiny && (std::fabs(x) > kStrengthTiny || std::fabs(y) > kStrengthTiny))
            StrengthAddTag(tags, dmgHitSide(std::atan2(y, x) * 57.29578f));
    }
    if (alive)
        StrengthAddTag(tags, StrengthNames().alive);
    return tags;
}

// The script's answer: true only for a function that exists, runs and
// returns true.
bool StrengthCallReaction(const sslOBJ_REF& script, dsSTRID function, const dsDATA& strength,
                          const dmgSIMPLE_DAMAGE& damage)
{
    if (!script || !function.IsValid())
        return false;
    dsDATA arguments[2] = {strength, dmgMakeSimpleDamageValue(damage)};
    dsDATA result;
    // A call that fails counts as a refusal, and its result is not read.
    if (!script.CallFuncByName(function, arguments, 2, &result).IsOk())
        return false;
    return result.AsInt() != 0;
}

}   // namespace

dsSTRID dmgHitSide(float degrees)
{
    // The angle is that of the damage's direction against the facing, so a small one means a hit
    // from behind. 59 gives back, 60 and 129 give right, 130 and 180 give front; negative angles
    // mirror this with left.
    if (std::fabs(degrees) < 60.0f)
        return StrengthNames().back;
    if (degrees > 0.0f && degrees < 130.0f)
        return StrengthNames().right;
    if (degrees < 0.0f && degrees > -130.0f)
        return StrengthNames().left;
    return StrengthNames().front;
}

void dmgHIT_THRESHOLD::Parse(dsSTRID keyName, const dsDATA& value)
{
    key = keyName;
    // Reset first, because Read parses into an existing threshold when the key repeats. A value
    // that is no array, or an empty one, leaves the count at 0, and such a threshold matches
    // nothing.
    boundCount = 0;
    lower = upper = 0.0f;
    psARRAY array;
    if (psDataToArray(value, array) && array.Count() > 0) {
        // One element is a minimum without upper limit, two are a range, and further ones are
        // ignored. A range given as 30, 10 is stored as 10 to 30.
        boundCount = array.Count() >= 2 ? 2 : 1;
        lower = StrengthBound(array, 0);
        upper = boundCount == 2 ? StrengthBound(array, 1) : 0.0f;
        if (boundCount == 2 && lower > upper)
            std::swap(lower, upper);
    }
    tags.Clear();
    const char* text = keyName.IsValid() ? keyName.GetStr() : "";
    // The key doubles as the tag list: "low__front" gives the tags "low" and "front". Empty parts,
    // as from a leading "__", are skipped.
    for (const char* start = text;;) {
        const char* split = std::strstr(start, "__");
        const dsSTRING part = split ? dsSTRING(start, int(split - start)) : dsSTRING(start);
        if (!part.IsEmpty())
            StrengthAddTag(tags, dsSTRID(part.CStr()));
        if (!split)
            break;
        start = split + 2;
    }
}

bool dmgHIT_THRESHOLD::Matches(float value) const
{
    // The tolerance keeps a strength that sits on a bound inside the range despite rounding.
    if (boundCount == 2)
        return lower - kStrengthTiny <= value && value <= upper + kStrengthTiny;
    return boundCount == 1 && value >= lower - kStrengthTiny;
}

bool dmgHIT_THRESHOLD::HasTag(dsSTRID tag) const { return std::find(tags.begin(), tags.end(), tag) != tags.end(); }

dmgHIT_TYPE_SETTINGS::dmgHIT_TYPE_SETTINGS()
{
    // One shared default curve.
    static const dsREF_COUNT_PTR<m3dSPL_LINEAR1D> shared = [] {
        auto* curve = new dsREF_OBJECT<m3dSPL_LINEAR1D>();
        m3dSplineFromText(kStrengthDefaultCurve, *curve);
        return dsREF_COUNT_PTR<m3dSPL_LINEAR1D>(curve);
    }();
    // All settings start with this one curve object, and copies share their curve too, so editing
    // it in place would change it for each holder.
    degradation = shared;
}

void dmgHIT_TYPE_SETTINGS::Read(const psSECTION& section)
{
    for (int i = 0; i < section.Count(); ++i) {
        const dsDATA value = section.GetValueAt(i);
        // Only array values are thresholds; the plain settings of the same section are read by
        // name after the loop.
        if (psValueKind(value) != PS_KIND_ARRAY)
            continue;
        const dsSTRID key = section.GetKeyName(i);
        dmgHIT_THRESHOLD* found = nullptr;
        // A key already present, for instance one taken over from a parent, is replaced and a new
        // one is added, so a section can override single thresholds.
        for (dmgHIT_THRESHOLD& threshold : thresholds)
            if (threshold.key == key)
                found = &threshold;
        if (!found)
            found = &thresholds.PushDefault();
        found->Parse(key, value);
    }
    // Evaluate walks this list from the end and needs it ascending. Thresholds with equal lower
    // bounds keep their order here, so the later one is offered first.
    std::stable_sort(thresholds.begin(), thresholds.end(),
                     [](const dmgHIT_THRESHOLD& a, const dmgHIT_THRESHOLD& b) { return a.lower < b.lower; });
    // The current values are the defaults, so a missing key keeps what was inherited or read
    // before.
    fadeSpeed = section.GetFloatDef("fadeSpeed", fadeSpeed);
    timeSparse = section.GetFloatDef("timeSparse", timeSparse);
    isNoSparse = section.GetBoolDef("isNoSparse", isNoSparse ? 1 : 0) != 0;
    if (!section.GetStringDef("degradation", dsSTRING("")).IsEmpty())
        section.GetSpline("degradation", degradation);
}

const dmgHIT_TYPE_SETTINGS* dmgHIT_SYSTEM_ENTRY::Find(dsSTRID typeName) const
{
    // The result points into the vector and is valid only until types is changed.
    for (const dmgHIT_TYPE_SETTINGS& settings : types)
        if (settings.name == typeName)
            return &settings;
    return nullptr;
}

void dmgHIT_SYSTEM_ENTRY::CopySettings(const dmgHIT_SYSTEM_ENTRY& other)
{
    if (&other == this)
        return;
    // The other entry's list replaces this one; the two are not merged.
    types = other.types;
    sslFunc = other.sslFunc;
    timeSparse = other.timeSparse;
}

void dmgHIT_SYSTEM_ENTRY::Read(const psSECTION& section)
{
    psSECTION strength;
    if (section.ReadSection("hit_strength", strength) && !strength.IsNull()) {
        for (int i = 0; i < strength.Count(); ++i) {
            psSECTION sub;
            if (!psDataToSection(strength.GetValueAt(i), sub) || sub.IsNull())
                continue;
            const dsSTRID typeName = strength.GetKeyName(i);
            // Find returns a const pointer, but the element belongs to this entry, which is not
            // const here.
            auto* settings = const_cast<dmgHIT_TYPE_SETTINGS*>(Find(typeName));
            if (!settings) {
                dmgHIT_TYPE_SETTINGS added;
                // The parent is sought among the types already present, so it must come earlier in
                // the section or from settings held before. It counts only when the type is first
                // created.
                const dsSTRING parent = sub.GetStringDef("parent", dsSTRING(""));
                if (const dmgHIT_TYPE_SETTINGS* from = parent.IsEmpty() ? nullptr : Find(dsSTRID(parent.CStr())))
                    added = *from;
                // Set after the copy, which also brought the parent's name.
                added.name = typeName;
                types.Push(added);
                // Taken after the push, since growing the vector may move its elements.
                settings = &types[types.Count() - 1];
            }
            settings->Read(sub);
        }
    }
    timeSparse = section.GetFloatDef("timeSparse", timeSparse);
    const dsSTRING function = section.GetStringDef("sslFunc", dsSTRING(""));
    if (!function.IsEmpty())
        sslFunc = dsSTRID(function.CStr());
}

void dmgHIT_STRENGTH::Evaluate(const sslOBJ_REF& script, objINSTANCE* victim, dsSTRID function,
                               const dmgHIT_SYSTEM_ENTRY& entry, const dmgSIMPLE_DAMAGE& damage, bool alive,
                               const dsDATA& scriptValue)
{
    const dsSTRID typeName = damage.type ? dsSTRID(damage.type->GetName().CStr()) : dsSTRID();
    const dmgHIT_TYPE_SETTINGS* settings = entry.Find(typeName);
    if (!settings)
        settings = entry.Find(StrengthNames().common);
    // Without settings for the type or for "common", the hit neither adds strength nor calls the
    // script.
    if (!settings)
        return;
    // The strength belongs to one damage type: 30 from one type followed by a hit of 5 from
    // another leaves 5. The running sparse timer is not reset.
    if (typeName != type) {
        type = typeName;
        value = 0.0f;
        fade = settings->fadeSpeed;
    }
    const dsVECTOR<dsSTRID> hitTags = StrengthHitTags(damage, victim, alive);
    hitValue = damage.amount;
    value += damage.amount;
    // The entry's own function takes precedence over the one passed in.
    const dsSTRID called = entry.sslFunc.IsValid() ? entry.sslFunc : function;
    for (int32_t i = settings->thresholds.Count() - 1; i >= 0; --i) {
        const dmgHIT_THRESHOLD& threshold = settings->thresholds[i];
        // Starts again from the tags of the hit, so those of a refused threshold do not reach the
        // next one.
        m_tags = hitTags;
        degradeValue = 0.0f;
        if (!threshold.Matches(value))
            continue;
        // Thresholds tagged "low" neither wait for the sparse timer nor start it.
        if (!threshold.HasTag(StrengthNames().low)) {
            if (sparseTimer > kStrengthTiny) {
                if (!settings->isNoSparse)
                    continue;
                sparseTimer = entry.timeSparse;
            } else {
                // A negative time in the type's settings means that the entry's time applies.
                sparseTimer = settings->timeSparse >= 0.0f ? settings->timeSparse : entry.timeSparse;
            }
        }
        for (dsSTRID tag : threshold.tags)
            StrengthAddTag(m_tags, tag);
        // Set before the call, so that the script can see the bound it is being asked about.
        degradeValue = threshold.lower;
        if (StrengthCallReaction(script, called, scriptValue, damage)) {
            // Only the lower bound is used up. With minimums 10 and 20 and a strength of 25, 20 is
            // offered first; if accepted, 5 remains and 10 is not tried.
            value -= threshold.lower;
            break;
        }
    }
    // The closing notification sees only the tags of the hit and no threshold; its answer is
    // ignored.
    m_tags = hitTags;
    degradeValue = 0.0f;
    StrengthCallReaction(script, StrengthNames().onHitStrength, scriptValue, damage);
}

void dmgHIT_STRENGTH::Fade(float dt)
{
    if (!(value > 0.0f || sparseTimer > 0.0f))
        return;
    // fade is the share left after one unit of time: 40 with fade 0.5 and dt 2 becomes 10, the
    // same as two steps of 1.
    value *= std::pow(fade, dt);
    if (value < kStrengthFadeFloor)
        value = 0.0f;
    // Stops at 0 instead of going negative; 0.5 with dt 0.2 leaves 0.3.
    sparseTimer = sparseTimer > dt + kStrengthTiny ? sparseTimer - dt : 0.0f;
}

bool dmgHIT_STRENGTH::Is(dsSTRID tag) const { return std::find(m_tags.begin(), m_tags.end(), tag) != m_tags.end(); }

// The change lasts until the next Evaluate that finds settings, which overwrites the tags.
void dmgHIT_STRENGTH::Set(dsSTRID tag) { StrengthAddTag(m_tags, tag); }

void dmgHIT_STRENGTH::Clear(dsSTRID tag)
{
    for (int32_t i = 0; i < m_tags.Count(); ++i)
        if (m_tags[i] == tag) {
            m_tags.Erase(i);
            return;
        }
}

void dmgHIT_STRENGTH::Reset(dsSTRID tag)
{
    // An invalid tag therefore just empties the list.
    m_tags.Clear();
    StrengthAddTag(m_tags, tag);
}

dsSTRING dmgHIT_STRENGTH::GetStr() const
{
    std::string text;
    // Texts follow the order of adding: during a reaction the side, then "alive", then the
    // threshold's own tags, as in "back__alive__low".
    for (dsSTRID tag : m_tags) {
        if (!text.empty())
            text += "__";
        text += tag.GetStr();
    }
    return dsSTRING(text.c_str());
}

namespace {

using STRENGTH = dmgHIT_STRENGTH;

template <bool isConst, class R, class... A>
using STRENGTH_METHOD = ds_data_call::FreeHandler<isConst, STRENGTH, R, A...>;

// A float field of the hit strength as a script property.
class FLOAT_PROPERTY final : public ds_data::REF_PROPERTY<STRENGTH> {
public:
    // The member pointer lets one class serve the three float fields.
    explicit FLOAT_PROPERTY(float STRENGTH::*field) : m_field(field) {}
    void Get(const STRENGTH* object, dsDATA* result) const override
    {
        if (object && result)
            result->AssignFloat(object->*m_field);
    }
    bool Set(STRENGTH* object, const dsDATA* value) const override
    {
        if (!object || !value)
            return false;
        object->*m_field = value->AsFloat();
        return true;
    }

private:
    float STRENGTH::*m_field;
};

class TYPE_PROPERTY final : public ds_data::REF_PROPERTY<STRENGTH> {
public:
    void Get(const STRENGTH* object, dsDATA* result) const override
    {
        if (object && result)
            result->AssignStrId(object->type);
    }
    bool Set(STRENGTH* object, const dsDATA* value) const override
    {
        if (!object || !value)
            return false;
        // Changes only the label: the strength gathered so far stays and counts for the new type
        // at the next hit of that type.
        object->type = value->AsStrId();
        return true;
    }
};

bool StrengthIs(STRENGTH& strength, dsSTRID tag) { return strength.Is(tag); }
void StrengthSet(STRENGTH& strength, dsSTRID tag) { strength.Set(tag); }
void StrengthClear(STRENGTH& strength, dsSTRID tag) { strength.Clear(tag); }
void StrengthReset(STRENGTH& strength, dsSTRID tag) { strength.Reset(tag); }
dsSTRING StrengthGetStr(STRENGTH& strength) { return strength.GetStr(); }

struct STRENGTH_MEMBERS {
    FLOAT_PROPERTY value{&STRENGTH::value};
    FLOAT_PROPERTY hitValue{&STRENGTH::hitValue};
    FLOAT_PROPERTY degradeValue{&STRENGTH::degradeValue};
    TYPE_PROPERTY type;
    STRENGTH_METHOD<true, bool, dsSTRID> is{&StrengthIs};
    STRENGTH_METHOD<false, void, dsSTRID> set{&StrengthSet};
    STRENGTH_METHOD<false, void, dsSTRID> clear{&StrengthClear};
    STRENGTH_METHOD<false, void, dsSTRID> reset{&StrengthReset};
    STRENGTH_METHOD<true, dsSTRING> getStr{&StrengthGetStr};
};

void RegisterHitStrengthType()
{
    ds_data::dsDATA_TYPE_IMPL<dmgHIT_STRENGTH_REF>::Register();
    // Must outlive this call, as the name tables refer to its members.
    static const STRENGTH_MEMBERS members;
    auto& properties = ds_data::RefProperties<STRENGTH>();
    properties.Add(dsSTRID("value"), &members.value);
    properties.Add(dsSTRID("hit_value"), &members.hitValue);
    properties.Add(dsSTRID("degrade_value"), &members.degradeValue);
    properties.Add(dsSTRID("type"), &members.type);
    auto& methods = ds_data::RefMethods<STRENGTH>();
    methods.Add(dsSTRID("Is"), &members.is);
    methods.Add(dsSTRID("Set"), &members.set);
    methods.Add(dsSTRID("Clear"), &members.clear);
    methods.Add(dsSTRID("Reset"), &members.reset);
    methods.Add(dsSTRID("GetStr"), &members.getStr);
}

}   // namespace

const dsDATA_TYPE& dmgGetRefHitStrengthType()
{
    static std::once_flag once;
    std::call_once(once, RegisterHitStrengthType);
    return ds_data::dsDATA_TYPE_IMPL<dmgHIT_STRENGTH_REF>::Instance();
}

dsDATA dmgHitStrengthValue(const dmgHIT_STRENGTH_REF& strength)
{
    dsDATA value;
    // Wraps the caller's handle instead of making a new strength from it.
    value.AssignTyped(&dmgGetRefHitStrengthType(), &strength);
    return value;
}

dmgHIT_STRENGTH* dmgHitStrengthOf(const dsDATA& value)
{
    // Only a value of exactly this type holds such a handle, so the check has to come before the
    // cast.
    if (value.GetType() != &dmgGetRefHitStrengthType())
        return nullptr;
    const auto* handle = static_cast<const dmgHIT_STRENGTH_REF*>(value.GetConstData());
    return handle ? handle->Get() : nullptr;
}
