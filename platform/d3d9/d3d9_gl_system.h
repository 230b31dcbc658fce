// The OpenGL backend's system object: the adapter the null device's default
// adapter describes (an NV-class adapter with shader model 3.0, so that
// adapter detection, the capability check and "_platforms.sd" take it
// unchanged), with the formats the OpenGL 4.5 context can really make
// (d3d9GlFormatCaps) in place of the null adapter's list, rated 1.0 by
// GetAdapterGraphicsScore on a software rasteriser (llvmpipe, softpipe),
// and the factory of OpenGL devices (d3d9_gl_device.h).
//
// The adapter queries are those of the null system over that adapter
// record (with logging off); the system owns the context, the compiled
// stages (one for each GLSL text, whichever blobs gave it), the programs of
// the shader pairs drawn with, and the OpenGL names left by objects
// released where the context was not current.
#pragma once

#include <atomic>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d9/d3d9_gl_context.h"
#include "platform/d3d9/d3d9_gl_objects.h"
#include "platform/d3d9/d3d9_gl_shader.h"
#include "platform/d3d9/d3d9_null.h"

// The kinds of OpenGL names the system deletes.
enum d3d9GL_NAME : uint8_t {
    d3d9GL_NAME_TEXTURE,
    // A texture never attached to a framebuffer (sampled only): its
    // deletion leaves the framebuffers' attachments as they are known.
    d3d9GL_NAME_SAMPLED_TEXTURE,
    d3d9GL_NAME_BUFFER,
    d3d9GL_NAME_SHADER,
    d3d9GL_NAME_QUERY,
    d3d9GL_NAME_SYNC,
    d3d9GL_NAME_PROGRAM,
    d3d9GL_NAME_PIPELINE,
    // A memory object of textures (d3d9GL_CONTEXT::ImportTextureMemory),
    // deleted once the queued drawing is done with its texels.
    d3d9GL_NAME_MEMORY,
};

class d3d9GL_SYSTEM : public d3d9NULL_SYSTEM {
public:
    // A system over a new OpenGL 4.5 core context; null with the reason in
    // `error` when the context cannot be had. The caller owns the reference.
    static d3d9GL_SYSTEM* Create(std::string& error);

    HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, pltWINDOW* focusWindow, uint32_t behaviour,
                         D3DPRESENT_PARAMETERS* params, d3d9DEVICE** device) override;
    // "OpenGL 4.5 (RENDERER)".
    const char* GetBackendName() override { return m_name.c_str(); }

    d3d9GL_CONTEXT& Context() { return *m_context; }
    // Deletes the name now when the context is current here, else the next
    // time it is (DeletePending).
    void Delete(d3d9GL_NAME kind, uintptr_t name);
    // Deletes what was left; the context must be current.
    void DeletePending();
    bool HasPending() const { return m_hasPending.load(std::memory_order_relaxed); }

    // Compiles a shader blob's stage, or shares the stage already compiled
    // from the same GLSL (d3d9GlShaderSource): blobs whose defines make the
    // same code are compiled, linked and drawn with once. `code` gets the
    // stage with the blob's own entry and defines; false (reported) when it
    // does not compile. Each stage acquired is given back with ReleaseStage;
    // the context must be current to acquire.
    bool AcquireStage(const d3d9SHADER_BLOB_INFO& info, d3d9GL_SHADER_CODE& code);
    // The last user of a stage gone, the stage and the programs made with it
    // go too.
    void ReleaseStage(const d3d9GL_SHADER_CODE& code);

    // What a draw binds for a pair of stages: a program pipeline of the two
    // stages' separable programs (each stage linked once, whatever it is
    // paired with), or a program linked from the pair where the stages'
    // variables across their boundary differ (d3d9GlStageInterface) or a
    // separable link fails. Name 0: the pair does not link.
    struct PROGRAM {
        uint32_t name = 0;
        bool pipeline = false;
        bool operator==(const PROGRAM&) const = default;
    };
    // The program of a pair with the pixel stage's alpha variant
    // (d3d9GlAlphaVariant), made the first time a draw asks for it (a pair
    // that does not link is reported that time). The context must be
    // current.
    PROGRAM Program(const d3d9GL_SHADER_CODE& vertex, const d3d9GL_SHADER_CODE& pixel, uint32_t alphaVariant);
    // The pairs' programs made (or failed) and kept.
    size_t ProgramCount() const { return m_programs.size(); }
    // Stages compiled and kept (shared ones once).
    size_t StageCount() const { return m_stages.size(); }
    // Counts each time programs are deleted: a program name bound before may
    // name another program since.
    uint32_t ProgramGeneration() const { return m_programGeneration; }
    // Counts buffer deletions: a buffer name bound to a vertex array before
    // may name another buffer since (d3d9GL_DEVICE::ApplyVertexFormat).
    uint32_t BufferGeneration() const { return m_bufferGeneration; }
    // Counts texture deletions: OpenGL takes a deleted texture off the
    // current context's units and bound framebuffers, and its name may be
    // another texture's since (d3d9GL_DEVICE::ApplySamplers).
    uint32_t TextureGeneration() const { return m_textureGeneration; }
    // Counts the deletions of textures that may have been attached to a
    // framebuffer (all but d3d9GL_NAME_SAMPLED_TEXTURE): the attachments
    // known before may be gone (d3d9GL_DEVICE::ApplyTargets).
    uint32_t AttachedGeneration() const { return m_attachedGeneration; }

    // Whether sampled render targets are made as two textures over one
    // memory (d3d9GL_STORE::SampleName): where the context shares texture
    // memory, unless turned off (SetTargetAliases; tests compare the two).
    bool AliasesTargets() const { return m_aliasTargets && m_context->SharesTextureMemory(); }
    // Applies to targets whose storage is made from now on.
    void SetTargetAliases(bool on) { m_aliasTargets = on; }
    // Whether an upload of a whole texture a draw sampled goes into a new
    // texture of the same storage in its place (d3d9GL_STORE::SendRows):
    // on llvmpipe, which waits for its queue to drain before writing texels
    // its queued or recently drawn scenes name, unless turned off (tests
    // compare the two).
    bool RenamesUploads() const { return m_renameUploads; }
    void SetUploadRenaming(bool on) { m_renameUploads = on; }

    // The rasteriser's batch the draws go into now, counted up where the
    // device ends one (an attachment change, a flush it sends, a present);
    // an end it does not count (another thread taking the context, a
    // read-back) only makes a held answer below come a batch later.
    uint64_t Batch() const { return m_batch; }
    void EndBatch() { ++m_batch; }
    // Whether the rasteriser draws a batch only once it ends (llvmpipe,
    // unless turned off: tests compare the two): a query ended in the open
    // batch cannot have its answer yet, so the first poll of it there that
    // neither waits nor flushes answers "not yet" without asking OpenGL,
    // whose asking would end the batch there (a poll again asks).
    bool HoldsBatches() const { return m_holdsBatches; }
    void SetBatchHolding(bool on) { m_holdsBatches = on; }

    // Counts a command that set the context working (a draw, clear, copy,
    // read-back or present): the device's SubmittedWork.
    void CountWork() { ++m_work; }
    uint64_t Work() const { return m_work; }

    // What the frames asked of OpenGL that makes a tiled rasteriser finish
    // its bins (a target change, a read-back, an upload into a texture) or
    // the caller wait (a fence polled before it passed). Counted always;
    // printed on stderr when the system goes if TVX_GL_COUNTS is set.
    // fenceWaitNs adds up the bounds OpenGL was let block for in the fence
    // polls that answered "not yet" (0 for a poll that asked not to wait).
    // targetChanges counts changes of the draw framebuffer's attachments
    // (binding the targets as they are is none); draws OpenGL's draw calls;
    // joinedDraws the device's draws that went to OpenGL within the call of
    // the draw before them; queriesHeld the polls answered "not yet" for a
    // query of the open batch (HoldsBatches) without asking OpenGL.
    struct COUNTS {
        uint64_t presents = 0, targetChanges = 0, clears = 0, draws = 0, joinedDraws = 0, copies = 0;
        uint64_t uploads = 0, readbacks = 0, fencePolls = 0, fenceWaits = 0, queryPolls = 0, queryWaits = 0;
        uint64_t queriesHeld = 0;
        uint64_t fenceWaitNs = 0;
    };
    COUNTS& Counts() { return m_counts; }

    // Counts of the default pool's live objects, which Reset requires gone.
    void DefaultPoolMade() { ObjectMade(true); }
    void DefaultPoolGone() { ObjectGone(0, 0, true); }

