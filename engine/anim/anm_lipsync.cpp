/*
 * Turns a line's phoneme curves into face bone matrices. Load opens the file in the voice or
 * expression folder, and LoadFrom parses it into an animLIPSYNC_FILE and moves its splines into
 * the player's entries. Update then advances the time and the fade and evaluates the splines into
 * raw weights, which Apply takes through BlendWeights and writes to the bones, so Update comes
 * before Apply in a frame. animLipSyncSetupFolders has to run before the first Load, because the
 * folder paths are empty until then, and Init has to name the face bones before Apply has anything
 * to move.
 */
#include "engine/anim/anm_lipsync.h"

#include <algorithm>
#include <cstring>

#include "engine/anim/anm_cine_store.h"
#include "engine/appstate/gs_loading_mode.h"
#include "engine/fio/fio_dir_cache.h"
#include "engine/fio/fio_file.h"
#include "engine/fio/fio_system.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_anim_sample.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"

namespace {

constexpr uint16_t kChunkChannel = 480;
constexpr uint16_t kChunkSkip = 481;
constexpr uint16_t kChunkRate = 482;
constexpr float kFadeTime = 0.4f;
constexpr float kLipEps = 1e-6f;
constexpr float kSamplesPerKey = 1024.0f;
constexpr float kEndLead = 0.05f;

// Indexed by channel number, so the order has to match the channel enum.
const char* const kPhonemeNames[animPHONEME_COUNT] = {"PHONEME_A", "PHONEME_U", "PHONEME_O", "PHONEME_E",
                                                      "PHONEME_CLOSE"};
const char kPhonemeFile[] = "phonemes";
const char kSoundsRoot[] = "../prebuild/sounds/";

// A static inside a function is built on first use, so the string exists whenever another file's
// start-up code asks for it. The three below work the same way.
dsSTRING& VoiceFolder()
{
    static dsSTRING folder;
    return folder;
}
dsSTRING& ExpressionFolder()
{
    static dsSTRING folder;
    return folder;
}
dsSTRING& VoicePath()
{
    static dsSTRING path;
    return path;
}
dsSTRING& ExpressionPath()
{
    static dsSTRING path;
    return path;
}

bool StartsWith(const char* name, const char* prefix) { return std::strncmp(name, prefix, std::strlen(prefix)) == 0; }

bool AcceptSplineFolder(const char* name)
{
    // The prefix also matches the "_en" folder. With "vo_splines_en" chosen, "vo_splines" is
    // refused; a name with neither prefix is accepted.
    if (StartsWith(name, "vo_splines"))
        return VoiceFolder() == name;
    if (StartsWith(name, "ex_splines"))
        return ExpressionFolder() == name;
    return true;
}

float SplineAt(const m3dSPL& spline, float x)
{
    float value[4] = {};
    // The buffer holds four values, so a spline with more is not evaluated; one without values or
    // keys counts as weight 0.
    if (spline.GetValueCount() < 1 || spline.GetValueCount() > 4 || spline.GetKeyCount() < 1)
        return 0.0f;
    spline.Evaluate(x, value);
    return value[0];
}

}   // namespace

// --- the file ---------------------------------------------------------------------------------

void animLIPSYNC_FILE::Read(fioFILE& file)
{
    complete = true;
    fioCHUNK chunk;
    while (file.HasMoreChunks(&chunk)) {
        if (chunk.id == kChunkChannel) {
            int32_t channel = 0;
            if (!file.ReadU8(channel) || channel >= animPHONEME_COUNT) {
                complete = false;
                return;
            }
            // A second chunk for the same channel replaces the first one's spline.
            splines[channel].reset(file.ReadSpline());
            if (!splines[channel] || file.HasError()) {
                complete = false;
                return;
            }
        } else if (chunk.id == kChunkSkip) {
            uint8_t skipped[4];
            if (file.Read(skipped, 4) != 4) {
                complete = false;
                return;
            }
        } else if (chunk.id == kChunkRate) {
            int32_t rate = 0;
            if (file.Read(&rate, 4, 4) != 4) {
                complete = false;
                return;
            }
            // The duration divides by the rate: a rate of 0 or below keeps the default.
            if (rate > 0)
                sampleRate = rate;
        } else {
            complete = false;
            return;
        }
        file.SkipChunk(&chunk);
    }
    // The loop can also end on a read error, which must not pass for a complete file.
    if (file.HasError())
        complete = false;
}

