/*
 * Records the calls an item submission makes on a driver interface and plays them back later on a
 * real one. The recorder stands in for the driver, so the same submission code serves both drawing
 * and recording. Each call becomes a small fixed-size command, while constants, draw records,
 * material states and stream lists are copied into pools that the command refers to by position.
 * Shaders, textures, vertex formats and vertex buffers are kept as bare pointers, so they must
 * outlive the last replay. Recording clears the buffer first; replaying leaves it unchanged, so it
 * can be repeated.
 */
#include "engine/draw/obj_command_buffer.h"

#include <algorithm>
#include <initializer_list>

// Replay's switch has no default: an op added here needs a case there, or its commands replay as
// nothing.
enum class objCOMMAND_BUFFER::OP : uint8_t {
    VS_CONSTANTS,   // args: start, count; data: floats
    VS_RANGES,      // args: start, range count, first range count; data: floats (the ranges' one after another)
    PS_CONSTANTS,
    BLEND,
    CULL,
    COLOR_WRITE,
    COLOR_TARGETS,
    DEPTH,
    DEPTH_BIAS,   // data: two floats
    WIREFRAME,
    STENCIL,
    BACK_STENCIL,
    SRGB_OUTPUT,
    VERTEX_SHADER,   // pointer
    PIXEL_SHADER,
    TEXTURE,         // pointer, args: sampler, flags, level override
    RESET_SAMPLER,   // args: sampler
    VERTEX_FORMAT,   // pointer, args: the two values
    STREAM,          // args: stream, has source, offset; pointer: buffer
    BEGIN_QUERY,
    END_QUERY,   // args: ignored, sub-index; key
    DRAW,        // data: draw record
    MATERIAL,    // data: material state
    STREAMS,     // data: stream list
    TRANSFORM,   // data: three rows of floats, or args[0] 0 for the identity
    APPLY_SRGB,
};

// The interface a recording submits to: each call becomes a command.
class objCOMMAND_RECORDER final : public vidDRIVER_INTERFACE {
public:
    explicit objCOMMAND_RECORDER(objCOMMAND_BUFFER& out) : m_out(out) {}

    void SetVSConstants(uint32_t start, const float* data, uint32_t count) override
    {
        // The count is in registers of four floats, so 3 registers copy 12 floats. Copying at once
        // lets the caller reuse its array, and an empty call leaves no command.
        if (data && count)
            Add(OP::VS_CONSTANTS, {start, count}, m_out.AddFloats(data, size_t(count) * 4));
    }
    // There is one block for both stages: beginning another before the commit replaces it. Its
    // floats are not cleared, so a register the caller leaves unfilled carries what an earlier
    // block held.
    float* BeginVSBlock(uint32_t start, uint32_t count) override { return BeginBlock(start, count, false); }
    void CommitVSBlock() override { CommitBlock(false); }
    void SetVSConstantRanges(uint32_t start, uint32_t rangeCount, const float* const* sources,
                             const uint32_t* counts) override
    {
        if (!sources || !counts || !rangeCount)
            return;
        // Both positions are taken before the loop appends, so they mark where this call's counts
        // and floats begin. Counts of 2 and 1 add two counts and 8 + 4 floats.
        const uint32_t firstRange = uint32_t(m_out.m_rangeCounts.size());
        const uint32_t floats = uint32_t(m_out.m_floats.size());
        for (uint32_t r = 0; r < rangeCount; ++r) {
            m_out.m_rangeCounts.push_back(counts[r]);
            // A range without a source is stored as zeros. It has to take up its full length,
            // because Replay finds each range by stepping over the ones before it; the target then
            // gets a pointer to zeros instead of null.
            if (sources[r])
                m_out.AddFloats(sources[r], size_t(counts[r]) * 4);
            else
                m_out.m_floats.resize(m_out.m_floats.size() + size_t(counts[r]) * 4);
        }
        Add(OP::VS_RANGES, {start, rangeCount, firstRange}, floats);
    }
    void SetPSConstants(uint32_t start, const float* data, uint32_t count) override
    {
        if (data && count)
            Add(OP::PS_CONSTANTS, {start, count}, m_out.AddFloats(data, size_t(count) * 4));
    }
    float* BeginPSBlock(uint32_t start, uint32_t count) override { return BeginBlock(start, count, true); }
    void CommitPSBlock() override { CommitBlock(true); }

