// The blend-tree layers' shared part (the walk, the queries, the saved
// state, the commands) and the two main kinds.
#include "engine/anim/anm_main_layer.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/anim/anm_layer_desc.h"
#include "engine/anim/anm_layer_msgmap.h"
#include "engine/anim/anm_startup.h"
#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"

namespace {

// Bytes of the request's saved form.
constexpr int32_t kRequestBytes = 34;
// The play state flags of a sequence held: ended, paused, past its end.
constexpr uint16_t kHeld = animCURSOR_STOPPED | animCURSOR_PAUSED | animCURSOR_END_CROSSED;

animMSG_MAP<animBLEND_TREE>& MainMap()
{
    static animMSG_MAP<animBLEND_TREE> map;
    return map;
}

animMSG_MAP<animBLEND_TREE>& NoTranMap()
{
    static animMSG_MAP<animBLEND_TREE> map;
    return map;
}

template <class COMMAND>
const COMMAND& As(const objBODY_SET_CHANGE& change)
{
    return static_cast<const COMMAND&>(change);
}

// Whether the tree's owner has the handle's sequence.
bool Playable(const animBLEND_TREE& tree, const objBODY_KEY& handle)
{
    return tree.GetOwner() && tree.GetOwner()->GetSequence(handle);
}

// The play state the tree heads to, when it plays handle.
const animSEQ_CURSOR* Playing(const animBLEND_TREE& tree, const objBODY_KEY& handle)
{
    const animSEQ_CURSOR* state = tree.GetRoot() ? tree.GetRoot()->GetSeqState() : nullptr;
    return state && state->IsBound() && state->handle == handle ? state : nullptr;
}

// A play from a time: the sequence the tree heads to starts over there.
void RequestPlay(animBLEND_TREE& tree, const objBODY_KEY& handle, int32_t playback, float time, float rate)
{
    if (!Playable(tree, handle)) {
        tree.request.Stop();
        return;
    }
    tree.request.Play(handle, animPlaybackStartKind(playback), time);
    tree.request.record.playRate = rate;
    if (Playing(tree, handle))
        tree.request.record.tran = animTRAN_INTERRUPT;
}

void MainOnPlay(animBLEND_TREE& tree, const objBODY_SET_CHANGE& change, uint32_t&)
{
    const auto& play = As<animCMD_PLAY>(change);
    RequestPlay(tree, play.handle, play.playback, play.time, 1.0f);
}

// The multi-mixes a tree keeps: past this the oldest one not requested
// goes (a node still playing stays alive through the tree's reference).
constexpr int32_t kMaxMultiMixes = 8;

void OnMultiPlay(animBLEND_TREE& tree, const objBODY_SET_CHANGE& change, uint32_t&)
{
    const auto& play = As<animCMD_MULTI_PLAY>(change);
    const int32_t count = play.count < animMULTI_PLAY_MAX ? play.count : animMULTI_PLAY_MAX;
    if (count < 2 || !Playable(tree, play.handles[0])) {
        RequestPlay(tree, count > 0 ? play.handles[0] : objBODY_KEY{-1, -1}, play.playback, play.time, 1.0f);
        return;
    }
    animMULTI_MIX_ENTRY entries[animMULTI_PLAY_MAX];
    float weights[animMULTI_PLAY_MAX];
    int32_t used = 0;
    for (int32_t i = 0; i < count; ++i) {
        // A sequence the layer does not hold is left out of the mix.
        if (i > 0 && !Playable(tree, play.handles[i]))
            continue;
        entries[used] = {play.handles[i], play.weights[i]};
        weights[used++] = play.weights[i];
    }
    animMULTI_MIX_LIST& mixes = tree.multiMixes;
    int32_t key = mixes.FindMix(entries, used, 0);
    if (key >= 0) {
        mixes.SetWeights(key, weights, used);
        // Already on it: the new weights are all.
        if (tree.request.record.multiMixKey == key && Playing(tree, play.handles[0]))
            return;
    } else {
        for (int32_t i = 0; mixes.Count() >= kMaxMultiMixes && i < mixes.Count();)
            if (mixes.KeyAt(i) == tree.request.record.multiMixKey)
                ++i;
            else
                mixes.Remove(mixes.KeyAt(i));
        key = mixes.Add(tree.GetOwner(), entries, used, 0);
        if (key >= 0)
            mixes.SetWeights(key, weights, used);
    }
    if (key < 0 || !tree.request.PlayMultiMix(mixes, key, false))
        RequestPlay(tree, play.handles[0], play.playback, play.time, 1.0f);
}

void MainOnExtPlay(animBLEND_TREE& tree, const objBODY_SET_CHANGE& change, uint32_t&)
{
    const auto& play = As<animCMD_EXT_PLAY>(change);
    RequestPlay(tree, play.handle, play.playback, play.time, play.speed);
}

void MainOnFullPlay(animBLEND_TREE& tree, const objBODY_SET_CHANGE& change, uint32_t&)
{
    const animFULL_REQUEST& full = As<animCMD_FULL_PLAY>(change).request;
    if (full.target.index != -1 && !Playable(tree, full.target))
        tree.request.Stop();
    else
        tree.request.Full(full);
}

// The sequence stops where it is and nothing more is asked for.
void OnStop(animBLEND_TREE& tree, const objBODY_SET_CHANGE& change, uint32_t&)
{
    const objBODY_KEY& handle = As<animCMD_STOP>(change).handle;
    if (handle.index != -1 && !Playing(tree, handle))
        return;
    tree.request.Stop();
    if (tree.root)
        tree.root->SetPaused(true, false);
}

// Whatever the layer plays stops where it is.
void OnForceStop(animBLEND_TREE& tree, const objBODY_SET_CHANGE&, uint32_t&)
{
    tree.request.Stop();
    if (tree.root)
        tree.root->SetPaused(true, false);
}

// The multi-mixes of the tree by key; the key and the main sequence are
// the commands' out fields.
void OnMultiMixAdd(animBLEND_TREE& tree, const objBODY_SET_CHANGE& change, uint32_t&)
{
    const auto& add = As<animCMD_MULTI_MIX_ADD>(change);
    add.key = tree.multiMixes.Add(tree.GetOwner(), add.entries.Data(), add.entries.Count(), add.mainIndex);
}

void OnMultiMixRemove(animBLEND_TREE& tree, const objBODY_SET_CHANGE& change, uint32_t&)
{
    tree.multiMixes.Remove(As<animCMD_MULTI_MIX_REMOVE>(change).key);
}

void OnMultiMixPlay(animBLEND_TREE& tree, const objBODY_SET_CHANGE& change, uint32_t&)
{
    const auto& play = As<animCMD_MULTI_MIX_PLAY>(change);
    play.mainSequence = objBODY_KEY{-1, -1};
    tree.request.PlayMultiMix(tree.multiMixes, play.key, false, &play.mainSequence);
}

void OnMultiMixWeights(animBLEND_TREE& tree, const objBODY_SET_CHANGE& change, uint32_t&)
{
    const auto& weights = As<animCMD_MULTI_MIX_WEIGHTS>(change);
    tree.multiMixes.SetWeights(weights.key, weights.weights.Data(), weights.weights.Count());
}

void OnPause(animBLEND_TREE& tree, const objBODY_SET_CHANGE& change, uint32_t&)
{
    if (Playing(tree, As<animCMD_PAUSE>(change).handle))
        tree.root->SetPaused(true, false);
}

void OnResume(animBLEND_TREE& tree, const objBODY_SET_CHANGE& change, uint32_t&)
{
    if (Playing(tree, As<animCMD_RESUME>(change).handle))
        tree.root->SetPaused(false, false);
}

void OnSetTime(animBLEND_TREE& tree, const objBODY_SET_CHANGE& change, uint32_t& result)
{
    const auto& command = As<animCMD_SET_TIME>(change);
    const animSEQ_CURSOR* state = Playing(tree, command.handle);
    if (!state)
        return;
    const float length = state->sequence->duration;
    // A time that is not a number goes to the start.
    const float t = command.time > length ? length : (command.time >= 0.0f ? command.time : 0.0f);
    tree.root->SetTime(command.handle, t);
    result |= objBODY_RESULT_DIRTY;
}

// The kind without transitions: its plays blend nothing.
template <void (*PLAY)(animBLEND_TREE&, const objBODY_SET_CHANGE&, uint32_t&)>
void WithoutBlend(animBLEND_TREE& tree, const objBODY_SET_CHANGE& change, uint32_t& result)
{
    PLAY(tree, change, result);
    tree.request.record.blend = animBLEND_NONE;
}

bool ReadHandle(fioFILE& file, objBODY_KEY& out, const animTREE_OWNER* owner)
{
    int16_t sub = -1;
    int32_t index = -1;
    file.Read(&sub, 2, 2);
    file.Read(&index, 4, 4);
    const int32_t count = owner ? owner->GetSequenceCount() : 0;
    out = index < -1 || index >= count ? objBODY_KEY{-1, -1} : objBODY_KEY{index, sub};
    return true;
}

void WriteHandle(fioFILE& file, const objBODY_KEY& handle)
{
    file.WriteSwapped(&handle.sub, 2, 2);
    file.WriteSwapped(&handle.index, 4, 4);
}

float Finite(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

}   // namespace

int32_t animPlaybackStartKind(int32_t playback)
{
    switch (playback) {
    case animPLAYBACK_NONE: return animSTART_DEFAULT;
    case animPLAYBACK_CYCLE: return animSTART_CYCLIC;
    case animPLAYBACK_MANUAL: return animSTART_HOLD;
    default: return animSTART_ONCE;
    }
}

// --- the shared part ------------------------------------------------------------

animTREE_LAYER::animTREE_LAYER(animLAYER_KIND kind) : animLAYER_RUNTIME(kind)
{
    // A layer made before start-up ran (a tool, a test) still takes its commands.
    animInit();
}

void animTREE_LAYER::SetBodySet(objBODY_SET* set)
{
    animLAYER_RUNTIME::SetBodySet(set);
    Sync();
}

void animTREE_LAYER::Sync()
{
    m_tree.SetOwner(GetBodySet());
    m_tree.maxDepth = maxTreeDepth;
    if (m_restOf == instance)
        return;
    m_restOf = instance;
    m_rest.Clear();
    const objTEMPLATE* tpl = instance ? instance->GetTemplateRef() : nullptr;
    if (!tpl || !tpl->root)
        return;
    dsVECTOR<m3dOBJECT*> table;
    m3dOBJECT::BuildIndexTable(tpl->root, table);
    for (m3dOBJECT* object : table)
        m_rest.Push(object);
}

const m3dOBJECT* animTREE_LAYER::RestObject(const m3dOBJECT& object) const
{
    // A template object without a local matrix leaves the bone as it is.
    const int32_t index = object.nodeIndex;
    const m3dOBJECT* rest = m_restOf == instance && index >= 0 && index < m_rest.Count() ? m_rest[index] : nullptr;
    return rest && rest->localMatrix ? rest : &object;
}

namespace {

// Fetches the bytes [p, p + size) into the cache, a line at a time.
void FetchBytes(const void* p, size_t size)
{
    const char* bytes = static_cast<const char*>(p);
    for (size_t at = 0; at < size; at += 64)
        __builtin_prefetch(bytes + at);
}

}   // namespace

void animTREE_LAYER::FetchTables() const
{
    if (nodes.Count() > 0)
        FetchBytes(&nodes[0], size_t(nodes.Count()) * sizeof(animLAYER_NODE));
    if (m_rest.Count() > 0)
        FetchBytes(m_rest.Data(), size_t(m_rest.Count()) * sizeof(m_rest[0]));
    if (m3dOBJECT* const* objects = instance->GetObjects())
        FetchBytes(objects, size_t(instance->GetObjectCount()) * sizeof(objects[0]));
}

void animTREE_LAYER::FetchAhead(int32_t index) const
{
    // The objects of a crowd's skeletons lie far apart, and the pose work of
    // a bone is long enough to fetch the next ones meanwhile: the object two
    // entries on (its first lines: flags, node index, matrix pointer) and
    // the local matrix of the next (its object fetched one bone ago). The
    // tables these are found by were fetched as the walk started.
    const auto object = [&](int32_t i) {
        return i < nodes.Count() ? instance->GetObject(nodes[i].objectIndex) : nullptr;
    };
    if (const m3dOBJECT* later = object(index + 2))
        FetchBytes(later, sizeof(m3dOBJECT) < 192 ? sizeof(m3dOBJECT) : 192);
    if (const m3dOBJECT* next = object(index + 1); next && next->localMatrix)
        FetchBytes(next->localMatrix, sizeof(m3dMATR) + 63);
}

// A pass's bones in walk order: each one's walk entry and context, and
// the tree's transforms of them.
struct animTREE_LAYER::PASS_BONE {
    m3dOBJECT* object;
    m3dOBJECT* entryObject;
    int32_t index;   // the entry in the node set
    int32_t after;   // the entry the walk goes on at when the bone's subtree is left out
    uint8_t entryFlags;
};

struct animTREE_LAYER::PASS_BONES {
    std::vector<PASS_BONE> bones;
    std::vector<animBONE_CONTEXT> contexts;
    std::vector<m3dXFORM> tree;
    // A reading kind's bones as read, applied and written.
    std::vector<m3dXFORM> transforms;
    std::vector<m3dV> scales;
    std::vector<uint8_t> applied;
    bool repeats = false;   // a bone is taken more than once
    bool busy = false;
    // What the bones were walked from: the set pass (the memo's serial; 0
    // none), the pass kind, the instance, the node set and the rest
    // objects. A later layer of the same set pass walking the same takes
    // the bones as they are, since no layer's pass changes what the walk
    // reads (the objects' layer and skin flags, their second-pass and
    // frozen marks, their node indices, the instance's table).
    uint32_t walkedSetPass = 0;
    int32_t walkedPass = 0;
    const objINSTANCE* walkedInstance = nullptr;
    std::vector<animLAYER_NODE> walkedNodes;
    std::vector<const m3dOBJECT*> walkedRest;
};

namespace {

bool SameNode(const animLAYER_NODE& a, const animLAYER_NODE& b)
{
    return a.objectIndex == b.objectIndex && a.end == b.end && a.flags == b.flags && a.object == b.object;
}

}   // namespace

bool animTREE_LAYER::WalkedAlready(int32_t pass, const animPOSE_MEMO* memo, const PASS_BONES& list) const
{
    if (!memo || list.walkedSetPass != memo->serial || list.walkedPass != pass || list.walkedInstance != instance ||
        m_restOf != instance || list.walkedNodes.size() != size_t(nodes.Count()) ||
        list.walkedRest.size() != size_t(m_rest.Count()))
        return false;
    for (int32_t i = 0; i < nodes.Count(); ++i)
        if (!SameNode(list.walkedNodes[size_t(i)], nodes[i]))
            return false;
    return std::equal(list.walkedRest.begin(), list.walkedRest.end(), m_rest.begin());
}

void animTREE_LAYER::NoteWalk(int32_t pass, const animPOSE_MEMO* memo, PASS_BONES& list) const
{
    list.walkedSetPass = memo && m_restOf == instance ? memo->serial : 0;
    if (!list.walkedSetPass)
        return;
    list.walkedPass = pass;
    list.walkedInstance = instance;
    list.walkedNodes.resize(size_t(nodes.Count()));
    for (int32_t i = 0; i < nodes.Count(); ++i)
        list.walkedNodes[size_t(i)] = nodes[i];
    list.walkedRest.assign(m_rest.begin(), m_rest.end());
}

void animTREE_LAYER::CollectBones(int32_t pass, PASS_BONES& out) const
{
    out.bones.clear();
    out.contexts.clear();
    out.repeats = false;
    uint32_t taken[(animBLEND_BONES + 31) / 32] = {};
    const animNODE_FILTER filter = animPassFilter(pass);
    const bool passOver = animPassOver(pass);
    animNODE_WALK walk;
    walk.nodes = &nodes;
    FetchTables();
    for (walk.Start(*instance, filter, passOver); !walk.Done(); walk.Next(*instance, filter, passOver)) {
        FetchAhead(walk.index);
        m3dOBJECT& object = *walk.object;
        if (object.nodeIndex < 0 || object.nodeIndex >= animBLEND_BONES) {
            if (const objBODY_SET* set = GetBodySet(); set && object.nodeIndex >= animBLEND_BONES)
                set->OnBoneLimit(object.nodeIndex);
            continue;
        }
        const int32_t end = nodes[walk.index].end;
        out.bones.push_back(
            {walk.object, walk.entryObject, walk.index, end > walk.index ? end : walk.index + 1, walk.entryFlags});
        uint32_t& word = taken[object.nodeIndex / 32];
        const uint32_t bit = 1u << (object.nodeIndex % 32);
        out.repeats = out.repeats || (word & bit) != 0;
        word |= bit;
        animBONE_CONTEXT& bone = out.contexts.emplace_back();
        bone.bone = &object;
        bone.rest = RestObject(object);
        bone.boneIndex = object.nodeIndex;
        bone.flags = walk.entryFlags;
        // What finishes the subtree whatever the bone's transform ends it
        // here; a transform that finishes it is met when the bones are applied.
        if (animNodeEndsSubtree(object))
            walk.skipSubtree = true;
    }
}

void animTREE_LAYER::Walk(int32_t pass, animPASS_CONTEXT& context, const animPASS_CONTEXT& reference)
{
    const animBLEND_NODE* root = m_tree.GetRoot();
    if (!instance || !root || !IsEnabled())
        return;
    animBONE_CONTEXT probe;
    probe.weight = context.weight;
    if (!root->AffectsBone(probe) || !PrepareBones(context, reference))
        return;
    // One list a thread, kept from pass to pass so that a pass allocates
    // nothing; a pass met inside another (a modifier's) makes its own.
    static thread_local PASS_BONES kept;
    PASS_BONES made;
    PASS_BONES& list = kept.busy ? made : kept;
    list.busy = true;
    if (!WalkedAlready(pass, context.memo, list)) {
        CollectBones(pass, list);
        NoteWalk(pass, context.memo, list);
    }
    const size_t count = list.bones.size();
    // Each pass of the thread takes a number of its own (never 0).
    static thread_local uint32_t passes = 0;
    if (++passes == 0)
        passes = 1;
    // A bone that is its own rest is read by the tree itself: a matrix it
    // waits for is built first.
    animPOSE_MEMO* waiting = context.memo && context.memo->pendingCount > 0 ? context.memo : nullptr;
    for (animBONE_CONTEXT& bone : list.contexts) {
        bone.weight = context.weight;
        bone.pass = passes;
        bone.tree = nullptr;
        if (waiting && bone.rest == bone.bone)
            animFlushPending(*waiting, *bone.bone);
    }
    // A bone taken twice is evaluated when its turn comes, after its first
    // entry wrote it (a leaf without its track reads the bone itself).
    const bool evaluated = UsesTreeBones() && count > 0 && !list.repeats;
    if (evaluated) {
        if (list.tree.size() < count)
            list.tree.resize(count);
        root->EvalBones(list.contexts.data(), int32_t(count), list.tree.data());
        for (size_t i = 0; i < count; ++i)
            list.contexts[i].tree = &list.tree[i];
    }
    const bool reads = ReadsBone();
    if (reads && !list.repeats) {
        ApplyRead(list, evaluated ? list.tree.data() : nullptr, context);
    } else {
        // One bone after another: a bone the set holds twice reads what its
        // first entry wrote.
        // A kind that neither reads its bones nor leaves their matrices
        // waiting, over bones the tree gave and each taken once, builds the
        // matrices of its plain writes four at a time once they are known
        // (nothing of the pass reads them before).
        const bool fours = !reads && evaluated && !list.repeats && !(context.memo && context.deferMatrices) &&
                           !(context.memo && context.memo->pendingCount > 0);
        if (fours && list.transforms.size() < count)
            list.transforms.resize(count);
        size_t waiting[4];
        int32_t waitingCount = 0;
        int32_t skipUntil = -1;   // entries before it lie in a subtree a bone finished
        for (size_t i = 0; i < count; ++i) {
            const PASS_BONE& entry = list.bones[i];
            if (entry.index < skipUntil)
                continue;
            context.object = entry.object;
            context.entryObject = entry.entryObject;
            context.entryFlags = entry.entryFlags;
            m3dXFORM own;
            m3dXFORM& transform = fours ? list.transforms[i] : own;
            m3dV scale;   // the local matrix's axis scales, read once for both ways
            if (reads)
                animXformFromLocal(*entry.object, scale, context.memo, transform);
            const bool applied = ApplyBone(list.contexts[i], transform);
            if (fours && applied && KeepsScaleOnly(*entry.object, list.contexts[i], transform)) {
                waiting[waitingCount++] = i;
                if (waitingCount == 4) {
                    BuildFour(list, waiting, context);
                    waitingCount = 0;
                }
                if (animNodeFinish(*entry.object, transform))
                    skipUntil = std::max(skipUntil, entry.after);
                continue;
            }
            if (Write(entry, list.contexts[i], transform, applied, reads ? &scale : nullptr, context))
                skipUntil = std::max(skipUntil, entry.after);
        }
        for (int32_t j = 0; j < waitingCount; ++j) {
            const size_t i = waiting[j];
            m3dOBJECT& object = *list.bones[i].object;
            const m3dV written = animXformToLocal(object, list.transforms[i], nullptr, nullptr);
            if (context.memo && context.tellMemo)
                animRememberLocal(*context.memo, object, list.transforms[i].rot, written);
        }
    }
    list.busy = false;
}

bool animTREE_LAYER::KeepsScaleOnly(const m3dOBJECT& object, const animBONE_CONTEXT& bone, const m3dXFORM& transform)
{
    const bool keepsEntryPos = (object.hideFlags & animOBJ_KEEP_ENTRY_POS) && bone.rest != &object;
    return !keepsEntryPos && (transform.flags & m3dXFORM_FULL) == (m3dXFORM_POS | m3dXFORM_ROT);
}

void animTREE_LAYER::BuildFour(PASS_BONES& list, const size_t* waiting, const animPASS_CONTEXT& context)
{
    const m3dV* pos[4];
    const m3dQUAT* rot[4];
    m3dMATR* out[4];
    m3dV scales[4];
    for (int32_t j = 0; j < 4; ++j) {
        const m3dXFORM& transform = list.transforms[waiting[j]];
        pos[j] = &transform.pos;
        rot[j] = &transform.rot;
        out[j] = &list.bones[waiting[j]].object->AllocLocalMatrix();
    }
    m3dXFORM::RebuildKeepingScale4(pos, rot, out, scales);
    if (context.memo && context.tellMemo)
        for (int32_t j = 0; j < 4; ++j)
            animRememberLocal(*context.memo, *list.bones[waiting[j]].object, *rot[j], scales[j]);
}

void animTREE_LAYER::ApplyRead(PASS_BONES& list, const m3dXFORM* tree, animPASS_CONTEXT& context) const
{
    const size_t count = list.bones.size();
    // Each grown on its own: the transforms serve other kinds' passes too.
    if (list.transforms.size() < count)
        list.transforms.resize(count);
    if (list.scales.size() < count)
        list.scales.resize(count);
    if (list.applied.size() < count)
        list.applied.resize(count);
    for (size_t i = 0; i < count; ++i)
        animXformFromLocal(*list.bones[i].object, list.scales[i], context.memo, list.transforms[i]);
    ApplyBones(list.contexts.data(), tree, list.transforms.data(), list.applied.data(), int32_t(count));
    for (size_t i = 0; i < count; ++i) {
        const PASS_BONE& entry = list.bones[i];
        context.object = entry.object;
        context.entryObject = entry.entryObject;
        context.entryFlags = entry.entryFlags;
        Write(entry, list.contexts[i], list.transforms[i], list.applied[i] != 0, &list.scales[i], context);
    }
}

void animTREE_LAYER::Defer(animPOSE_MEMO& memo, m3dOBJECT& object, const animBONE_CONTEXT& bone,
                           const m3dXFORM& transform, bool keepsEntryPos, const m3dV* scale)
{
    if (!keepsEntryPos) {
        animDeferLocal(memo, object, transform, scale);
        return;
    }
    m3dXFORM written = transform;
    const m3dMATR& rest = bone.rest->GetLocal();
    written.pos = {rest.m[3][0], rest.m[3][1], rest.m[3][2]};
    written.flags |= m3dXFORM_POS;
    animDeferLocal(memo, object, written, scale);
}

bool animTREE_LAYER::Write(const PASS_BONE& entry, const animBONE_CONTEXT& bone, m3dXFORM& transform, bool applied,
                           const m3dV* scale, const animPASS_CONTEXT& context)
{
    m3dOBJECT& object = *entry.object;
    if (!applied) {
        transform.flags = 0;
        return animNodeFinish(object, transform);
    }
    // A bone that keeps its entry object's translation takes the rest's.
    const bool keepsEntryPos = (object.hideFlags & animOBJ_KEEP_ENTRY_POS) && bone.rest != &object;
    animPOSE_MEMO* memo = context.memo;
    if (memo && context.deferMatrices) {
        Defer(*memo, object, bone, transform, keepsEntryPos, scale);
        return animNodeFinish(object, transform);
    }
    // The memo is asked for a waiting matrix only when it has any.
    const m3dV written = animXformToLocal(object, transform, scale, memo && memo->pendingCount > 0 ? memo : nullptr);
    if (keepsEntryPos) {
        const m3dMATR& rest = bone.rest->GetLocal();
        m3dMATR& local = object.AllocLocalMatrix();
        for (int k = 0; k < 3; ++k)
            local.m[3][k] = rest.m[3][k];
    }
    if (memo && context.tellMemo && transform.Has(m3dXFORM_ROT))
        animRememberLocal(*memo, object, transform.rot, written);
    return animNodeFinish(object, transform);
}

void animTREE_LAYER::ApplyBones(const animBONE_CONTEXT* bones, const m3dXFORM*, m3dXFORM* transforms, uint8_t* applied,
                                int32_t count) const
{
    for (int32_t i = 0; i < count; ++i)
        applied[i] = ApplyBone(bones[i], transforms[i]) ? 1 : 0;
}

bool animTREE_LAYER::ApplyBone(const animBONE_CONTEXT& bone, m3dXFORM& transform) const
{
    TreeBone(bone, transform);
    return true;
}

bool animTREE_LAYER::PosesThroughMemo() const
{
    const animLAYER_KIND kind = Kind();
    return kind == animLAYER_KIND::MAIN_MULTI_STITCH || kind == animLAYER_KIND::MAIN_MULTI_STITCH_NO_TRAN ||
           kind == animLAYER_KIND::AUX_MULTI_STITCH;
}

void animTREE_LAYER::ReportPass(animPASS_CONTEXT& context) const
{
    context.tree = m_tree.GetRoot();
    context.firstRoot = nodes.FirstRoot();
}

bool animTREE_LAYER::ComputeBounds(m3dBOX& box) const
{
    const animSEQ_CURSOR* state = GetSeqState();
    return state && m_tree.GetOwner() && m_tree.GetOwner()->GetSequenceBox(state->handle, box);
}

const animSEQ_CURSOR* animTREE_LAYER::GetSeqState() const
{
    return m_tree.GetRoot() ? m_tree.GetRoot()->GetSeqState() : nullptr;
}

const animSEQ_CURSOR* animTREE_LAYER::GetCurrentSeqState() const
{
    return m_tree.GetRoot() ? m_tree.GetRoot()->GetCurrentSeqState() : nullptr;
}

bool animTREE_LAYER::HasSequence(const animHANDLE& id) const
{
    return m_tree.GetRoot() && m_tree.GetRoot()->HasSequence(id);
}

bool animTREE_LAYER::GetRootDelta(m3dV& translation, m3dQUAT& rotation) const
{
    return m_tree.GetRoot() && m_tree.GetRoot()->GetRootDelta(translation, rotation);
}

bool animTREE_LAYER::GetRootDeltaMatrix(m3dMATR& out) const
{
    return m_tree.GetRoot() && m_tree.GetRoot()->GetRootDeltaMatrix(out);
}

bool animTREE_LAYER::HasPassedMarker(const animHANDLE& id, int32_t marker) const
{
    const animSEQ_CURSOR* state = Playing(m_tree, id);
    return state && state->MarkPassed(marker);
}

bool animTREE_LAYER::TestSeqFlag80(const animHANDLE& id) const
{
    const animSEQ_CURSOR* state = Playing(m_tree, id);
    return state && (state->flags & animCURSOR_LOOPED) != 0;
}

bool animTREE_LAYER::IsSequenceHeld(const animHANDLE& id) const
{
    const animSEQ_CURSOR* state = Playing(m_tree, id);
    return state && (state->flags & kHeld) != 0;
}

bool animTREE_LAYER::IsSequenceEnded(const animHANDLE& id) const
{
    const animSEQ_CURSOR* state = Playing(m_tree, id);
    return state && (state->flags & animCURSOR_STOPPED) != 0;
}

bool animTREE_LAYER::IsPaused() const
{
    const animSEQ_CURSOR* state = GetSeqState();
    return state && (state->flags & animCURSOR_PAUSED) != 0;
}

void animTREE_LAYER::PinBone(const animSEQ_CURSOR& state, const animPINNED_BONE& pin)
{
    if (m_tree.root)
        m_tree.root->PinBone(state, pin);
}

animNODE_REF animTREE_LAYER::CreatePoseNode(int32_t ownerValue, const animBONE_MODIFIER* modifier,
                                            dsVECTOR<animPOSE_NODE::BONE> bones) const
{
    return animNODE_REF(new (std::nothrow)
                            animPOSE_NODE(ownerValue, animNODE_REF(), animNODE_REF(), modifier, std::move(bones)));
}

void animTREE_LAYER::Visit(animLAYER_VISITOR& visitor) const
{
    visitor.OnCurrent(GetCurrentSeqState());
    visitor.OnRequested(GetRequestedSequence(), m_tree.GetOwner());
    if (const animBLEND_NODE* root = m_tree.GetRoot()) {
        if (visitor.targetsOnly)
            root->VisitTarget(visitor, 1.0f);
        else
            root->VisitWeighted(visitor, 1.0f);
    }
}

const objBODY_PLAY_RECORD* animTREE_LAYER::Record(const animSEQ_CURSOR* state, objBODY_PLAY_RECORD& record) const
{
    if (!state || !state->IsBound() || !m_tree.request.IsPending())
        return nullptr;
    record = objBODY_PLAY_RECORD{state->handle,    true,         state->time,
                                 state->prevFrame, state->frame, (state->flags & animCURSOR_CYCLIC) != 0};
    return &record;
}

const objBODY_PLAY_RECORD* animTREE_LAYER::GetPlayRecord() const { return Record(GetSeqState(), m_record); }

const objBODY_PLAY_RECORD* animTREE_LAYER::GetCurrentRecord() const { return Record(GetCurrentSeqState(), m_current); }

void animTREE_LAYER::FillKey(objBODY_KEY& out) const
{
    const objBODY_PLAY_RECORD* record = GetPlayRecord();
    out = record ? record->key : objBODY_KEY{-1, -1};
}

bool animTREE_LAYER::TakesPlainPlay() const { return Kind() != animLAYER_KIND::MAIN_MULTI_STITCH; }

animTRANSITION_CONTROLLER_REF animTREE_LAYER::CreateTransitionController(objINSTANCE*)
{
    return animTRANSITION_CONTROLLER_REF(new (std::nothrow) animTRANSITION_CONTROLLER());
}

void animTREE_LAYER::UpdateStep(const objBODY_STEP& step, uint32_t& result)
{
    Sync();
    uint32_t flags = 0;
    m_tree.Update(step.dt, flags);
    if ((flags & 0x1) || (m_tree.GetRoot() && !m_tree.GetRoot()->IsLeaf()))
        result |= objBODY_RESULT_DIRTY;
}

animMSG_MAP<animBLEND_TREE>& animTREE_LAYER::TreeMap() const { return MainMap(); }

void animTREE_LAYER::DispatchTree(const objBODY_SET_CHANGE& change, uint32_t& result)
{
    Sync();
    TreeMap().Dispatch(m_tree, change, result);
    if (m_tree.request.fresh && m_tree.ApplyRequest())
        result |= objBODY_RESULT_DIRTY;
}

void animTREE_LAYER::ApplyChange(const objBODY_SET_CHANGE& change, uint32_t& result) { DispatchTree(change, result); }

void animTREE_LAYER::WriteTree(fioFILE& file) const
{
    animWriteBlendNode(m_tree.GetRoot(), file);
    const animTRANSITION& r = m_tree.request.record;
    file.WriteSwapped(&r.multiMixKey, 4, 4);
    WriteHandle(file, r.auxSequence);
    file.WriteSwapped(&r.startTime, 4, 4);
    file.WriteSwapped(&r.startKind, 4, 4);
    file.WriteSwapped(&r.blendTime, 4, 4);
    file.WriteSwapped(&r.playRate, 4, 4);
    WriteHandle(file, r.sequence);
    file.WriteU8(r.tran & 0xFF);
    file.WriteU8(r.blend & 0xFF);
}

bool animTREE_LAYER::ReadTree(fioFILE& file)
{
    Sync();
    animNODE_REF root;
    if (!animReadBlendNode(m_tree.GetOwner(), file, root))
        return false;
    if (file.GetBytesLeft() < kRequestBytes)
        return fioFailList(file);
    animTRANSITION r = m_tree.request.record;
    const animTREE_OWNER* owner = m_tree.GetOwner();
    file.Read(&r.multiMixKey, 4, 4);
    ReadHandle(file, r.auxSequence, owner);
    file.Read(&r.startTime, 4, 4);
    file.Read(&r.startKind, 4, 4);
    file.Read(&r.blendTime, 4, 4);
    file.Read(&r.playRate, 4, 4);
    ReadHandle(file, r.sequence, owner);
    int32_t tran = 0;
    int32_t blend = 0;
    file.ReadU8(tran);
    file.ReadU8(blend);
    r.tran = tran;
    r.blend = blend;
    r.startTime = Finite(r.startTime, -1.0f);
    r.blendTime = Finite(r.blendTime, 0.0f);
    r.playRate = Finite(r.playRate, 1.0f);
    m_tree.root = std::move(root);
    m_tree.request.record = std::move(r);
    m_tree.request.fresh = false;
    return true;
}

void animTREE_LAYER::WriteState(fioFILE& file) const { WriteTree(file); }

bool animTREE_LAYER::ReadState(fioFILE& file) { return ReadTree(file); }

// --- the main kinds -------------------------------------------------------------

animMAIN_LAYER::animMAIN_LAYER() : animTREE_LAYER(animLAYER_KIND::MAIN_MULTI_STITCH) {}

animMAIN_LAYER_NO_TRAN::animMAIN_LAYER_NO_TRAN() : animMAIN_LAYER(animLAYER_KIND::MAIN_MULTI_STITCH_NO_TRAN)
{
    m_tree.copyRequests = true;
}

animMSG_MAP<animBLEND_TREE>& animMAIN_LAYER_NO_TRAN::TreeMap() const { return NoTranMap(); }

void animMAIN_LAYER_NO_TRAN::Visit(animLAYER_VISITOR& visitor) const
{
    visitor.OnCurrent(GetCurrentSeqState());
    if (const animBLEND_NODE* root = m_tree.GetRoot()) {
        if (visitor.targetsOnly)
            root->VisitTarget(visitor, 1.0f);
        else
            root->VisitWeighted(visitor, 1.0f);
    }
}

void animRegisterTreeLayerHandlers()
{
    using FUNCTION = animMSG_HANDLER<animBLEND_TREE>::FUNCTION;
    const struct {
        int16_t type;
        FUNCTION main;
        FUNCTION noTran;
    } handlers[] = {
        {animMsgTypeId<animCMD_PLAY>(), MainOnPlay, WithoutBlend<MainOnPlay>},
        {animMsgTypeId<animCMD_EXT_PLAY>(), MainOnExtPlay, WithoutBlend<MainOnExtPlay>},
        {animMsgTypeId<animCMD_MULTI_PLAY>(), OnMultiPlay, WithoutBlend<OnMultiPlay>},
        {animMsgTypeId<animCMD_FULL_PLAY>(), MainOnFullPlay, WithoutBlend<MainOnFullPlay>},
        {animMsgTypeId<animCMD_STOP>(), OnStop, OnStop},
        {animMsgTypeId<animCMD_PAUSE>(), OnPause, OnPause},
        {animMsgTypeId<animCMD_RESUME>(), OnResume, OnResume},
        {animMsgTypeId<animCMD_SET_TIME>(), OnSetTime, OnSetTime},
        {animMsgTypeId<animCMD_FORCE_STOP>(), OnForceStop, OnForceStop},
        {animMsgTypeId<animCMD_MULTI_MIX_ADD>(), OnMultiMixAdd, OnMultiMixAdd},
        {animMsgTypeId<animCMD_MULTI_MIX_REMOVE>(), OnMultiMixRemove, OnMultiMixRemove},
        {animMsgTypeId<animCMD_MULTI_MIX_PLAY>(), OnMultiMixPlay, OnMultiMixPlay},
        {animMsgTypeId<animCMD_MULTI_MIX_WEIGHTS>(), OnMultiMixWeights, OnMultiMixWeights},
    };
    for (const auto& h : handlers) {
        MainMap().Register(h.type, h.main);
        NoTranMap().Register(h.type, h.noTran);
    }
}
