/*
 * Reads a weapon's description from its section, then runs the live item: who holds it, what its
 * attacks' clips contain and where it shoots. A description read keeps earlier values as defaults,
 * so attacks, setups and clips already in the lists are replaced by number or extended. The live
 * weapon reaches its ammunition through its attack list, where several attacks may share one clip.
 * Camera, target, origin and spread requests go out as events whose subscribers fill in the passed
 * data. Holder changes arrive as set and clear events, and also update the owner's network
 * reference.
 */
#include "engine/attack/wpn_weapon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/wpn_ammo_display.h"
#include "engine/attack/wpn_cmd_handler.h"
#include "engine/level/gs_level.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

dsSTRID wpnGetIdleInstEventId()
{
    static const dsSTRID id("wpn__idle_inst");
    return id;
}

dsSTRID wpnGetSetUserId()
{
    static const dsSTRID id("set_user");
    return id;
}

dsSTRID wpnGetClearUserId()
{
    static const dsSTRID id("clear_user");
    return id;
}

const dsCLASS_MASK& wpnWEAPON_DESC::GetClassMask() const { return propGetKindMask(propKIND_WEAPON); }

void wpnWEAPON_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propFSM_DESC::ReadParams(section, context);
    // Each read passes the field's present value as the default, so a missing key keeps what was
    // there before.
    wpnType = section.GetStrIdDef("wpnType", wpnType);
    wpnToolType = section.GetStrIdDef("wpnToolType", wpnToolType);
    wpnHolder = section.GetStrIdDef("wpnHolder", wpnHolder);
    uiWpnType = section.GetStrIdDef("uiWpnType", uiWpnType);
    itemClass = section.GetStringDef("itemClass", itemClass);
    mpClassName = section.GetStringDef("mpClassName", mpClassName);
    priority = section.GetIntDef("priority", priority);
    wpnlistType = section.GetStrIdDef("wpnlistType", wpnlistType);
    throwProbability = section.GetFloatDef("throwProbability", throwProbability);
    useTipDirCheck = section.GetBoolDef("useTipDirCheck", useTipDirCheck) != 0;
    usePlayerTipDirCheck = section.GetBoolDef("usePlayerTipDirCheck", usePlayerTipDirCheck) != 0;
    useWpnCdtLayer = section.GetBoolDef("useWpnCdtLayer", useWpnCdtLayer) != 0;
    isSyncSelfShooting = section.GetBoolDef("isSyncSelfShooting", isSyncSelfShooting) != 0;
    attackFocusLocatorName = section.GetStringDef("attackFocusLocatorName", attackFocusLocatorName);
    ammoCountAnimationName = section.GetStringDef("ammoCountAnimationName", ammoCountAnimationName);
    ammoCountAnimationAttackIndex = section.GetIntDef("ammoCountAnimationAttackIndex", ammoCountAnimationAttackIndex);
    const psSECTION shooter = section.IsNull() ? psSECTION() : section.GetSectionDef("shooter");
    if (!shooter.IsNull())
        ReadShooter(shooter);
}

namespace {

// The first run of decimal digits in the text as a number; -1 without one
// (or past a million: no weapon has that many).
int32_t FirstNumber(const char* text)
{
    while (*text && (*text < '0' || *text > '9'))
        ++text;
    if (!*text)
        return -1;
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Testing inside the loop keeps the value below about ten million, so a long run of digits
        // cannot overflow it.
        if (value > 1000000)
            return -1;
    }
    return int32_t(value);
}

}   // namespace