float animLIPSYNC_FILE::LastKey(int32_t channel) const
{
    const m3dSPL* spline = splines[channel].get();
    return spline && spline->GetKeyCount() > 0 ? spline->GetKeyTime(spline->GetKeyCount() - 1) : 0.0f;
}

float animLIPSYNC_FILE::Duration() const
{
    float last = 0.0f;
    bool any = false;
    // A CLOSE channel decides alone, even when another channel has later keys.
    if (splines[animPHONEME_CLOSE]) {
        last = LastKey(animPHONEME_CLOSE);
        any = true;
    } else {
        for (int32_t i = 0; i < animPHONEME_COUNT; ++i)
            if (splines[i]) {
                last = any ? std::max(last, LastKey(i)) : LastKey(i);
                any = true;
            }
    }
    // A last key at 86 with rate 44100 gives 86 x 1024 / 44100 - 0.05, about 1.95 s. A last key at
    // 2 gives a slightly negative duration, which Update treats as a line already over.
    return any ? last * kSamplesPerKey / float(sampleRate) - kEndLead : 0.0f;
}

// --- the player -------------------------------------------------------------------------------

bool animLIPSYNC_PLAYER::FindPhoneme(const char* name, objBODY_KEY& ref, const m3dANIM_RANGE*& sequence)
{
    ref = {-1, -1};
    sequence = nullptr;
    animCINE_STORE* store = animGetCineStore();
    if (!store)
        return false;
    dsSTRING reference(kPhonemeFile);
    // The store takes the file and the sequence in one string, such as "phonemes|PHONEME_A".
    reference += "|";
    reference += name;
    ref = store->FindSequence(reference.CStr());
    if (ref.index < 0 || ref.sub < 0 || ref.sub >= store->GetLoadedCount())
        return false;
    sequence = store->GetSequence(ref);
    return sequence != nullptr;
}

void animLIPSYNC_PLAYER::MakeEntries()
{
    for (int32_t i = 0; i < animPHONEME_COUNT; ++i) {
        ENTRY& entry = m_entries[i];
        // The result is not needed: a shape that is not found keeps its slot with a null sequence,
        // so index and channel stay equal, and Apply passes over it.
        FindPhoneme(kPhonemeNames[i], entry.ref, entry.sequence);
        entry.weight = 0.0f;
        entry.spline.reset();
    }
    m_entryCount = animPHONEME_COUNT;
}

void animLIPSYNC_PLAYER::Init(objINSTANCE* instance, const uint16_t* faceBones, uint16_t faceBoneCount)
{
    m_faceBones = faceBones;
    // Without a bone list the count is 0, so Apply never reads the null pointer.
    m_faceBoneCount = faceBones ? faceBoneCount : 0;
    if (animCINE_STORE* store = animGetCineStore(); store && instance)
        store->ApplyDictionary(instance);
    if (m_entryCount == 0)
        MakeEntries();
}

void animLIPSYNC_PLAYER::Clear()
{
    // The entries' keys and sequences stay, so the next line needs no new lookup.
    for (ENTRY& entry : m_entries) {
        entry.weight = 0.0f;
        entry.spline.reset();
    }
    m_time = 0.0f;
    m_fade = 0.0f;
    m_closeOnly = true;
    m_expression = false;
}

void animLIPSYNC_PLAYER::ReleaseSequences() { Clear(); }

void animLIPSYNC_PLAYER::Stop()
{
    if (m_state == FADING_IN || m_state == PLAYING)
        m_state = FADING_OUT;
}

