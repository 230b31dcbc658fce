// Level of detail: the template's table, the instance's objLOD with its
// level choice and fades, and the instance's per-frame distance switches.
#include "engine/obj/obj_lod.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_small_sort.h"
#include "engine/obj/obj_template.h"
#include "engine/proptext/obj_prop_text.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

// The first four names are blocks in an object's property text. kLodDistanceVis is looked up in
// the instance's own property text, and kLodSection is a sub-section of the parameters.
constexpr const char* kLodSystemRoot = "lod_system_root";
constexpr const char* kLodSystemExclude = "lod_system_exclude";
constexpr const char* kLodNextIsFake = "lod_next_is_fake";
constexpr const char* kLodSkinIndex = "compound_skin_lod_index";
constexpr const char* kLodDistanceVis = "lod_distance_vis";
constexpr const char* kLodSection = "LOD";
constexpr float kLodFadeEpsilon = 1e-6f;
// The matrix-model and animation-blend switches never come nearer than this.
constexpr float kLodMinSwitchDistance = 25.0f;

bool LodHasBlock(const m3dOBJECT* o, const char* name) { return dsTestNameAgainstString(o->properties, name, false); }

bool LodFadeIsZero(float f) { return std::fabs(f) < kLodFadeEpsilon; }

// Whether a comes before b in a system's level order: an object before its
// direct child, otherwise by the last digit of the name (no digit first).
bool LodOrderLess(const m3dOBJECT* a, const m3dOBJECT* b)
{
    // Parenthood outranks the digits: a parent whose name ends in 2 still precedes its direct
    // child ending in 1. Deeper descendants are compared by digit alone.
    if (b->parent == a)
        return a != b;
    if (a->parent == b)
        return false;
    return a->GetLodDigit() < b->GetLodDigit();
}

void LodSetHidden(const dsVECTOR<m3dOBJECT*>& list, bool hidden)
{
    for (m3dOBJECT* o : list) {
        if (hidden)
            o->hideFlags |= objLOD_HIDDEN;
        else
            o->hideFlags &= ~objLOD_HIDDEN;
    }
}

void LodSetFadeFactor(const dsVECTOR<m3dOBJECT*>& list, float factor)
{
    for (m3dOBJECT* o : list)
        if (o->geom) {
            o->geom->opacity = factor;
            o->geom->lodFade = factor;
        }
}

// One system's entries: root's subtree in pre-order without the excluded
// objects, in level order.
void LodAppendSystem(objTEMPLATE& tpl, m3dOBJECT* systemRoot)
{
    dsVECTOR<m3dOBJECT*> subtree;
    m3dOBJECT::CollectTree(systemRoot, subtree);
    dsVECTOR<m3dOBJECT*> members;
    // Each object is tested by itself, so excluding one does not exclude its children, which
    // CollectTree has already listed.
    for (m3dOBJECT* o : subtree)
        if (!LodHasBlock(o, kLodSystemExclude))
            members.Push(o);
    objSortUnlessOrdered(members.Data(), size_t(members.Count()), LodOrderLess);

    for (int32_t i = 0; i < members.Count(); ++i) {
        const m3dOBJECT* o = members[i];
        objLOD_ITEM item;
        item.objIndex = uint16_t(o->nodeIndex);
        // The place in the sorted order is the level unless a compound_skin_lod_index block gives
        // one; a block without an index gives 0. With three members and an index of 1 on the
        // third, the levels are 0, 1, 1.
        int32_t level = i;
        objPROP_TEXT text(o->properties);
        if (text.SelectBlock(kLodSkinIndex, false))
            level = text.GetIntOr("index", 0);
        item.level = uint8_t(level);
        // The last place decides this, not the level number, so the coarsest object of a short
        // system stays visible through the higher levels of a longer one.
        item.persists = (i == members.Count() - 1 && !LodHasBlock(o, kLodNextIsFake)) ? 1 : 0;
        tpl.lodList.Push(item);
    }
}

}   // namespace

// --- names -------------------------------------------------------------------------

int m3dOBJECT::GetLodDigit() const
{
    // Scans back from the end of the name for a single digit: wall_lod2b and tree12 both give 2,
    // while tree gives -1 and so sorts ahead of 0.
    const char* text = GetName();
    for (size_t i = std::strlen(text); i > 0; --i)
        if (text[i - 1] >= '0' && text[i - 1] <= '9')
            return text[i - 1] - '0';
    return -1;
}

// --- the template's table -------------------------------------------------------------