    void SetBlend(uint32_t mode, uint32_t alphaMode) override { Add(OP::BLEND, {mode, alphaMode}); }
    void SetCull(uint32_t index) override { Add(OP::CULL, {index}); }
    void SetColorWrite(bool red, bool green, bool blue, bool alpha) override
    {
        Add(OP::COLOR_WRITE, {red, green, blue, alpha});
    }
    void SetColorTargets(uint32_t targets) override { Add(OP::COLOR_TARGETS, {targets}); }
    void SetDepth(bool write, bool test, uint32_t funcIndex) override { Add(OP::DEPTH, {write, test, funcIndex}); }
    void SetDepthBias(float bias, float slopeScale) override
    {
        const float values[2] = {bias, slopeScale};
        Add(OP::DEPTH_BIAS, {}, m_out.AddFloats(values, 2));
    }
    void SetWireframe(bool on) override { Add(OP::WIREFRAME, {on}); }
    void SetStencil(bool on, uint32_t flags, uint32_t ref, uint32_t mask, uint32_t writeMask) override
    {
        Add(OP::STENCIL, {on, flags, ref, mask, writeMask});
    }
    void SetBackStencil(bool on, uint32_t flags) override { Add(OP::BACK_STENCIL, {on, flags}); }
    void SetSrgbOutput(bool on) override { Add(OP::SRGB_OUTPUT, {on}); }
    bool SetVertexShader(d3d9VERTEX_SHADER* shader) override
    {
        // The target's answer is not known while recording, so the shader setters report success,
        // and Replay ignores what the target returns.
        Add(OP::VERTEX_SHADER, {}, 0, shader);
        return true;
    }
    bool SetPixelShader(d3d9PIXEL_SHADER* shader) override
    {
        Add(OP::PIXEL_SHADER, {}, 0, shader);
        return true;
    }
    void SetTexture(txmTEXTURE* texture, uint32_t sampler, uint32_t flags, int32_t lodOverride) override
    {
        // A negative level override survives the trip through the unsigned argument: -1 is stored
        // as 0xFFFFFFFF and Replay casts it back to -1.
        Add(OP::TEXTURE, {sampler, flags, uint32_t(lodOverride)}, 0, texture);
    }
    void ResetSampler(uint32_t sampler) override { Add(OP::RESET_SAMPLER, {sampler}); }
    void SetVertexFormat(const vidFVF_DESCR* format, uint32_t ignored, uint32_t instanceCount) override
    {
        Add(OP::VERTEX_FORMAT, {ignored, instanceCount}, 0, format);
    }
    void SetStream(int32_t stream, const vidSTREAM_SOURCE* source) override
    {
        // The second argument tells a null source from a source whose buffer is null; the pointer
        // alone could not, and Replay passes null only for the first.
        Add(OP::STREAM, {uint32_t(stream), source != nullptr, source ? source->offset : 0u}, 0,
            source ? source->buffer : nullptr);
    }
    // A query opened here is opened again on the replay's target.
    int32_t BeginQuery() override
    {
        Add(OP::BEGIN_QUERY, {});
        // Replay takes any answer from 0 up as an opened query; the same answer is given here.
        return 0;
    }
    void EndQuery(uint32_t ignored, uint64_t key, uint32_t subIndex) override
    {
        Add(OP::END_QUERY, {ignored, subIndex}, 0, nullptr, key);
    }
    void DrawIndexed(const vidDRAW_RECORD& record) override
    {
        // The record is copied and named by its index, which stays valid when the pool grows and
        // moves its storage.
        m_out.m_draws.push_back(record);
        Add(OP::DRAW, {}, uint32_t(m_out.m_draws.size() - 1));
    }
    void ApplyMaterialState(const vidRENDER_STATE& state) override
    {
        m_out.m_materials.push_back(state);
        Add(OP::MATERIAL, {}, uint32_t(m_out.m_materials.size() - 1));
    }
    void SetStreams(const vidSTREAM_LIST& list) override
    {
        m_out.m_streamLists.push_back(list);
        Add(OP::STREAMS, {}, uint32_t(m_out.m_streamLists.size() - 1));
    }
    // Kept as the call itself: whether the target already holds the
    // identity rows is the target's to know.
    void SetTransform(const float* rows) override
    {
        // The argument marks whether rows follow, since position 0 in the float pool is a valid
        // place for them. The rows are three of four floats each.
        if (rows)
            Add(OP::TRANSFORM, {1}, m_out.AddFloats(rows, 12));
        else
            Add(OP::TRANSFORM, {0});
    }
    // These settings belong to the recorder, not to the replay's target. Changing them through
    // this pointer adds no command.
    vidINTERFACE_SETTINGS* GetSettings() override { return &m_settings; }
    bool GetSrgbTarget() override { return m_settings.srgbTarget != 0; }
    void ApplySrgb() override { Add(OP::APPLY_SRGB, {}); }

private:
    using OP = objCOMMAND_BUFFER::OP;

