// Making an end effect: the appearance tests, the entities and the scorch
// mark (ee_base.h).
#include <cmath>
#include <cstdio>

#include "engine/actor/ai_unit_query.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_follow.h"
#include "engine/actor/ent_script.h"
#include "engine/actor/prop_find.h"
#include "engine/actor/prop_game_info.h"
#include "engine/appstate/lvl_timer.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fx/ee_base.h"
#include "engine/fx/fx_light_sample.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_prim_list.h"
#include "engine/obj/obj_scene.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_crash.h"

namespace {

// The numbers that name the end effects' entities ("ee_1", "ee_2", ...).
int gEntitySerial = 0;
// While this is null, eeBLOOD_BASE::TestAppear goes straight to the attacker's weapon property.
eeLAUNCHER_LOOKUP gLauncherLookup = nullptr;
// While this is null, eeTintFromHit only sets the colour.
eePHYSICAL_HIT_RECEIVER gEePhysicalHitReceiver = nullptr;
// The record of the end-effect creation under way; null outside one.
const eeCREATION_RECORD* gEeCreationRecord = nullptr;

// Whether some game camera sees an effect at p.
bool IsSeenByACamera(const eeBASE& effect, const m3dV& p)
{
    // Stays false when there is no camera at all, so an effect with the appearance test on is then
    // refused.
    bool seen = false;
    for (int i = 0; i < gsGetCameraCount() && !seen; ++i) {
        const m3dCAMERA* camera = gsGetCamera(i);
        if (!camera)
            continue;
        const float d2 = (camera->GetPosition() - p).LengthSq();
        // A distance below 1e-6 counts as not set and limits nothing. With distNoAppear 60, a
        // camera is passed over once the squared distance exceeds 3600.
        if (std::fabs(effect.distNoAppear) >= 1e-6f && d2 > effect.distNoAppear * effect.distNoAppear)
            continue;
        // With no distAppearAlways, a camera within the first limit is enough and the view is not
        // tested. With distNoAppear 60 and distAppearAlways 10, a hit 30 away gives 900, over 100
        // but under 3600, so the sphere of radAppear around it must pass the camera's test.
        if (std::fabs(effect.distAppearAlways) < 1e-6f || d2 <= effect.distAppearAlways * effect.distAppearAlways)
            seen = true;
        else
            seen = camera->TestSphere(p.x, p.y, p.z, effect.radAppear) == -1;
    }
    return seen;
}

// The node of the primitive a hit on a collision primitive names; null for
// other hits.
m3dOBJECT* HitBoneNode(const cdtRESULT& hit)
{
    const objINSTANCE* instance = hit.GetInstance();
    if (!instance || !(hit.flags & cdtKIND_PRIMITIVE))
        return nullptr;
    const objPRIM_LIST* list = instance->GetPrimList();
    const objPRIM* prim = list ? list->GetPrim(hit.GetPrimitiveIndex()) : nullptr;
    return prim ? prim->GetNode(*instance) : nullptr;
}

// The node an attached entity follows: on a skinned face, the bone that
// weighs most over the face's three corners (the first of equal ones);
// else the node of a primitive hit; else none.
m3dOBJECT* SkinBoneNode(const cdtRESULT& hit)
{
    const objINSTANCE* instance = hit.GetInstance();
    const m3dOBJECT* object = instance ? hit.FaceObject() : nullptr;
    const bool faceKnown = (hit.flags & (cdtKIND_FACE | cdtKIND_PRIM_FACE)) != 0;
    if (!object || !object->IsSkinned() || !faceKnown)
        return HitBoneNode(hit);
    const m3dSKIN_SLOTS slots = object->GetSkinSlots();
    // Three corners with four slots each name at most 12 different bones, so neither array can
    // overflow.
    int32_t bones[12];
    float sums[12];
    int count = 0;
    for (int corner = 0; corner < 3; ++corner) {
        const int32_t vertex = object->GetFaceVertexIndex(hit.GetFace(), corner);
        for (int slot = 0; slot < 4; ++slot) {
            const int32_t bone = slots.Bone(vertex, slot);
            if (bone < 0)
                continue;
            int at = 0;
            while (at < count && bones[at] != bone)
                ++at;
            if (at == count) {
                bones[count] = bone;
                sums[count++] = 0.0f;
            }
            // Weights add up over the corners: a bone with 0.5 at each of the three ends at 1.5
            // and beats one with 1.0 at a single corner.
            sums[at] += slots.Weight(vertex, slot);
        }
    }
    int best = -1;
    for (int i = 0; i < count; ++i)
        if (best < 0 || sums[i] > sums[best])
            best = i;
    // best stays -1 when no slot named a bone; the entity then has no bone to follow.
    return best >= 0 ? instance->GetObject(bones[best]) : nullptr;
}

void Attach(entENTITY& entity, const eeENTITY_DESC& entry, const cdtRESULT& hit)
{
    objINSTANCE* instance = hit.GetInstance();
    entENTITY* owner = instance ? instance->GetEntity() : nullptr;
    const bool onCharacter = owner && (aiIsBrain(owner) || sysIsLocalPlayer(owner));
    // A hit on something without an entity attaches nothing. As isAttachToInst is 1 by default,
    // isAttachToChar decides only for entries that turn the other two off.
    if (!owner || !(entry.isAttachToInst || entry.isAttachToInstObj || (entry.isAttachToChar && onCharacter)))
        return;
    m3dOBJECT* node = SkinBoneNode(hit);
    // The object that was hit is only a fallback, for entries that ask for it; a bone found above
    // goes first. Otherwise node stays null and the link is given the owner alone.
    if (!node && entry.isAttachToInstObj)
        node = hit.GetObject();
    entity.SetUpdatePriority(82);
    // The effect stays where it was made and moves with what it is on.
    entity.GetFollowLink().FollowEntity(owner, node, true);
}

}   // namespace