void objTEMPLATE::BuildLodTable()
{
    // A filled table is left alone, so repeated calls add no duplicate entries.
    if (!lodList.IsEmpty() || !root)
        return;
    // Every root starts a system, also one nested in another root's subtree.
    m3dOBJECT::Walk(root, [this](m3dOBJECT* o) {
        // An object below two nested roots, unless excluded, gets an entry from each of them.
        if (LodHasBlock(o, kLodSystemRoot))
            LodAppendSystem(*this, o);
        return true;
    });
    lodList.ShrinkToFit();
}

// --- objLOD ------------------------------------------------------------------------------

void objLOD::BuildLevels()
{
    const objTEMPLATE* tpl = owner->GetTemplateRef();
    // Entries without usable geometry count here too, although the loop below skips them, so a
    // level's list can stay empty.
    int32_t n = 0;
    if (tpl)
        for (const objLOD_ITEM& item : tpl->lodList)
            n = std::max(n, int32_t(item.level) + 1);

    levels.Clear();
    levels.Resize(n);
    if (tpl)
        for (const objLOD_ITEM& item : tpl->lodList) {
            m3dOBJECT* o = owner->GetObject(item.objIndex);
            if (!o || !o->geom)
                continue;
            levels[item.level].Push(o);
            o->hideFlags |= objLOD_HIDDEN;
            // With four levels, a persisting object of level 1 is also listed in 2 and 3 and stays
            // on screen when those are chosen.
            if (item.persists)
                for (int32_t l = item.level + 1; l < n; ++l)
                    levels[l].Push(o);
        }
    for (dsVECTOR<m3dOBJECT*>& list : levels)
        list.ShrinkToFit();

    distances.Clear();
    distances.Reserve(n);
    psSECTION params = owner->GetParams();
    // The fallback depends on the whole parameter section being null. An instance that has
    // parameters but no "LOD" sub-section does not take the template's values.
    if (params.IsNull() && tpl)
        params = tpl->script;
    const psSECTION section = params.GetSectionDef(kLodSection);
    const psARRAY dist = section.GetArray("dist");
    const int32_t m = dist.Count();
    if (m > 0) {
        // A dist of 10, 30 with four levels gives 10, 30, objLOD_FAR, objLOD_FAR. When the array
        // covers every level, its last number is a real limit beyond which no level is drawn.
        for (int32_t i = 0; i < n; ++i)
            distances.Push(i < m ? dist.GetFloat(i, 0.0f) : objLOD_FAR);
    } else {
        const float maxDist = section.GetFloatDef("maxDist", 100.0f);
        const float gamma = section.GetFloatDef("gamma", 1.5f);
        // With three levels and the defaults this gives 100 x 0.5^1.5 = 35.36 and 100, then
        // objLOD_FAR. With a single level the loop does not run, so n - 1 is never a zero divisor.
        for (int32_t g = 1; g < n; ++g)
            distances.Push(maxDist * std::pow(float(g) / float(n - 1), gamma));
        if (n > 0)
            distances.Push(objLOD_FAR);
    }
    distLODTrans = section.GetFloatDef("distLODTrans", 0.0f);
    // With -1, SetLevel neither takes level 0 for the one already shown nor hides anything through
    // an index that belonged to the old lists.
    curLevel = -1;
    SetLevel(0, 0.0f);
}

bool objLOD::SelectLevel(float distance)
{
    if ((owner->GetFlags() & objINST_DISABLED) || levels.IsEmpty())
        return false;
    const int32_t count = levels.Count();
    int32_t level = -1;
    // The first larger distance wins: with 20, 60 and objLOD_FAR, a distance of exactly 20 already
    // gives level 1. At or past the last entry the level stays -1 and nothing is shown.
    if (distance < distances[count - 1])
        for (int32_t i = 0; i < count; ++i)
            if (distance < distances[i]) {
                level = i;
                break;
            }
    if (flags & objLOD_ALWAYS_FINEST)
        level = 0;

    float t = 0.0f;
    // The chosen level guarantees distance >= distances[level - 1], so t stays within 0 to 1. With
    // a switch at 35.36 and a band of 10, distance 38 gives (45.36 - 38) / 10 = 0.736.
    if (distLODTrans > 0.0f && level > 0 && distance < distances[level - 1] + distLODTrans)
        t = (distances[level - 1] + distLODTrans - distance) / distLODTrans;

    // A forced level overrides the distance and objLOD_ALWAYS_FINEST alike, and it never fades.
    // Values past the end become the last level, and those below -1 become 0.
    if (forcedLevel != -1) {
        level = forcedLevel >= 0 ? std::min(forcedLevel, count - 1) : 0;
        t = 0.0f;
    }
    return SetLevel(level, t);
}