void animLIPSYNC_PLAYER::Load(const char* name, bool expression)
{
    // LoadFrom makes the same test; making it here too saves opening a file that would be refused.
    // Only the PLAYING state protects a voice line, so one still fading in is replaced.
    if (m_state == PLAYING && expression && !m_expression)
        return;
    const dsSTRING& folder = expression ? ExpressionPath() : VoicePath();
    // An empty name still reaches LoadFrom, with a null file, so the previous line is cleared.
    fioFILE* file = name && *name ? fioSYSTEM::Get().Open(folder.CStr(), name, "spl", 0) : nullptr;
    LoadFrom(file, expression);
    // LoadFrom only reads the file; whoever opened it closes it.
    if (file)
        fioCloseFile(file);
}

void animLIPSYNC_PLAYER::LoadFrom(fioFILE* file, bool expression)
{
    // This has to come before Clear, which resets m_expression and with it the kind of the current
    // line.
    if (m_state == PLAYING && expression && !m_expression)
        return;
    Clear();
    if (m_state == IDLE || m_state == FADING_OUT)
        m_state = FADING_IN;
    if (m_entryCount == 0)
        MakeEntries();
    if (!file) {
        // Nothing to say: the face keeps its CLOSE pose and the line ends at once.
        m_duration = 0.0f;
        return;
    }
    m_expression = expression;
    animLIPSYNC_FILE data;
    data.Read(*file);
    m_sampleRate = data.sampleRate;
    // A damaged stream keeps its channels but not a duration.
    if (data.complete)
        m_duration = data.Duration();
    for (int32_t i = 0; i < animPHONEME_COUNT; ++i) {
        if (!data.splines[i])
            continue;
        // Any channel besides CLOSE makes Update use each channel's own curve instead of deriving
        // A from CLOSE.
        if (i != animPHONEME_CLOSE)
            m_closeOnly = false;
        m_entries[i].spline = std::move(data.splines[i]);
    }
}

void animLIPSYNC_PLAYER::Update(float dt)
{
    if (m_state == IDLE)
        return;
    if (m_state == FADING_IN) {
        m_fade += dt;
        // With steps of 0.15 s the fade goes 0.15, 0.30, then 0.45, which is cut to 0.4 and starts
        // PLAYING on the third update.
        if (m_fade > kFadeTime) {
            m_fade = kFadeTime;
            m_state = PLAYING;
        }
    } else if (m_state == FADING_OUT) {
        const float before = m_fade;
        m_fade -= dt;
        if (m_fade < 0.0f) {
            m_fade = 0.0f;
            // The update that brings the fade down to 0 stays in FADING_OUT, so Apply can still
            // lay the bare CLOSE pose once. From a fade of 0.1, a step of 0.25 gives 0; the next
            // update finds 0 before it and goes idle.
            if (before < kLipEps) {
                m_state = IDLE;
                Clear();
                return;
            }
        }
    }
    if (m_time <= m_duration - kLipEps) {
        m_time += dt;
        if (m_time >= m_duration - kLipEps) {
            // Cut to the exact end, so the curves are evaluated there one last time.
            m_time = m_duration;
            if (m_state == FADING_IN || m_state == PLAYING)
                m_state = FADING_OUT;
        }
    } else {
        // Past the end: a line without length (no file, no channel) fades
        // out at once.
        if (m_state == FADING_IN || m_state == PLAYING)
            m_state = FADING_OUT;
        // The curves are not evaluated again, so the entries keep their last weights while the
        // fade runs down.
        return;
    }
    // Seconds to the splines' x, the reverse of the conversion in Duration: 1 s at 44100 is about
    // 43.07.
    const float position = float(m_sampleRate) * m_time / kSamplesPerKey;
    if (m_closeOnly) {
        ENTRY& close = m_entries[animPHONEME_CLOSE];
        close.weight = close.spline ? std::clamp(SplineAt(*close.spline, position), 0.0f, 1.0f) : 0.0f;
        // A takes what CLOSE leaves: a CLOSE weight of 0.3 gives A 0.7. Without any spline both
        // are 0, and Apply ends up with the CLOSE pose alone.
        m_entries[animPHONEME_A].weight = close.spline ? std::clamp(1.0f - close.weight, 0.0f, 1.0f) : 0.0f;
        return;
    }
    for (ENTRY& entry : m_entries)
        if (entry.spline)
            entry.weight = SplineAt(*entry.spline, position);
}

