// The weapon's shots: its attack list built from the class, the commands
// that reach it, and the road of one "shoot" from the focus of a tip to the
// attack and the clip.
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/actor/ent_entity.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/sps_stat.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/col/cdt_result.h"
#include "engine/damage/wpn_list_items.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_log_output.h"

namespace {

// The origin request's "unset" value.
constexpr float kUnsetOrigin = 888.888f;
// Tip-direction limits, degrees: other users, local players.
constexpr float kTipLimit = 60.0f;
constexpr float kPlayerTipLimit = 10.0f;
// A muzzle shot aims this far.
constexpr float kFarAim = 2000000.0f;
constexpr uint32_t kRemovingFlags = iaFLAG_TERMINATING | iaFLAG_TERM_QUEUED | iaFLAG_DEAD;
// The context's flags of an origin and a direction Fire keeps.
constexpr uint32_t kGivenFlags = atkSHOT_CONTEXT::FLAG_ORIGIN_GIVEN | atkSHOT_CONTEXT::FLAG_DIRECTION_GIVEN;

dsSTRID Command(const char* name) { return dsSTRID(name); }

// The attack's row in a list that changed under a prepare: the list's own,
// or a row of no attack, clip or tip once the list has none.
[[gnu::noinline, gnu::cold]] const wpnATTACK* RowAfterChange(const wpnATTACK_LIST& list, int32_t attack)
{
    static const wpnATTACK kNoRow;
    const wpnATTACK* row = list.GetAttack(attack);
    return row ? row : &kNoRow;
}

entENTITY* AsEntity(iaIACTOR* actor) { return dynamic_cast<entENTITY*>(actor); }

m3dV ShootRow(const m3dMATR& m, int r) { return m3dV{m.m[r][0], m.m[r][1], m.m[r][2]}; }

float AngleDegrees(const m3dV& a, const m3dV& b)
{
    const float la = a.Length();
    const float lb = b.Length();
    if (la <= 0.0f || lb <= 0.0f)
        return 0.0f;
    const float c = std::fmax(-1.0f, std::fmin(1.0f, (a.x * b.x + a.y * b.y + a.z * b.z) / (la * lb)));
    return std::acos(c) * 57.2957795f;
}

// The focus of a tip on the owner's model: its node's world placement, or
// the owner instance's own without a node; (0, 0, 1) for a direction that
// does not normalise.
void FocusOfModelTip(const wpnWEAPON& weapon, const wpnTIP& tip, m3dV& position, m3dV& direction)
{
    entENTITY* owner = weapon.GetOwnerEntity();
    objINSTANCE* instance = owner ? owner->GetInstance() : nullptr;
    m3dMATR world;
    if (tip.node && tip.node->GetWorldMatrix(instance, &world)) {
        position = ShootRow(world, 3);
        direction = ShootRow(world, 2);
    } else if (instance) {
        m3dMATR matrix;
        instance->GetMatrix(matrix);
        position = ShootRow(matrix, 3);
        direction = ShootRow(matrix, 2);
    }
    if (!direction.Normalize())
        direction = m3dV{0.0f, 0.0f, 1.0f};
}

// GetFocus of an attack row already looked up (a shot asks for the focus
// twice and knows its row). The camera's tip is answered here; a model's
// out of line.
[[gnu::always_inline]] inline void WeaponFocusOfRow(const wpnWEAPON& weapon, const wpnATTACK* row, m3dV& position,
                                                    m3dV& direction)
{
    position = m3dV{0.0f, 0.0f, 0.0f};
    direction = m3dV{0.0f, 0.0f, 1.0f};
    if (!row || row->tips.empty())
        return;
    // The current tip is kept within the list; the division only guards a
    // tip index from elsewhere.
    const size_t tips = row->tips.size();
    const size_t current = size_t(row->currentTip);
    const wpnTIP& tip = row->tips[current < tips ? current : current % tips];
    if (!tip.isCamera) {
        FocusOfModelTip(weapon, tip, position, direction);
        return;
    }
    if (const m3dCAMERA* camera = gsGetCamera(0)) {
        direction = camera->GetDirection();
        position = camera->GetPosition() + tip.offset;
    }
}

// The bits in which two vectors differ, folded into one word: 0 when they
// are the same to the bit (a changed sign of zero or a changed
// not-a-number counts).
inline uint64_t BitsApart(const m3dV& a, const m3dV& b)
{
    uint64_t a01;
    uint64_t b01;
    uint32_t a2;
    uint32_t b2;
    std::memcpy(&a01, &a.x, sizeof a01);
    std::memcpy(&b01, &b.x, sizeof b01);
    std::memcpy(&a2, &a.z, sizeof a2);
    std::memcpy(&b2, &b.z, sizeof b2);
    return (a01 ^ b01) | (a2 ^ b2);
}

// For whoever reads the diagnostics: what a local player's weapon did
// with its clip ("fires", "reloads"), once an action; nothing for other
// users, whose shots would flood the output.
void ReportPlayerClip(const wpnWEAPON& weapon, const char* what, const wpnCLIP* clip)
{
    iaIACTOR* user = weapon.GetHolder();
    if (!clip || !user || sysGetLocalPlayerIndex(user) < 0 || !osDebugOutputOn())
        return;
    const iaIACTOR* owner = weapon.GetOwner();
    osDebugPrint(dsStrFormat("wpn: %s %s %s, clip %g of %g\n", user->GetName().CStr(), what,
                             owner ? owner->GetName().CStr() : "?", double(clip->ammo), double(clip->capacity))
                     .CStr());
}

}   // namespace