void wpnWEAPON_DESC::ReadShooter(const psSECTION& shooter)
{
    // Attacks: "attack_N" in the section's order, N from 1.
    for (int i = 0; i < shooter.Count(); ++i) {
        const dsSTRID key = shooter.GetKeyName(i);
        const char* name = key.IsEmpty() ? "" : key.GetStr();
        if (std::strncmp(name, "attack_", 7) != 0)
            continue;
        const psSECTION section = psSECTION::FromData(shooter.GetValueAt(i));
        const int32_t number = FirstNumber(name);
        // A number may replace a held attack or append the next one. With two attacks held,
        // "attack_3" is appended while "attack_4" is skipped, so new attacks must appear in rising
        // order.
        if (section.IsNull() || number <= 0 || number - 1 > int32_t(attacks.size()))
            continue;
        const size_t index = size_t(number - 1);
        const atkDESC* inherited = index < attacks.size() ? attacks[index].Get() : nullptr;
        const BRAND_ENTRY* entry = inherited ? inherited->GetEntry() : nullptr;
        const dsSTRING defaultClass = entry ? entry->name : dsSTRING("atk_base");
        const dsSTRING className = section.GetStringDef("type", defaultClass);
        // The held attack serves as template only while the class stays the same; a changed "type"
        // is built without one.
        const atkDESC* templateDesc = inherited && className == defaultClass ? inherited : nullptr;
        dsREF_PTR<atkDESC> made = atkCreateAttack(className.CStr(), section, templateDesc);
        // A failed creation leaves the slot's earlier attack in place.
        if (!made)
            continue;
        if (index == attacks.size())
            attacks.push_back(made);
        else
            attacks[index] = made;
    }
    // Setups: "attack_1", "attack_2" ... while they go on.
    char key[32];
    for (size_t i = 0;; ++i) {
        std::snprintf(key, sizeof key, "attack_%d", int(i + 1));
        const psSECTION section = shooter.GetSectionDef(key);
        if (section.IsNull()) {
            // A missing section ends the loop only past the setups already held. With two held and
            // only "attack_3" given, indices 0 and 1 are stepped over, 2 is added and 3 stops the
            // loop.
            if (i >= setups.size())
                break;
            continue;
        }
        if (i > setups.size())
            break;
        if (i == setups.size())
            setups.emplace_back();
        wpnATTACK_SETUP& setup = setups[i];
        const dsSTRING clip = section.GetStringDef("clip", dsSTRING());
        if (!clip.IsEmpty()) {
            const int32_t number = FirstNumber(clip.CStr());
            // Names count from 1 and indices from 0: "clip_2" gives 1. A name without a positive
            // number gives -1, and a missing key leaves the earlier index.
            setup.clip = number > 0 ? number - 1 : -1;
        }
        const psARRAY tips = section.GetArray("tip");
        // A list with entries replaces the earlier tips as a whole; an empty or missing one keeps
        // them.
        if (tips.Count() > 0) {
            setup.tip.clear();
            for (int t = 0; t < tips.Count(); ++t)
                setup.tip.push_back(tips.GetString(t, dsSTRING()));
        }
    }
    // Clip descriptions: "clip_1", "clip_2" ..., each new.
    for (size_t i = 0;; ++i) {
        std::snprintf(key, sizeof key, "clip_%d", int(i + 1));
        const psSECTION section = shooter.GetSectionDef(key);
        if (section.IsNull()) {
            if (i >= clips.size())
                break;
            continue;
        }
        if (i > clips.size())
            break;
        if (i >= size_t(MAX_CLIPS)) {
            osLogOutput("%s: a weapon has at most %d clips; %s is refused",
                        GetName().IsEmpty() ? "weapon" : GetName().GetStr(), int(MAX_CLIPS), key);
            break;
        }
        // The slot gets a new object instead of an edit in place, so anyone else holding the
        // earlier description does not see it change.
        dsREF_PTR<wpnCLIP_DESC> desc(new wpnCLIP_DESC());
        desc->ReadParams(section);
        if (i == clips.size())
            clips.push_back(desc);
        else
            clips[i] = desc;
    }
}

wpnWEAPON::wpnWEAPON()
{
    // The handlers are static, so the weapon passes itself as the context they cast back to.
    Subscribe(wpnGetSetUserId(), &wpnWEAPON::OnSetUser, this);
    Subscribe(wpnGetClearUserId(), &wpnWEAPON::OnClearUser, this);
}

void wpnWEAPON::OnSetUser(void* self, void* data)
{
    // The event's data must be an iaIACTOR pointer: a cast from void cannot check it.
    static_cast<wpnWEAPON*>(self)->SetUser(static_cast<iaIACTOR*>(data));
}

void wpnWEAPON::OnClearUser(void* self, void* /*data*/) { static_cast<wpnWEAPON*>(self)->ClearUser(); }