    void Add(OP op, std::initializer_list<uint32_t> args, uint32_t data = 0, const void* pointer = nullptr,
             uint64_t key = 0)
    {
        // Arguments not given stay 0. What data means depends on the op: a position in the float
        // pool or an index into one of the other pools.
        objCOMMAND_BUFFER::COMMAND c{op, {}, data, pointer, key};
        // Element by element: an empty list has no storage to copy from.
        size_t n = 0;
        for (const uint32_t a : args) {
            // A command has room for five arguments; further ones would be dropped, so an op that
            // needs more has to put them in a pool.
            if (n == 5)
                break;
            c.args[n++] = a;
        }
        m_out.m_commands.push_back(c);
    }
    // The caller fills the block, then commits it as one constant call.
    float* BeginBlock(uint32_t start, uint32_t count, bool pixel)
    {
        // The block holds eight registers. A larger request gets null, and a block begun before it
        // stays open.
        if (count > 8)
            return nullptr;
        m_blockStart = start;
        m_blockCount = count;
        m_blockPixel = pixel;
        return m_block;
    }
    void CommitBlock(bool pixel)
    {
        // A count of 0 means no block is open. A commit for the other stage is ignored too and
        // leaves the block open for its own.
        if (!m_blockCount || pixel != m_blockPixel)
            return;
        if (pixel)
            SetPSConstants(m_blockStart, m_block, m_blockCount);
        else
            SetVSConstants(m_blockStart, m_block, m_blockCount);
        // Closes the block, so a second commit does not record the same constants again.
        m_blockCount = 0;
    }

    objCOMMAND_BUFFER& m_out;
    vidINTERFACE_SETTINGS m_settings;
    float m_block[8 * 4] = {};
    uint32_t m_blockStart = 0;
    uint32_t m_blockCount = 0;
    bool m_blockPixel = false;
};

void objCOMMAND_BUFFER::Clear()
{
    // The pools are emptied together with the commands, whose positions would otherwise point at
    // the wrong data.
    m_commands.clear();
    m_floats.clear();
    m_rangeCounts.clear();
    m_materials.clear();
    m_streamLists.clear();
    m_draws.clear();
    std::fill(std::begin(m_stats), std::end(m_stats), 0u);
    m_submitted = 0;
}

uint32_t objCOMMAND_BUFFER::AddFloats(const float* data, size_t count)
{
    // The position is an offset and not a pointer because the insert may move the pool. For the
    // same reason data must not point into the pool itself.
    const uint32_t at = uint32_t(m_floats.size());
    m_floats.insert(m_floats.end(), data, data + count);
    return at;
}