inline bool wpnWEAPON::HoldsPreparedAim(const atkSHOT_CONTEXT& context, const PREPARED_FOCUS& prepared)
{
    const uint64_t apart = BitsApart(context.origin, prepared.origin) |
                           BitsApart(context.direction, prepared.direction) |
                           BitsApart(context.aimResult.point, prepared.aimPoint);
    return apart == 0 && (context.flags & kGivenFlags) == prepared.givenFlags && context.aimResult.IsHit();
}

bool wpnWEAPON::Init()
{
    if (!m_commandsBound) {
        m_commandsBound = true;
        Subscribe(Command("shoot"), &wpnWEAPON::OnShoot, this);
        Subscribe(Command("reload"), &wpnWEAPON::OnReload, this);
        Subscribe(Command("hide"), &wpnWEAPON::OnHide, this);
        Subscribe(Command("unhide"), &wpnWEAPON::OnUnhide, this);
        Subscribe(Command("off"), &wpnWEAPON::OnOff, this);
        Subscribe(Command("on"), &wpnWEAPON::OnOn, this);
        Subscribe(wpnGetWeaponQueryId(), &wpnWEAPON::OnGetWeapon, this);
    }
    if (!propFSM::Init())
        return false;
    BuildAttackList();
    const wpnWEAPON_DESC* desc = GetWeaponDesc();
    entENTITY* owner = GetOwnerEntity();
    objINSTANCE* instance = owner ? owner->GetInstance() : nullptr;
    if (desc && desc->useWpnCdtLayer && instance) {
        instance->SetGroups(0x2000);
        instance->Show();
    }
    SendEvent(wpnGetIdleInstEventId(), nullptr);
    AmmoCountSet();
    return true;
}

void wpnWEAPON::BuildAttackList()
{
    const wpnWEAPON_DESC* desc = GetWeaponDesc();
    if (!desc)
        return;
    std::vector<dsREF_PTR<wpnCLIP>> clips;
    for (const dsREF_PTR<wpnCLIP_DESC>& clipDesc : desc->clips) {
        dsREF_PTR<wpnCLIP> clip(new wpnCLIP());
        clip->Bind(clipDesc.Get());
        clip->SetReserveStorage(GetAmmoStorage());
        clips.push_back(clip);
    }
    entENTITY* owner = GetOwnerEntity();
    objINSTANCE* instance = owner ? owner->GetInstance() : nullptr;
    const int32_t count = std::min<int32_t>(int32_t(desc->attacks.size()), wpnATTACK_LIST::MAX_ATTACKS);
    wpnATTACK_LIST list;
    for (int32_t j = 0; j < count; ++j) {
        wpnATTACK row;
        row.attack = desc->attacks[size_t(j)];
        const wpnATTACK_SETUP* setup = size_t(j) < desc->setups.size() ? &desc->setups[size_t(j)] : nullptr;
        const int32_t clip = setup ? setup->clip : -1;
        if (clip >= 0 && clip < int32_t(clips.size())) {
            row.clip = clips[size_t(clip)];
        } else {
            if (clip >= 0)
                osLogOutput("weapon: attack %d names clip %d, which is not described; it uses the shared clip",
                            int(j + 1), int(clip + 1));
            row.clip = wpnDefaultClip();
        }
        if (setup) {
            for (const dsSTRING& name : setup->tip) {
                wpnTIP tip;
                if (name == "cam_center" || name == "cam_lower") {
                    tip.isCamera = true;
                    tip.offset = name == "cam_lower" ? m3dV{0.0f, -0.25f, 0.0f} : m3dV{0.0f, 0.0f, 0.0f};
                } else if (m3dOBJECT* node = instance ? instance->FindObject(name.CStr()) : nullptr) {
                    tip.node = node;
                } else {
                    continue;
                }
                row.tips.push_back(tip);
            }
        }
        if (row.tips.empty()) {
            wpnTIP tip;
            tip.isCamera = instance == nullptr;
            row.tips.push_back(tip);
        }
        list.SetAttack(j, row);
    }
    m_attacks = std::move(list);
}