void wpnWEAPON::SetUser(iaIACTOR* user)
{
    // The former user is let go first, so the script hears of its leaving before the new holder is
    // in place.
    ClearUser();
    SetHolder(user);
    // The owner's messages then travel under the user's identity, in the
    // weapon's slot.
    propMP_OWNER_REF* reference = mpFindOwnerRef(GetOwner());
    // A dead user becomes the holder but gets no network reference. A living one without a
    // syncable identity is recorded as -1, still with the weapon's slot.
    if (reference && user && !(user->GetFlags() & iaFLAG_DEAD)) {
        const propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(user);
        auto* entity = dynamic_cast<entENTITY*>(user);
        reference->SetReference(identity && entity ? mpGetEntityNetId(entity) : -1, uint32_t(m_weaponId));
    }
}

void wpnWEAPON::ClearUser()
{
    iaIACTOR* old = GetHolder();
    // During a level unload the script is not called and the holder stays as it is.
    if (!old || gsIsLevelUnloading())
        return;
    static const dsSTRID kEvent("OnClearUser");
    if (const sslOBJ_REF object = GetSslObj()) {
        dsDATA argument;
        // The script gets the leaving user as its only argument, while that user is still the
        // holder.
        dsDataFromObjectRef(argument, old->GetSslObj());
        object.HandleEventByName(kEvent, 1, &argument);
    }
    // The script may have dropped the user.
    old = GetHolder();
    if (old && !(old->GetFlags() & iaFLAG_DEAD))
        if (propMP_OWNER_REF* reference = mpFindOwnerRef(GetOwner()))
            reference->SetReference(-1, UINT32_MAX);
    // The holder is cleared last because both the script event and the reference update above
    // depend on it.
    SetHolder(nullptr);
}

// Stores the address together with the cast's result, null included, so the dynamic_cast need not
// be repeated for the same description.
const wpnWEAPON_DESC* wpnWEAPON::CastDesc(const propDESC* desc) const
{
    // The property holds its description counted: the address cannot be
    // reused while it is the current one.
    m_castDesc = desc;
    m_weaponDesc = dynamic_cast<const wpnWEAPON_DESC*>(desc);
    return m_weaponDesc;
}

entENTITY* wpnWEAPON::CastOwner(const iaIACTOR* owner) const
{
    // The owner outlives its properties.
    m_castOwner = owner;
    m_ownerEntity = dynamic_cast<entENTITY*>(GetOwner());
    return m_ownerEntity;
}

dsSTRID wpnWEAPON::GetTypeName() const
{
    const wpnWEAPON_DESC* desc = GetWeaponDesc();
    if (!desc)
        return dsSTRID();
    // An empty type falls back to the description's own name. Tool type and holder id fall back to
    // this result in turn, so a description that sets none of the three uses its name for all.
    return desc->wpnType.IsEmpty() ? desc->GetName() : desc->wpnType;
}

dsSTRID wpnWEAPON::GetToolType() const
{
    const wpnWEAPON_DESC* desc = GetWeaponDesc();
    return desc && !desc->wpnToolType.IsEmpty() ? desc->wpnToolType : GetTypeName();
}

dsSTRID wpnWEAPON::GetHolderId() const
{
    const wpnWEAPON_DESC* desc = GetWeaponDesc();
    return desc && !desc->wpnHolder.IsEmpty() ? desc->wpnHolder : GetTypeName();
}

bool wpnRegisterWeapon()
{
    wpnGetStateFactory();
    BRAND_KIND* brand = propGetBrand();
    // Without the "fsm" kind there is no parent to derive from, so nothing is registered and the
    // call still returns true.
    if (!brand || !brand->FindDesc("fsm"))
        return true;
    // The lookup makes a repeated call harmless: the kind is registered once.
    if (!brand->FindDesc("weapon"))
        RegisterKindClass<wpnWEAPON_DESC, wpnWEAPON>("weapon", "fsm", brand, propGetKindMask(propKIND_WEAPON),
                                                     &propGetKindMask(propKIND_FSM));
    return brand->FindDesc("weapon") != nullptr;
}

void wpnWEAPON::SendCommand(dsSTRID command, wpnCMD_DATA& data) { wpnSendCommand(*this, command, data); }

void wpnWEAPON::SendWpnCmd(const char* command, int32_t attack)
{
    wpnCMD_DATA data;
    data.attack = attack;
    SendCommand(dsSTRID(command ? command : ""), data);
}