int32_t objCOMMAND_BUFFER::Replay(vidDRIVER_INTERFACE& driver) const
{
    bool queryOpen = false;
    std::vector<const float*> sources;
    for (const COMMAND& c : m_commands) {
        const uint32_t* a = c.args;
        const float* floats = m_floats.data() + c.data;
        switch (c.op) {
        case OP::VS_CONSTANTS: driver.SetVSConstants(a[0], floats, a[1]); break;
        case OP::PS_CONSTANTS: driver.SetPSConstants(a[0], floats, a[1]); break;
        case OP::VS_RANGES: {
            // Rebuilds the source pointers from the one run of floats: with counts of 2 and 1, the
            // second source starts 8 floats after the first. The pointers are made anew at each
            // replay, as only positions were stored.
            const uint32_t* counts = m_rangeCounts.data() + a[2];
            sources.clear();
            for (uint32_t r = 0; r < a[1]; ++r) {
                sources.push_back(floats);
                floats += size_t(counts[r]) * 4;
            }
            driver.SetVSConstantRanges(a[0], a[1], sources.data(), counts);
            break;
        }
        case OP::BLEND: driver.SetBlend(a[0], a[1]); break;
        case OP::CULL: driver.SetCull(a[0]); break;
        case OP::COLOR_WRITE: driver.SetColorWrite(a[0] != 0, a[1] != 0, a[2] != 0, a[3] != 0); break;
        case OP::COLOR_TARGETS: driver.SetColorTargets(a[0]); break;
        case OP::DEPTH: driver.SetDepth(a[0] != 0, a[1] != 0, a[2]); break;
        case OP::DEPTH_BIAS: driver.SetDepthBias(floats[0], floats[1]); break;
        case OP::WIREFRAME: driver.SetWireframe(a[0] != 0); break;
        case OP::STENCIL: driver.SetStencil(a[0] != 0, a[1], a[2], a[3], a[4]); break;
        case OP::BACK_STENCIL: driver.SetBackStencil(a[0] != 0, a[1]); break;
        case OP::SRGB_OUTPUT: driver.SetSrgbOutput(a[0] != 0); break;
        case OP::VERTEX_SHADER:
            // The cast only takes off the const that storing the pointer added; the setter
            // received it without.
            driver.SetVertexShader(static_cast<d3d9VERTEX_SHADER*>(const_cast<void*>(c.pointer)));
            break;
        case OP::PIXEL_SHADER:
            driver.SetPixelShader(static_cast<d3d9PIXEL_SHADER*>(const_cast<void*>(c.pointer)));
            break;
        case OP::TEXTURE:
            driver.SetTexture(static_cast<txmTEXTURE*>(const_cast<void*>(c.pointer)), a[0], a[1], int32_t(a[2]));
            break;
        case OP::RESET_SAMPLER: driver.ResetSampler(a[0]); break;
        case OP::VERTEX_FORMAT: driver.SetVertexFormat(static_cast<const vidFVF_DESCR*>(c.pointer), a[0], a[1]); break;
        case OP::STREAM: {
            vidSTREAM_SOURCE source{static_cast<d3d9VERTEX_BUFFER*>(const_cast<void*>(c.pointer)), a[2]};
            driver.SetStream(int32_t(a[0]), a[1] ? &source : nullptr);
            break;
        }
        // The target may refuse a query with a negative answer. The recorded end is then skipped,
        // so the target never gets an end for a query it did not open.
        case OP::BEGIN_QUERY: queryOpen = driver.BeginQuery() >= 0; break;
        case OP::END_QUERY:
            if (queryOpen)
                driver.EndQuery(a[0], c.key, a[1]);
            queryOpen = false;
            break;
        case OP::DRAW: driver.DrawIndexed(m_draws[c.data]); break;
        case OP::MATERIAL: driver.ApplyMaterialState(m_materials[c.data]); break;
        case OP::STREAMS: driver.SetStreams(m_streamLists[c.data]); break;
        case OP::TRANSFORM: driver.SetTransform(a[0] ? floats : nullptr); break;
        case OP::APPLY_SRGB: driver.ApplySrgb(); break;
        }
    }
    // The statistics were counted during recording and are handed on at each replay, so a buffer
    // replayed twice reports them twice. The value returned is likewise the item count of the
    // recording, not the number of commands.
    objAddSubmitStats(m_stats);
    return m_submitted;
}

int32_t objRecordItems(objCOMMAND_BUFFER& out, const vidDIP* items, int32_t first, int32_t count,
                       const objPASS_STATE& state, const m3dV& viewPosition, const m3dMATR& viewMatrix)
{
    // Without this the new commands would follow those of the last recording and both would be
    // replayed. It also sets the statistics to zero before the submission counts into them.
    out.Clear();
    // The recorder is needed only during this call; what it gathers lives in out.
    objCOMMAND_RECORDER recorder(out);
    out.m_submitted =
        objSubmitItemsCounted(recorder, items, first, count, state, viewPosition, viewMatrix, out.m_stats);
    return out.m_submitted;
}
