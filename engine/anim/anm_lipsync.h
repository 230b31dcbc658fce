// The lip-sync phoneme player (animLIPSYNC_PLAYER): spoken lines move a
// character's mouth from phoneme curves prepared for each sound file. A
// ".spl" file gives, over the line's samples, the weights of five mouth
// shapes in channel order 0 "PHONEME_A", 1 "PHONEME_U", 2 "PHONEME_O",
// 3 "PHONEME_E", 4 "PHONEME_CLOSE"; the cinematic store's animation file
// "phonemes" holds one sequence per shape. The player loads a line, fades
// in over 0.4 s, advances with the line, evaluates the curves each frame,
// blends the five poses onto the face bones and fades out.
//
// The ".spl" file is a chunk stream: chunk 480 a channel byte (0 .. 4)
// and a spline (its x counts blocks of 1024 samples), chunk 481 four
// ignored bytes, chunk 482 the sound's 32-bit sample rate, then the end
// marker. A channel of 5 or more or any other chunk id ends reading; what
// was read stays. A rate of 0 or below is refused (44100 kept). The
// duration is the last CLOSE key's x x 1024 / rate - 0.05 s; a file
// without a CLOSE channel takes its longest channel's last key, a file
// with no channel gives 0.
//
// Expression lines ("ex_splines") use the same files but never interrupt
// a voice line that plays; a voice line replaces an expression.
//
// States: idle -> (Load) fading in -> (fade 0.4) playing -> (end of the
// line) fading out -> (a frame after the fade reached 0) idle. A Load while
// fading out fades in again.
//
// Main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/anim/anm_body_key.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_spline.h"

class fioFILE;
class objINSTANCE;
struct m3dANIM_RANGE;

// The channels.
enum : int32_t { animPHONEME_A, animPHONEME_U, animPHONEME_O, animPHONEME_E, animPHONEME_CLOSE, animPHONEME_COUNT };

// What one ".spl" file holds.
struct animLIPSYNC_FILE {
    std::unique_ptr<m3dSPL> splines[animPHONEME_COUNT];
    int32_t sampleRate = 44100;
    // False when reading stopped early (a bad channel, an unknown chunk, a
    // damaged spline or stream); what was read stays.
    bool complete = true;

    // Reads the chunk stream from the file's position.
    void Read(fioFILE& file);
    // Seconds: the last CLOSE key (else the longest channel's last key)
    // x 1024 / rate - 0.05; 0 without a channel.
    float Duration() const;
    // The x of a channel's last key; 0 without the channel or its keys.
    float LastKey(int32_t channel) const;
};

class animLIPSYNC_PLAYER {
public:
    enum STATE : int32_t { IDLE = 0, FADING_IN = 1, FADING_OUT = 2, PLAYING = 3 };

    struct ENTRY {
        objBODY_KEY ref{-1, -1};
        const m3dANIM_RANGE* sequence = nullptr;
        float weight = 0.0f;
        std::unique_ptr<m3dSPL> spline;
    };

    virtual ~animLIPSYNC_PLAYER() = default;

    // The face bones (node indices of the instance, not copied: they
    // outlive the player) and the instance to give the store's default
    // skeleton dictionary (null: none); the entries' sequences are looked
    // up once.
    void Init(objINSTANCE* instance, const uint16_t* faceBones, uint16_t faceBoneCount);
    // The sequence of that name in the cinematic store's "phonemes" file
    // (loaded on demand); false with {-1, -1} and null when it is not there.
    virtual bool FindPhoneme(const char* name, objBODY_KEY& ref, const m3dANIM_RANGE*& sequence);
    // Loads the line's ".spl" from the voice folder (or the expression
    // folder).
    void Load(const char* name, bool expression);
    // Loads from an open file (the folders' files and tests).
    void LoadFrom(fioFILE* file, bool expression);
    void Update(float dt);
    // Ends the line early: a fading-in or playing line fades out from
    // where it is; idle and fading out stay.
    void Stop();
    // Blends the face bones' poses by the weights.
    virtual void Apply(objINSTANCE* instance);
    // Weights and splines cleared, time and fade 0, close-only set,
    // expression cleared; the state stays.
    virtual void Clear();
    // Clear, then lets the animation object release the entries' sequences
    // (no animation object kind keeps them yet).
    void ReleaseSequences();

    STATE GetState() const { return m_state; }
    float GetFade() const { return m_fade; }
    float GetTime() const { return m_time; }
    float GetDuration() const { return m_duration; }
    int32_t GetSampleRate() const { return m_sampleRate; }
    bool IsCloseOnly() const { return m_closeOnly; }
    bool IsExpression() const { return m_expression; }
    const ENTRY& GetEntry(int32_t channel) const { return m_entries[channel]; }
    int32_t GetEntryCount() const { return m_entryCount; }
    // The weights as Apply blends them: normalised and times the fade.
    void BlendWeights(float out[animPHONEME_COUNT]) const;

private:
    void MakeEntries();

    ENTRY m_entries[animPHONEME_COUNT];
    int32_t m_entryCount = 0;
    float m_fade = 0.0f;
    float m_time = 0.0f;
    float m_duration = 0.0f;
    int32_t m_sampleRate = 44100;
    bool m_closeOnly = true;
    bool m_expression = false;
    const uint16_t* m_faceBones = nullptr;
    uint16_t m_faceBoneCount = 0;
    STATE m_state = IDLE;
};

// The folders of the two file sets, chosen at start-up by
// animLipSyncSetupFolders: "../prebuild/sounds/vo_splines_en" and
// ".../ex_splines_en" while the second loading mode word is 0, else
// without "_en". Empty before.
const dsSTRING& animLipSyncVoicePath();
const dsSTRING& animLipSyncExpressionPath();
// Chooses the folders, registers both as directory cache roots and sets
// the cache's directory filter: a name beginning with "vo_splines" (or
// "ex_splines") is taken only when it is the chosen folder's.
void animLipSyncSetupFolders();