dsSTRID wpnCamCorrectionRequestId()
{
    static const dsSTRID id("weapon__request_cam_corr");
    return id;
}

void wpnWEAPON::SetCameraCorrection(const wpnCAM_CORRECTION& correction)
{
    // The value is stored before the check, so later calls change the answer without subscribing a
    // second time.
    m_cameraCorrection = correction;
    if (m_answersCamera)
        return;
    Subscribe(wpnCamCorrectionRequestId(), &wpnWEAPON::OnCameraCorrection, this);
    m_answersCamera = true;
}

void wpnWEAPON::OnCameraCorrection(void* self, void* data)
{
    if (data)
        *static_cast<wpnCAM_CORRECTION*>(data) = static_cast<wpnWEAPON*>(self)->m_cameraCorrection;
}

dsSTRID wpnTargetRequestId()
{
    static const dsSTRID id("weapon__request_tgt");
    return id;
}

dsSTRID wpnOriginRequestId()
{
    static const dsSTRID id("weapon__request_orgtip");
    return id;
}

dsSTRID wpnSpreadRequestId()
{
    static const dsSTRID id("weapon__request_sprd");
    return id;
}

dsSTRID wpnShootEventId()
{
    static const dsSTRID id("weapon__shoot");
    return id;
}

// --- attacks ----------------------------------------------------------------------------

wpnATTACK* wpnATTACK_LIST::GetAttack(int32_t index)
{
    return index >= 0 && index < Count() ? &m_attacks[size_t(index)] : nullptr;
}

const wpnATTACK* wpnATTACK_LIST::GetAttack(int32_t index) const
{
    return index >= 0 && index < Count() ? &m_attacks[size_t(index)] : nullptr;
}

wpnATTACK_LIST& wpnATTACK_LIST::operator=(wpnATTACK_LIST&& other) noexcept
{
    m_attacks = std::move(other.m_attacks);
    // The version counts up here and is not taken from the other list, so a reader comparing
    // versions notices the replacement.
    ++m_version;
    return *this;
}

bool wpnATTACK_LIST::SetAttack(int32_t index, const wpnATTACK& attack)
{
    if (index < 0 || index >= MAX_ATTACKS)
        return false;
    ++m_version;
    // Setting an index past the end also creates the attacks before it. Growing may move the
    // elements, so pointers from GetAttack should not be kept across this call.
    if (index >= Count())
        m_attacks.resize(size_t(index) + 1);
    m_attacks[size_t(index)] = attack;
    return true;
}

wpnCLIP* wpnWEAPON::GetClip(int32_t attack) const
{
    const wpnATTACK* entry = m_attacks.GetAttack(attack);
    // Null means either an index out of range or an attack without a clip; the ammunition methods
    // below treat both alike.
    return entry ? entry->clip.Get() : nullptr;
}

// --- ammunition ---------------------------------------------------------------------------

void wpnWEAPON::SetAmmoStorage(wpnAMMO_STORAGE* storage)
{
    m_storage = storage;
    // The storage reaches only the clips attached at this moment.
    for (int32_t i = 0; i < m_attacks.Count(); ++i)
        if (wpnCLIP* clip = GetClip(i))
            clip->SetReserveStorage(storage);
}

bool wpnWEAPON::IsEmpty() const
{
    for (int32_t i = 0; i < m_attacks.Count(); ++i) {
        const wpnCLIP* clip = GetClip(i);
        // One exhausted clip is enough to make the weapon empty, even if another attack still has
        // ammunition. Unlimited clips and attacks without a clip do not count.
        if (clip && !clip->unlimited && clip->GetTotal() <= 0.0f)
            return true;
    }
    return false;
}

int32_t wpnWEAPON::GetWpnAmmo(int32_t attack) const
{
    const wpnCLIP* clip = GetClip(attack);
    // The conversion drops the fraction, so a total of 2.9 is reported as 2.
    return clip ? int32_t(clip->GetTotal()) : 0;
}

int32_t wpnWEAPON::GetWpnClip(int32_t attack) const
{
    const wpnCLIP* clip = GetClip(attack);
    return clip ? int32_t(clip->ammo) : 0;
}

int32_t wpnWEAPON::GetWpnClipMax(int32_t attack) const
{
    const wpnCLIP* clip = GetClip(attack);
    return clip ? int32_t(clip->capacity) : 0;
}