void wpnWEAPON::GetFocus(int32_t attack, m3dV& position, m3dV& direction) const
{
    WeaponFocusOfRow(*this, m_attacks.GetAttack(attack), position, direction);
}

bool wpnWEAPON::GetAttackInfo(int32_t attack, atkDISPATCH_INFO& info) const
{
    const wpnATTACK* row = m_attacks.GetAttack(attack);
    return row && row->attack && row->attack->GetDispatchInfo(info);
}

bool wpnWEAPON::PrepareAttack(int32_t attack, atkSHOT_CONTEXT& context)
{
    const wpnATTACK* row = m_attacks.GetAttack(attack);
    if (!row)
        return false;
    // The answer goes to the record that is not the target; a prepare that
    // a handler starts meanwhile answers in a record of its own.
    if (m_preparing) {
        PrepareNested(attack, *row, context);
        return true;
    }
    m_preparing = true;
    PrepareRow(attack, *row, context, NextTargetAnswer(), false);
    m_preparing = false;
    return true;
}

__attribute__((noinline)) void wpnWEAPON::PrepareNested(int32_t attack, const wpnATTACK& row, atkSHOT_CONTEXT& context)
{
    wpnTARGET_REQUEST own;
    PrepareRow(attack, row, context, own, true);
}

// Inline in both roads: the usual one takes no call more than the prepare,
// and each road's own steps are known where it is compiled.
[[gnu::always_inline]] inline void wpnWEAPON::PrepareRow(int32_t attack, const wpnATTACK& attackRow,
                                                         atkSHOT_CONTEXT& context, wpnTARGET_REQUEST& target,
                                                         bool nested)
{
    const wpnATTACK* row = &attackRow;
    const uint32_t version = m_attacks.GetVersion();
    m3dV position;
    m3dV forward;
    WeaponFocusOfRow(*this, row, position, forward);
    // The focus that Fire may take again. A nested prepare leaves the
    // outer one's: the outer one names its row when it ends.
    PREPARED_FOCUS& prepared = m_preparedFocus;
    if (!nested) {
        prepared.armed = false;
        prepared.position = position;
        prepared.forward = forward;
    }
    target.hit.CopyPoint(position);
    Notify(m_targetRequest, &target);
    float spread = 1.0f;
    Notify(m_spreadRequest, &spread);
    wpnORIGIN_REQUEST origin;
    origin.origin = m3dV{kUnsetOrigin, kUnsetOrigin, kUnsetOrigin};
    Notify(m_originRequest, &origin);
    // A handler that changed the list (set the weapon up again) moved or
    // freed the row: the list's own row of the attack from here on.
    if (m_attacks.GetVersion() != version)
        row = RowAfterChange(m_attacks, attack);
    // Lengths are compared squared first: most shots have no offset.
    if (origin.offset.LengthSq() > 0.001f * 0.001f) {
        const float offset = origin.offset.Length();
        const float dt = gsFRAME_STATE::GetFrameTime();
        const float k = dt > 0.0f ? std::fmin(offset / dt, 4.0f) : 4.0f;
        position = position + origin.offset * (3.0f * k * dt / offset);
        context.flags |= atkSHOT_CONTEXT::FLAG_ORIGIN_GIVEN;
    }
    m_spreadScale = spread;
    // The aim goes straight into the context (nothing reads it before): the
    // answer's, which is a hit exactly when the answer is live (a live
    // record writes every field of the aim; another clears it). A live
    // answer is the target when taken over (the usual road answers in the
    // record that is not the target: the two trade places), so it is not asked
    // again.
    cdtRESULT& aim = context.aimResult;
    target.hit.ToResult(aim);
    bool targetLive = aim.IsHit() && !target.hit.IsEntityDead();
    if (targetLive && !nested)
        std::swap(m_target, m_nextAnswer);
    else if (targetLive)
        Target() = std::move(target.hit);
    else if ((targetLive = Target().IsValid() && !Target().IsEntityDead()))
        Target().ToResult(aim);
    else
        aim.Clear();
    if (std::fabs(kUnsetOrigin - origin.origin.x) >= 1e-6f) {
        context.flags |= atkSHOT_CONTEXT::FLAG_ORIGIN_GIVEN;
        position = origin.origin;
    }
    m3dV direction = forward;
    // Towards a live aim the direction is normalised as Fire normalises
    // what it derives from the aim, so that Fire may take it as it is.
    bool aimed = false;
    if (targetLive && aim.IsHit()) {
        const m3dV toAim = aim.point - position;
        direction = toAim;
        if (direction.Normalize())
            aimed = true;
        else if (const float length = toAim.Length(); length > 0.0f)
            direction = toAim * (1.0f / length);
        else
            direction = forward;
    }
    iaIACTOR* user = GetHolder();
    const wpnWEAPON_DESC* desc = GetWeaponDesc();
    // The angle only when a check may apply (no user: none).
    bool check = m_forceTip;
    if (!check && user && desc) {
        const bool local = sysIsLocalPlayer(user);
        const bool checked = local ? desc->usePlayerTipDirCheck : desc->useTipDirCheck;
        check = checked && AngleDegrees(forward, direction) > (local ? kPlayerTipLimit : kTipLimit);
    }
    if (check) {
        direction = forward;
        aim.Clear();
        aim.SetPoint(position + forward * kFarAim);
        aimed = false;
    }
    context.shooter = AsEntity(user);
    context.weapon = this;
    context.sender = GetOwnerEntity();
    context.origin = position;
    context.direction = direction;
    const float inClip = row->clip ? row->clip->ammo : 0.0f;
    const float cost = row->attack ? row->attack->shootAmmo : 1.0f;
    // fmin's answer (a NaN gives the other value) without its call.
    context.ammo = inClip < cost || cost != cost ? inClip : cost;
    if (target.speed > 0.0f)
        context.speedOverride = target.speed;
    if (nested)
        return;
    // The focus worked out above is of the list at `version`: one changed
    // since matches no shot.
    prepared.attack = attack;
    prepared.version = version;
    prepared.tip = row->currentTip;
    prepared.aimed = aimed && !(context.flags & atkSHOT_CONTEXT::FLAG_DIRECTION_GIVEN);
    if (prepared.aimed) {
        prepared.givenFlags = context.flags & kGivenFlags;
        prepared.aimPoint = aim.point;
        prepared.origin = position;
        prepared.direction = direction;
    }
}