protected:
    void OnFinalRelease() override;

private:
    d3d9GL_SYSTEM(std::unique_ptr<d3d9GL_CONTEXT> context, d3d9NULL_ADAPTER adapter);

    std::unique_ptr<d3d9GL_CONTEXT> m_context;
    std::string m_name;
    uint64_t m_work = 0;   // under the context's caller, as every call here
    COUNTS m_counts;       // the same
    std::mutex m_pendingLock;
    std::vector<std::pair<d3d9GL_NAME, uintptr_t>> m_pending;
    std::atomic<bool> m_hasPending{false};
    // Stages' OpenGL shader names by their GLSL.
    using STAGE_BY_SOURCE = std::map<std::string, uint32_t>;
    // A compiled stage shared by the blobs of the same text: its code (the
    // first blob's defines), its text's entry in m_stageBySource, its users,
    // its separable programs by alpha variant (0 not linked yet, with
    // `tried` set: did not link) and their variables across the boundary.
    struct STAGE {
        d3d9GL_SHADER_CODE code;
        STAGE_BY_SOURCE::iterator bySource;
        uint32_t users = 0;
        uint32_t separable[d3d9GL_ALPHA_VARIANTS] = {};
        bool tried[d3d9GL_ALPHA_VARIANTS] = {};
        std::vector<std::string> variables[d3d9GL_ALPHA_VARIANTS];
    };
    // The separable program of a stage's alpha variant, linked the first
    // time; 0 when it does not link.
    uint32_t Separable(STAGE& stage, uint32_t alphaVariant);
    void DeleteProgram(const PROGRAM& program);

    // Stages by OpenGL shader name, and the name by the stage's GLSL.
    std::map<uint32_t, STAGE> m_stages;
    STAGE_BY_SOURCE m_stageBySource;
    // Pairs' programs by (vertex stage, pixel stage, alpha variant).
    struct PROGRAM_KEY {
        uint32_t vertex, pixel, alphaVariant;
        auto operator<=>(const PROGRAM_KEY&) const = default;
    };
    std::map<PROGRAM_KEY, PROGRAM> m_programs;
    uint32_t m_programGeneration = 0;
    uint32_t m_bufferGeneration = 0;
    uint32_t m_textureGeneration = 0;
    uint32_t m_attachedGeneration = 0;
    bool m_aliasTargets = true;
    bool m_renameUploads = false;
    bool m_holdsBatches = false;
    uint64_t m_batch = 0;
};

// The OpenGL system when a 4.5 core context can be had; null with the
// reason in `error` otherwise.
d3d9SYSTEM* d3d9CreateGlSystem(std::string& error);