bool objLOD::SetLevel(int32_t level, float t)
{
    if (levels.IsEmpty() || level < -1 || level >= levels.Count())
        return false;
    // Answering false spares UpdateLod a rebuild of the part list. Within a fade band a changing
    // distance alters t, so the answer there is true even though the level stays the same.
    if (level == curLevel && std::fabs(fade - t) < kLodFadeEpsilon)
        return false;
    // Hiding has to come before showing: a persisting object sits in both the old and the new
    // list, and the reverse order would leave it hidden.
    if (curLevel != -1) {
        LodSetHidden(levels[curLevel], true);
        if (!LodFadeIsZero(fade) && curLevel > 0)
            LodSetHidden(levels[curLevel - 1], true);
    }
    curLevel = level;
    fade = t;
    if (level == -1)
        return true;
    if (!LodFadeIsZero(t) && level > 0)
        LodSetHidden(levels[level - 1], false);
    LodSetHidden(levels[level], false);
    return true;
}

void objLOD::ApplyFade()
{
    if (curLevel == -1 || levels.IsEmpty())
        return;
    // The two factors add up to 1, such as 0.736 on the finer level and 0.264 on the current one.
    // A finished fade puts the current level at 1.
    if (LodFadeIsZero(fade))
        fade = 0.0f;
    else if (curLevel > 0)
        LodSetFadeFactor(levels[curLevel - 1], fade);
    LodSetFadeFactor(levels[curLevel], 1.0f - fade);
}

// --- the instance's side ----------------------------------------------------------------

void objINSTANCE::InitLod()
{
    if (!root)
        return;
    // A repeated call starts from a new objLOD, so flags and a forced level set on the old one are
    // lost.
    FreeLod();
    m_lod = new objLOD(this);
    objLOD& lod = *m_lod;
    lod.BuildLevels();
    // Must follow BuildLevels, because the hide bits set there decide what the drawable list
    // takes.
    BuildPartList();
    for (int32_t l = 0; l + 1 < lod.levels.Count(); ++l)
        for (m3dOBJECT* o : lod.levels[l])
            o->hideFlags |= objLOD_NOT_LAST;

    // These presets are what the reads below fall back to, one by one. Instances that take no
    // animation switches get far larger distances.
    const bool farSet = (m_instFlags & objINST_NO_ANIM_SWITCHES) != 0;
    lod.distLODAnim = farSet ? 200.0f : 50.0f;
    lod.distLODOffMatrModel = farSet ? 1000.0f : 12.0f;
    lod.distLODOffAnimBlend = farSet ? 1000.0f : 55.0f;
    lod.distLODOffLTAnimBlend = farSet ? 1000.0f : 8.0f;
    lod.distLODHide = farSet ? 1000.0f : 20.0f;
    lod.distLODHideObj = farSet ? 1000.0f : 20.0f;
    lod.distLODPauseAnim = objLOD_FAR;

    // Only the instance's own section: the template's script does not set
    // the switches.
    const psSECTION section = m_params.GetSectionDef(kLodSection);
    lod.distLODAnim = section.GetFloatDef("distLODAnim", lod.distLODAnim);
    lod.distLODOffMatrModel = section.GetFloatDef("distLODOffMatrModel", lod.distLODOffMatrModel);
    lod.distLODOffAnimBlend = section.GetFloatDef("distLODOffAnimBlend", lod.distLODOffAnimBlend);
    lod.distLODOffLTAnimBlend = section.GetFloatDef("distLODOffLTAnimBlend", lod.distLODOffLTAnimBlend);
    lod.distLODHide = section.GetFloatDef("distLODHide", lod.distLODHide);
    lod.distLODHideObj = section.GetFloatDef("distLODHideObj", lod.distLODHideObj);
    lod.distLODPauseAnim = section.GetFloatDef("distLODPauseAnim", lod.distLODPauseAnim);
    // Applied after the reads, so it also lifts the preset of 12 to 25. The distLODOffLTAnimBlend
    // distance has no such floor and can stay at 8.
    lod.distLODOffMatrModel = std::max(lod.distLODOffMatrModel, kLodMinSwitchDistance);
    lod.distLODOffAnimBlend = std::max(lod.distLODOffAnimBlend, kLodMinSwitchDistance);

    if (!m_propertyText.IsEmpty()) {
        objPROP_TEXT text(m_propertyText);
        // A distance in this block wins over distLODHide from the section; without one, the value
        // already set stays. The flag is what makes UpdateLod test the distance against the root.
        if (text.SelectBlock(kLodDistanceVis, false)) {
            m_instFlags2 |= objINST2_LOD_DISTANCE_VIS;
            float hide = 0.0f;
            if (text.GetFloat("distance", hide))
                lod.distLODHide = hide;
        }
    }
}