wpnTARGET_REQUEST& wpnWEAPON::NextTargetAnswer()
{
    wpnTARGET_REQUEST& next = *m_nextAnswer;
    // Every answer starts from a new record.
    next.hit.Reset();
    next.hasOrigin = false;
    next.origin = m3dV{0.0f, 0.0f, 0.0f};
    next.speed = 0.0f;
    return next;
}

void wpnWEAPON::Fire(int32_t attack, atkSHOT_CONTEXT& context)
{
    FireRow(m_attacks.GetAttack(attack), attack, context);
}

void wpnWEAPON::FireRow(wpnATTACK* row, int32_t attack, atkSHOT_CONTEXT& context)
{
    if (!row || !row->clip || row->clip->IsOutOfAmmo())
        return;
    if (!row->tips.empty())
        row->currentTip = size_t(row->currentTip) + 1 < row->tips.size() ? row->currentTip + 1 : 0;
    // A weapon of one tip fires from where it prepared: the same focus.
    const PREPARED_FOCUS& prepared = m_preparedFocus;
    const uint32_t version = m_attacks.GetVersion();
    const bool samePlace =
        prepared.armed && prepared.attack == attack && prepared.version == version && prepared.tip == row->currentTip;
    // An aimed prepare whose context nobody changed since holds what the
    // lines below would derive.
    if (!(samePlace && prepared.aimed && HoldsPreparedAim(context, prepared))) {
        if ((context.flags & kGivenFlags) != kGivenFlags) {
            m3dV position;
            m3dV forward;
            if (samePlace) {
                position = prepared.position;
                forward = prepared.forward;
            } else {
                WeaponFocusOfRow(*this, row, position, forward);
            }
            if (!(context.flags & atkSHOT_CONTEXT::FLAG_ORIGIN_GIVEN))
                context.origin = position;
            if (!(context.flags & atkSHOT_CONTEXT::FLAG_DIRECTION_GIVEN))
                context.direction = context.aimResult.IsHit() ? context.aimResult.point - context.origin : forward;
        }
        context.direction.Normalize();
    }
    context.attackIndex = int16_t(attack);
    if (row->attack)
        row->attack->Attack(context);
    // An attack that changed the list (set the weapon up again) moved or
    // freed the row: the shot is charged to the clip the list holds for the
    // attack now (none: nothing to charge).
    if (m_attacks.GetVersion() != version) {
        row = m_attacks.GetAttack(attack);
        if (!row || !row->clip)
            return;
    }
    row->clip->Charge(context.ammo);
}