void animLIPSYNC_PLAYER::BlendWeights(float out[animPHONEME_COUNT]) const
{
    // The results add up to this factor. Raw weights A 0.6 and CLOSE 0.2 at a fade of 0.2 s give a
    // factor of 0.5, so A becomes 0.375 and CLOSE 0.125. A sum near 0 gives zeros instead of a
    // division.
    const float master = std::clamp(m_fade / kFadeTime, 0.0f, 1.0f);
    float sum = 0.0f;
    for (const ENTRY& entry : m_entries)
        sum += entry.weight;
    for (int32_t i = 0; i < animPHONEME_COUNT; ++i)
        out[i] = sum > kLipEps ? m_entries[i].weight / sum * master : 0.0f;
}

void animLIPSYNC_PLAYER::Apply(objINSTANCE* instance)
{
    if (m_state == IDLE || !instance)
        return;
    float weights[animPHONEME_COUNT];
    BlendWeights(weights);
    const m3dANIM_RANGE* close = m_entries[animPHONEME_CLOSE].sequence;
    for (uint16_t b = 0; b < m_faceBoneCount; ++b) {
        m3dOBJECT* bone = instance->GetObject(m_faceBones[b]);
        if (!bone)
            continue;
        // The starting pose, kept when no shape has weight: CLOSE, or the default transform if
        // that sequence was not found.
        m3dXFORM pose = m3dXFORM::Default();
        if (close)
            bone->SampleAnimPose(close, -1.0f, pose);
        float total = 0.0f;
        for (int32_t i = 0; i < animPHONEME_COUNT; ++i) {
            // Skipping tiny weights also keeps total above 0 for the division below.
            if (weights[i] < kLipEps || !m_entries[i].sequence)
                continue;
            m3dXFORM shape = m3dXFORM::Default();
            bone->SampleAnimPose(m_entries[i].sequence, -1.0f, shape);
            total += weights[i];
            m3dXFORM blended;
            // A running average: each shape's share is its weight over the total so far. Weights
            // 0.3 and 0.1 give shares 1 and 0.25, so the first shape replaces the starting pose
            // and the two end up mixed 3 to 1.
            pose.Blend(shape, weights[i] / total, blended);
            pose = blended;
        }
        m3dMATR local;
        pose.ToMatrix(local);
        bone->AllocLocalMatrix() = local;
        // Comes after the local matrix is written, since the world matrix depends on it.
        bone->UpdateWorldMatrix();
    }
}

// --- the folders ------------------------------------------------------------------------------

const dsSTRING& animLipSyncVoicePath() { return VoicePath(); }
const dsSTRING& animLipSyncExpressionPath() { return ExpressionPath(); }

void animLipSyncSetupFolders()
{
    const bool english = gsLoadingModeFlags(1) == 0;
    VoiceFolder() = english ? "vo_splines_en" : "vo_splines";
    ExpressionFolder() = english ? "ex_splines_en" : "ex_splines";
    // Assigned before the folder is appended, so a second call does not lengthen the path.
    VoicePath() = kSoundsRoot;
    VoicePath() += VoiceFolder();
    ExpressionPath() = kSoundsRoot;
    ExpressionPath() += ExpressionFolder();
    // The filter compares with the folder names set above, so they come first, and it is in place
    // before the two roots are added.
    fioDirCacheSetDirectoryFilter(AcceptSplineFolder);
    fioDirCacheAddRoot(VoicePath().CStr());
    fioDirCacheAddRoot(ExpressionPath().CStr());
}