eePHYSICAL_HIT_RECEIVER eeSetPhysicalHitReceiver(eePHYSICAL_HIT_RECEIVER receiver)
{
    // Handing back the old receiver lets a caller put it back later.
    const eePHYSICAL_HIT_RECEIVER previous = gEePhysicalHitReceiver;
    gEePhysicalHitReceiver = receiver;
    return previous;
}

const eeCREATION_RECORD* eeGetCreationRecord() { return gEeCreationRecord; }

bool eeIsCreatingEndEffect() { return gEeCreationRecord != nullptr; }

void eeTintFromHit(entENTITY& entity, const cdtRESULT& hit)
{
    fxSURFACE_LIGHT light;
    if (!fxReadHitLight(hit, light) && hit.IsHit()) {
        cdtFILTER filter(fxLIGHT_SEARCH_QUERY, fxLIGHT_SEARCH_GROUPS, fxLIGHT_SEARCH_TYPES);
        fxReadLightNear(*hit.GetPoint(), eeTINT_SEARCH_RADIUS, filter, light);
    }
    // Up is the direction used should the hit supply no normal.
    m3dV normal{0.0f, 1.0f, 0.0f};
    hit.GetNormal(normal);
    float indoor[4], outdoor[4], colour[4];
    fxReadAmbientLayers(normal, indoor, outdoor);
    fxMixSurfaceLight(light, indoor, outdoor, colour);
    // Neither a lightmap nor an ambient light: nothing says how the spot is
    // lit, and a black, clear entity would not be seen at all. The entity
    // takes colours on the 0..255 scale.
    if (colour[0] > 0.0f || colour[1] > 0.0f || colour[2] > 0.0f)
        entity.SetColor(colour[0] * 255.0f, colour[1] * 255.0f, colour[2] * 255.0f, colour[3] * 255.0f);
    // Called whether or not a colour was set above, so the physics gets the hit even at an unlit
    // spot.
    if (gEePhysicalHitReceiver)
        gEePhysicalHitReceiver(entity, hit);
}