void wpnWEAPON::Shoot(const wpnCMD_DATA& data)
{
    const wpnWEAPON_DESC* desc = GetWeaponDesc();
    const bool sync = !(desc && desc->isSyncSelfShooting);
    iaIACTOR* owner = GetOwner();
    iaIACTOR* user = GetHolder();
    if ((owner && (owner->GetFlags() & kRemovingFlags)) || (user && (user->GetFlags() & kRemovingFlags)))
        return;
    const int32_t attack = m_forcedAttack >= 0 ? m_forcedAttack : data.attack;
    atkSHOT_CONTEXT fresh;
    atkSHOT_CONTEXT* context = data.prepared;
    if (!context) {
        // The prepare's requests answer questions and move nothing, so the
        // fire may take the focus this prepare worked out (an overriding
        // prepare that works none out leaves the row unset).
        m_preparedFocus.attack = -1;
        if (PrepareAttack(attack, fresh))
            m_preparedFocus.armed = true;
        context = &fresh;
    }
    context->sync = sync;
    wpnATTACK* row = m_attacks.GetAttack(attack);
    const bool empty = !row || !row->clip || row->clip->IsOutOfAmmo();
    FireRow(row, attack, *context);
    ReportPlayerClip(*this, empty ? "finds the clip empty in" : "fires", GetClip(attack));
    // The shooting statistics count the local players' shots.
    if (spsSTAT* stat = spsGetStat(); stat && !empty && user && sysIsLocalPlayer(user)) {
        dsSTRID type = GetTypeName();
        stat->Post(spsShootKey(), &type);
    }
    m_preparedFocus.armed = false;
    ReportShot(wpnSHOT_REPORT{attack, data.flagA != 0, data.flagB != 0});
}

void wpnWEAPON::OnShoot(void* self, void* data)
{
    if (data)
        static_cast<wpnWEAPON*>(self)->Shoot(*static_cast<wpnCMD_DATA*>(data));
}

void wpnWEAPON::OnReload(void* self, void* data)
{
    auto* weapon = static_cast<wpnWEAPON*>(self);
    const int32_t attack = data ? static_cast<wpnCMD_DATA*>(data)->attack : 0;
    wpnCLIP* clip = weapon->GetClip(attack);
    if (!clip)
        return;
    clip->Reload();
    ReportPlayerClip(*weapon, "reloads", clip);
    iaIACTOR* user = weapon->GetHolder();
    if (!user || sysGetLocalPlayerIndex(user) < 0)
        return;
    static const dsEVENT_INDEX kReloadStat("Stat_ReloadWeapon");
    if (const int32_t statId = kReloadStat.Get(); statId >= 0) {
        dsFIXED_PARAM_LIST<1> params;
        params.Add(dsSTRID("player"), user->GetSslObj().ToData());
        dsEVENT_MGR::FireEvent(statId, &params);
    }
    // The user's list shows the reloaded type on its weapons' displays.
    const wpnCLIP* first = weapon->GetClip(0);
    wpnLIST_ITEMS* list = wpnFindListItems(AsEntity(user));
    if (first && list)
        list->OnAmmoTypeChanged(first->GetDesc().ammoType);
}

void wpnWEAPON::OnHide(void* self, void*)
{
    if (entENTITY* owner = static_cast<wpnWEAPON*>(self)->GetOwnerEntity())
        owner->Hide();
}

void wpnWEAPON::OnUnhide(void* self, void*)
{
    if (entENTITY* owner = static_cast<wpnWEAPON*>(self)->GetOwnerEntity())
        owner->Show();
}

void wpnWEAPON::OnOff(void* self, void*)
{
    iaIACTOR* owner = static_cast<wpnWEAPON*>(self)->GetOwner();
    if (owner && !(owner->GetSuspendMask() & 1u))
        owner->Suspend();
}

dsSTRID wpnGetWeaponQueryId()
{
    static const dsSTRID id("get_wpn");
    return id;
}

void wpnWEAPON::OnGetWeapon(void* self, void* data)
{
    if (data)
        *static_cast<wpnWEAPON**>(data) = static_cast<wpnWEAPON*>(self);
}

void wpnWEAPON::OnOn(void* self, void*)
{
    iaIACTOR* owner = static_cast<wpnWEAPON*>(self)->GetOwner();
    if (owner && (owner->GetSuspendMask() & 1u))
        owner->Resume();
}