void objINSTANCE::FreeLod()
{
    delete m_lod;
    m_lod = nullptr;
}

void objINSTANCE::ApplyLodFade()
{
    if (m_lod)
        m_lod->ApplyFade();
}

void objINSTANCE::UpdateLod(bool seen, float distance)
{
    objLOD* lod = m_lod;
    if (!lod || (lod->flags & objLOD_FROZEN))
        return;
    // Taken before any switch is written, because the last test compares it with the new bits.
    const uint32_t before = m_instFlags;
    const bool finest = (lod->flags & objLOD_ALWAYS_FINEST) != 0;
    const bool animSwitches = !(m_instFlags & objINST_NO_ANIM_SWITCHES);

    bool rootHidden = false;
    if (seen) {
        // The hide bits change only when SelectLevel reports a change, so the part list is rebuilt
        // only then.
        if (lod->SelectLevel(distance))
            BuildPartList();
        if (root && (m_instFlags2 & objINST2_LOD_DISTANCE_VIS)) {
            if (distance > lod->distLODHide)
                root->hideFlags |= objLOD_ROOT_HIDDEN;
            else
                root->hideFlags &= ~objLOD_ROOT_HIDDEN;
        }
        rootHidden = root && (root->hideFlags & objLOD_ROOT_HIDDEN);
    }

    if (!seen || rootHidden) {
        uint32_t bits = objINST_LOD_MATRIX_OFF;
        if (animSwitches)
            bits |= objINST_LOD_ANIM_THIN | objINST_LOD_ANIM_BLEND_OFF;
        // An instance out of view or with a hidden root has this work switched off, unless
        // m_matrixKeeper is set together with objLOD_ALWAYS_FINEST.
        if (m_matrixKeeper && finest)
            m_instFlags &= ~bits;
        else
            m_instFlags |= bits;
        // No squared distance can be negative, so -1 is distinct from every real viewing distance.
        if (m_animSide)
            m_animSide->SetViewDistanceSq(-1.0f);
        // Never cleared here: an unseen instance stays as it was paused.
        if (lod->distLODPauseAnim < objLOD_FAR)
            m_instFlags2 |= objINST2_LOD_ANIM_PAUSED;
        if (!seen)
            return;
    } else {
        if (m_animSide)
            m_animSide->SetViewDistanceSq(distance * distance);
        // Atomic single-bit updates keep changes made to other bits of the word at the same time.
        auto put = [](std::atomic<uint32_t>& word, uint32_t bit, bool on) {
            on ? word.fetch_or(bit) : word.fetch_and(~bit);
        };
        put(m_instFlags2, objINST2_LOD_ANIM_PAUSED, distance > lod->distLODPauseAnim);
        put(m_instFlags2, objINST2_LOD_HIDDEN_BY_DIST, distance > lod->distLODHideObj);
        put(m_instFlags, objINST_LOD_MATRIX_OFF, distance > lod->distLODOffMatrModel && !finest);
        if (animSwitches) {
            put(m_instFlags, objINST_LOD_ANIM_THIN, distance > lod->distLODAnim && !finest);
            put(m_instFlags, objINST_LOD_ANIM_BLEND_OFF, distance > lod->distLODOffAnimBlend && !finest);
            put(m_instFlags, objINST_LOD_LT_ANIM_BLEND_OFF, distance > lod->distLODOffLTAnimBlend && !finest);
        }
    }

    // Work a switch had turned off is redone once it is back on.
    const uint32_t redone = objINST_LOD_ANIM_THIN | objINST_LOD_MATRIX_OFF | objINST_LOD_ANIM_BLEND_OFF;
    // Picks the bits that were set before and are clear now. With the default distances, moving
    // from 60 to 40 clears the thinning (50) and blend (55) bits but not the matrix bit (25), and
    // the pose is marked dirty.
    if (!(m_instFlags2 & objINST2_LOD_NO_DIRTY) && (before & redone & ~m_instFlags))
        SetDirty(objDIRTY_POSE, false);
}