namespace {

void FireCreated(entENTITY& entity, float frightRadius)
{
    const int32_t event = dsEVENT_MGR::RegisterEventByText("gsEndEffectCreated");
    m3dV position{0.0f, 0.0f, 0.0f};
    // An entity without an instance is reported at the origin.
    if (objINSTANCE* instance = entity.GetInstance())
        instance->GetPos(position);
    dsVECTOR_PARAM_LIST params;
    params.Add(dsSTRID("endEffectName"), entScriptArg(entity.GetName()));
    params.Add(dsSTRID("endEffectPos"), entScriptArg(position));
    // The radius travels under the name "maxDistId", which is what a receiver of the event has to
    // read.
    params.Add(dsSTRID("maxDistId"), entScriptArg(frightRadius));
    dsEVENT_MGR::FireEvent(event, &params);
}

}   // namespace

bool eeBASE::TestAppear(const cdtRESULT& hit, entENTITY* /*attacker*/)
{
    // Without the flag, frequency, cameras and crowding are all skipped.
    if (!(flags & eeFLAG_TEST_APPEAR))
        return true;
    // With freqAppear 0.8, a draw above 0.8 refuses the effect before any camera is looked at.
    if (m3dGlobalRand().NextFloat() > freqAppear)
        return false;
    const m3dV& p = *hit.GetPoint();
    if (!IsSeenByACamera(*this, p))
        return false;
    if (std::fabs(radNoAround) < 1e-6f)
        return true;
    const float now = lvlTIMER::GetTime();
    int around = 0;
    // Goes from the newest record to the oldest, so the first one past filterTime ends the search.
    // This relies on the history being in time order, which Create keeps by trimming first and
    // appending at the end.
    for (auto record = m_history.rbegin(); record != m_history.rend(); ++record) {
        if (now - record->time > filterTime)
            return true;
        // The count must exceed the maximum to refuse: with maxNumberAround 3, three recent
        // records nearby still let a fourth effect appear, and the fifth is refused. With 0, a
        // single one nearby refuses.
        if ((record->position - p).LengthSq() < radNoAround * radNoAround && ++around > maxNumberAround)
            return false;
    }
    return true;
}

void eeSetLauncherLookup(eeLAUNCHER_LOOKUP lookup) { gLauncherLookup = lookup; }

bool eeBLOOD_BASE::TestAppear(const cdtRESULT& hit, entENTITY* attacker)
{
    const iaIACTOR* character = attacker && gLauncherLookup ? gLauncherLookup(attacker) : nullptr;
    // Reached when no lookup is installed or when it knows no launcher for this attacker.
    if (!character && attacker)
        if (const propBASE* weapon = propFindWeapon(attacker->GetContainer()))
            character = weapon->GetOwner();
    const objINSTANCE* instance = hit.GetInstance();
    const entENTITY* target = instance ? instance->GetEntity() : nullptr;
    // The team test applies only if the character is a local player and an entity was hit; other
    // cases get just the base test.
    if (character && target && sysIsLocalPlayer(character)) {
        const propGAME_INFO_IFACE* targetInfo = propGetGameInfo(target);
        const propGAME_INFO_IFACE* characterInfo = propGetGameInfo(character);
        if (targetInfo && characterInfo) {
            const dsSTRID a = targetInfo->GetTeam();
            const dsSTRID b = characterInfo->GetTeam();
            const int32_t relation = gsTEAMS::Get().GetRelation(a, b);
            const dsSTRID neutral = gsTeamNeutralId();
            // Two teams that are neutral to each other are treated as friends, unless one of them
            // is the neutral team itself. So a local player's hit on a bystander of the neutral
            // team can still bleed.
            if (relation == gsTEAM_FRIEND || (relation == gsTEAM_NEUTRAL && a != neutral && b != neutral))
                return false;
        }
    }
    return eeBASE::TestAppear(hit, attacker);
}