bool wpnWEAPON::IsAmmoClipFull(int32_t attack) const
{
    const wpnCLIP* clip = GetClip(attack);
    return !clip || clip->ammo == clip->capacity;
}

bool wpnWEAPON::SubtractAmmo(int32_t attack, float amount)
{
    wpnCLIP* clip = GetClip(attack);
    // An attack that uses no counted ammunition can always be paid for, and nobody is notified as
    // nothing changed.
    if (!clip || clip->unlimited)
        return true;
    const bool charged = clip->Charge(amount);
    NotifyAmmoChanged();
    return charged;
}

int32_t wpnWEAPON::AddAmmo(int32_t attack, float amount)
{
    wpnCLIP* clip = GetClip(attack);
    if (!clip || clip->unlimited)
        return 0;
    const float room = clip->capacity - clip->ammo;
    clip->ammo = std::fmin(clip->capacity, clip->ammo + amount);
    // With capacity 30, 25 loaded and 10 added, the room is 5: the clip fills to 30 and 5 go on to
    // the reserve. If the reserve hands back 2, the result is 8.
    const float over = amount - room;
    const float left = over > 0.0f ? clip->AddToReserve(over) : 0.0f;
    NotifyAmmoChanged();
    return int32_t(amount - left);
}

std::vector<wpnCLIP*> wpnWEAPON::GetOwnClips() const
{
    std::vector<wpnCLIP*> clips;
    for (int32_t i = 0; i < m_attacks.Count(); ++i) {
        wpnCLIP* clip = GetClip(i);
        // A clip shared by several attacks is listed once, and the default clip is left out.
        if (clip && clip != wpnDefaultClip() && std::find(clips.begin(), clips.end(), clip) == clips.end())
            clips.push_back(clip);
    }
    return clips;
}

void wpnWEAPON::FillAmmo()
{
    for (int32_t i = 0; i < m_attacks.Count(); ++i) {
        wpnCLIP* clip = GetClip(i);
        if (!clip)
            continue;
        clip->ammo = clip->capacity;
        if (wpnAMMO_RESERVE* reserve = clip->GetReserve())
            if (reserve->desc)
                reserve->amount = reserve->desc->ammoMax;
    }
}

void wpnWEAPON::InitAmmo()
{
    for (int32_t i = 0; i < m_attacks.Count(); ++i)
        if (wpnCLIP* clip = GetClip(i))
            clip->InitAmount();
}

namespace {

dsSTRID AmmoKey()
{
    static const dsSTRID id("ammo");
    return id;
}

}   // namespace

void wpnWEAPON::SaveClips(dsVECTOR_PARAM_LIST& out) const
{
    char key[32];
    for (int32_t i = 0; i < m_attacks.Count(); ++i) {
        const wpnCLIP* clip = GetClip(i);
        dsVECTOR_PARAM_LIST::REF entry = dsVECTOR_PARAM_LIST::REF::Create();
        // An attack without a clip still writes an entry, with 0, because RestoreClips matches
        // entries by position and not by key.
        entry->Add(AmmoKey(), dsDATA::FromFloat(clip ? clip->ammo : 0.0f));
        std::snprintf(key, sizeof key, "clip_%d", int(i));
        out.AddRefParams(dsSTRID(key), entry);
    }
}

void wpnWEAPON::RestoreClips(const dsVECTOR_PARAM_LIST& in)
{
    // The shorter of the two lists sets the bound, so surplus entries are ignored and surplus
    // attacks keep their ammunition.
    for (int32_t i = 0; i < m_attacks.Count() && i < in.Count(); ++i) {
        wpnCLIP* clip = GetClip(i);
        const dsVECTOR_PARAM_LIST::REF fields = dsDataToParams(in.Items()[i].value);
        const dsPARAM* ammo = fields.Get() ? fields->FindEntry(AmmoKey()) : nullptr;
        if (!clip || !ammo)
            continue;
        // A save file is outside input: only a finite amount is one.
        const float value = ammo->value.AsFloat();
        if (std::isfinite(value))
            clip->SetAmount(value);
    }
}

namespace {

wpnAMMO_CHANGED_HOOK gAmmoChanged = nullptr;

}   // namespace