entENTITY* eeBASE::Create(const cdtRESULT& hit, entENTITY* attacker, const void* source, const m3dV* userDir,
                          float scale, bool* appeared)
{
    const float now = lvlTIMER::GetTime();
    // Must come before TestAppear, which walks the history and expects no records from after now.
    TrimHistory(now);
    const m3dV p = *hit.GetPoint();
    const bool shown = TestAppear(hit, attacker);
    // Told before the early return, so a caller can tell a refused effect from one that appeared
    // but made no entity.
    if (appeared)
        *appeared = shown;
    if (!shown)
        return nullptr;

    entINST_PARAMS params;
    m3dV n{0.0f, 1.0f, 0.0f};
    hit.GetNormal(n);
    objINSTANCE* instance = hit.GetInstance();
    // On a collision primitive of an instance, the surface normal gives way to a random direction
    // in a cone about the way back to the attacker.
    if (instance && attacker && (hit.flags & (cdtKIND_PRIM_LOCAL | cdtKIND_PRIMITIVE))) {
        m3dV toAttacker{0.0f, 0.0f, 0.0f};
        if (userDir) {
            // The user direction is reversed here, while the alignment below uses it as given.
            toAttacker = -*userDir;
        } else {
            m3dV position, forward;
            attacker->GetPosDir(position, forward);
            toAttacker = position - p;
        }
        m3dV tilted;
        m3dGlobalRand().NextDirInCone(toAttacker.NormalizeOrUp(), 7.0f, tilted);
        n = tilted.NormalizeOrUp();
    }
    m3dV base = p;
    // Moves the effect from the hit point to the origin of the instance that was hit, read from
    // the translation row of its matrix. A hit on the level has no instance and keeps its point.
    if ((flags & eeFLAG_ON_THE_GROUND) && instance) {
        m3dMATR world;
        instance->GetMatrix(world);
        base = m3dV{world.m[3][0], world.m[3][1], world.m[3][2]};
    }
    // Lifts the effect slightly off the surface: a hit at height 2 with an upward normal is placed
    // at 2.01.
    const m3dV q = base + n * 0.01f;
    m3dMATR& matrix = params.matrix;
    // Normal alignment wins when both flags are set. It is on by default, so the user direction
    // counts only once that flag is cleared.
    if (flags & eeFLAG_ALIGN_NORMAL)
        matrix.BuildBasis(q, n);
    else if ((flags & eeFLAG_ALIGN_USER) && userDir)
        matrix.BuildBasis(q, *userDir);
    else
        matrix.SetTranslation(q.x, q.y, q.z);
    if (scale > 0.0f)
        matrix.Scale(scale, scale, scale, 1);

    entENTITY* result = nullptr;
    for (const eeENTITY_DESC& entry : entities) {
        char name[64];
        // The number advances for each entry, even one that then makes nothing, so the names can
        // have gaps.
        std::snprintf(name, sizeof(name), "ee_%d", ++gEntitySerial);
        params.name = dsSTRING(name);
        // Each pass overwrites result, so a last entry that makes nothing leaves it null, whatever
        // the earlier ones made.
        result = SpawnEntity(entry, hit, params, attacker);
        if (result && scale > 0.0f)
            result->Scale(scale);
    }
    // Recorded even if no entry made an entity, since the effect passed its test. Objects without
    // radNoAround skip this, as their test never reads the history. The stored point is the lifted
    // one, not the raw hit.
    if (std::fabs(radNoAround) >= 1e-6f)
        m_history.push_back(eeAPPEAR_RECORD{q, now});

    bool scorched = false;
    if (!(hit.flags & cdtKIND_BOX_FACE) && scorchMarks)
        scorched = scorchMarks->CreateForHit(hit, source);
    if (osDebugOutputOn()) {
        const entENTITY* onEntity = instance ? instance->GetEntity() : nullptr;
        // scorched can be true only when scorchMarks is set, so the pointer is valid here.
        const dsSTRING scorch =
            scorched ? dsSTRING("scorch ") + scorchMarks->GetTypeForHit(hit).GetStr() : dsSTRING("no scorch");
        osDebugPrint(dsStrFormat("end effect: %s at %s, %s\n", GetEntry() ? GetEntry()->name.CStr() : typeId.GetStr(),
                                 onEntity ? onEntity->GetName().CStr() : "the level", scorch.CStr())
                         .CStr());
    }
    // One event at most for the whole effect, naming the last entry's entity.
    if (result && fright)
        FireCreated(*result, frightRadius);
    return result;
}

entENTITY* eeBASE::SpawnEntity(const eeENTITY_DESC& entry, const cdtRESULT& hit, entINST_PARAMS& params,
                               entENTITY* /*attacker*/)
{
    // CanSpawn is asked only after the frequency draw has passed, so an override must not count on
    // being called for each entry.
    if (m3dGlobalRand().NextFloat() > entry.freqAppear || !CanSpawn(entry, hit))
        return nullptr;
    if (entry.nameClass.IsEmpty())
        return nullptr;
    // An end-effect class is made in end-effect mode: its creation can ask
    // for the record (what was hit) while it runs. The record does not go
    // in as the init data, which classes read as records of their own.
    eeCREATION_RECORD record;
    // The record and the parameters it points to are locals of the callers' frames, so creation
    // code may read them but must not keep the pointer.
    record.params = &params;
    record.hitInstance = hit.GetInstance();
    const eeCREATION_RECORD* outer = gEeCreationRecord;
    // An entry without the flag hides an outer record too, so its creation does not take itself
    // for an end effect.
    gEeCreationRecord = entry.isEndEffectClass ? &record : nullptr;
    entENTITY* entity = entCreateEntity(objGetScene(), entry.nameClass.CStr(), "", &params, 0);
    // Restored before the null check, so a failed creation cannot leave a pointer to this dead
    // frame behind.
    gEeCreationRecord = outer;
    if (!entity)
        return nullptr;
    if (entry.isEndEffectClass)
        entity->SetFlags(0x8000);
    eeTintFromHit(*entity, hit);
    Attach(*entity, entry, hit);
    // With value 90 and disp 10 the angle falls between 80 and 100; with both at 0 the turn is
    // skipped.
    const float angle = entry.randRotYValue + m3dGlobalRand().NextFloatSym(entry.randRotYDisp);
    if (std::fabs(angle) >= 1e-6f)
        if (objINSTANCE* instance = entity->GetInstance())
            instance->RotateY(angle, 1);
    return entity;
}

entENTITY* eeSHARED::Create(const cdtRESULT& hit, entENTITY* attacker, const void* source, const m3dV* userDir,
                            float scale, bool* appeared)
{
    entENTITY* result = eeBASE::Create(hit, attacker, source, userDir, scale, appeared);
    const m3dV& p = *hit.GetPoint();
    // Runs even when the base refused the effect: the appearance test does not hold back the
    // shared entities.
    for (eeSHARED_ENTITY& entry : shared) {
        entENTITY* nearest = nullptr;
        // Squared, to compare with squared distances. With radius 2 the limit starts at 4; an
        // entity 1.5 away lowers it to 2.25, and one 1 away then takes over. With radius 0 nothing
        // can be nearer, so each hit makes a new entity.
        float best = entry.radius * entry.radius;
        for (dsWEAK_REF<entENTITY>& made : entry.made) {
            entENTITY* entity = made.Get();
            objINSTANCE* instance = entity && !(entity->GetFlags() & iaFLAG_DEAD) ? entity->GetInstance() : nullptr;
            if (!instance)
                continue;
            m3dV position;
            instance->GetPos(position);
            const float d2 = (position - p).LengthSq();
            if (d2 < best) {
                best = d2;
                nearest = entity;
            }
        }
        if (nearest) {
            // Not null: only entities with an instance can become nearest.
            objINSTANCE* instance = nearest->GetInstance();
            instance->SetPosition(p);
            nearest->SetStateBit("START");
            instance->SetDirty(1, true);
            continue;
        }
        // A slot whose entity is gone or dead is used again, so the list grows only when every
        // entry in it is alive.
        dsWEAK_REF<entENTITY>* slot = nullptr;
        for (dsWEAK_REF<entENTITY>& made : entry.made) {
            entENTITY* entity = made.Get();
            if (!entity || (entity->GetFlags() & iaFLAG_DEAD)) {
                slot = &made;
                break;
            }
        }
        entINST_PARAMS params;
        params.matrix.SetTranslation(p.x, p.y, p.z);
        // Made directly and not through SpawnEntity, so it gets no frequency draw, tint,
        // attachment or random turn.
        entENTITY* entity = entry.nameClass.IsEmpty()
                                ? nullptr
                                : entCreateEntity(objGetScene(), entry.nameClass.CStr(), "", &params, 0);
        if (!slot) {
            entry.made.emplace_back();
            slot = &entry.made.back();
        }
        // If nothing was made, the slot holds null and is taken again at the next hit.
        slot->Set(entity);
    }
    return result;
}