// There is one hook: a new one replaces the last, and null turns the reports off.
void wpnSetAmmoChangedHook(wpnAMMO_CHANGED_HOOK hook) { gAmmoChanged = hook; }

void wpnWEAPON::NotifyAmmoChanged()
{
    iaIACTOR* user = GetHolder();
    // Weapons without a holder, or held by anyone but a local player, change silently.
    if (gAmmoChanged && user && sysIsLocalPlayer(user))
        gAmmoChanged(*this, *user);
}

void wpnWEAPON::SendAmmoDisplay(dsSTRID ammoType) const
{
    const wpnCLIP* clip = GetClip(0);
    // Only the first attack's clip is shown, and only when its ammunition type is the one asked
    // for.
    if (!clip || clip->GetDesc().ammoType != ammoType)
        return;
    const wpnWEAPON_DESC* desc = GetWeaponDesc();
    wpnAMMO_DISPLAY display;
    display.wpnType = wpnStrIdData(desc ? desc->wpnType : dsSTRID());
    display.num1 = int32_t(clip->ammo);
    display.num2 = int32_t(clip->GetTotal());
    display.num3 = int32_t(clip->capacity);
    display.playerId = sysGetLocalPlayerIndex(GetHolder());
    wpnFireAmmoChanged(display);
    wpnFireLowAmmo(display);
}

// --- requests ---------------------------------------------------------------------------

void wpnWEAPON::RequestTarget(wpnTARGET_REQUEST& request)
{
    Notify(m_targetRequest, &request);
    // Without a valid hit, the last target and the shot direction stay as they were.
    if (request.hit.IsValid()) {
        m_lastTarget = *request.hit.GetPoint();
        m_hasLastTarget = true;
        UpdateShotDirection();
    }
}

void wpnWEAPON::RequestOrigin(m3dV& origin)
{
    // The origin goes both ways: if no subscriber changes it, the caller's own value becomes the
    // shot origin.
    Notify(m_originRequest, &origin);
    m_shotOrigin = origin;
    UpdateShotDirection();
}

float wpnWEAPON::RequestSpread()
{
    // Zero is the answer when no subscriber fills it in.
    float spread = 0.0f;
    Notify(m_spreadRequest, &spread);
    return spread;
}

void wpnWEAPON::ReportShot(const wpnSHOT_REPORT& report)
{
    // Subscribers get a writable pointer, so they are given a copy and the caller's report stays
    // unchanged.
    wpnSHOT_REPORT data = report;
    Notify(m_shootReport, &data);
}

void wpnWEAPON::UpdateShotDirection()
{
    m3dV direction = m_lastTarget - m_shotOrigin;
    const float length = std::sqrt(m3dV::Dot(direction, direction));
    // A target at (3, 0, 4) seen from the zero point has length 5 and gives (0.6, 0, 0.8). Points
    // that nearly coincide give a zero vector, which avoids dividing by zero.
    m_shotDirection = length > 1e-6f ? direction * (1.0f / length) : m3dV{0.0f, 0.0f, 0.0f};
}

namespace {

wpnWEAPON* FindWeaponIn(propBASE* property, int depth)
{
    if (auto* weapon = dynamic_cast<wpnWEAPON*>(property))
        return weapon;
    // Trees are shallow; a bound keeps a broken one from running away.
    if (!property || !property->IsContainer() || depth > 64)
        return nullptr;
    const auto* container = static_cast<const propCONTAINER*>(property);
    // The search goes depth first, plain properties before named ones, so the first weapon in that
    // order wins.
    for (const dsVECTOR<propBASE*>* list : {&container->GetPlainProperties(), &container->GetNamedProperties()}) {
        for (int i = 0; i < list->Count(); ++i) {
            if (wpnWEAPON* found = FindWeaponIn((*list)[i], depth + 1))
                return found;
        }
    }
    return nullptr;
}

}   // namespace

wpnWEAPON* wpnFindWeapon(iaIACTOR* entity)
{
    if (!entity)
        return nullptr;
    // The entity's properties are searched first; the entity itself is tried as a weapon only if
    // they hold none.
    if (wpnWEAPON* weapon = FindWeaponIn(entity->GetContainer(), 0))
        return weapon;
    return dynamic_cast<wpnWEAPON*>(entity);
}
