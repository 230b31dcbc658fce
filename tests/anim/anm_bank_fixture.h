// Bank files written in memory for the bank tests: a chunk list made by a
// writer, sequence records, moving paths, string chunks, the extension
// block, named sections, and a load into the registry.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/anim/anm_bank.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/geom/obj_template_chunks.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"

namespace anim_test {

using BANK_FILE = std::vector<uint8_t>;
using BANK_WRITER = std::function<void(fioFILE&)>;

inline BANK_FILE BankFile(const BANK_WRITER& write)
{
    fioFILE_MEM f;
    f.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS);
    write(f);
    f.WriteEndChunk();
    f.Close();
    return BANK_FILE(f.GetBuffer(), f.GetBuffer() + f.GetSize());
}

inline int32_t FloatBits(float f)
{
    int32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    return bits;
}

inline objTEMPLATE_MATERIAL Sequence(const char* name, float start, float end, float span = 0.0f, float length = 1.0f)
{
    objTEMPLATE_MATERIAL m;
    m.name = name;
    m.startFrame = start;
    m.endFrame = end;
    m.values[1] = FloatBits(span);
    m.values[2] = FloatBits(length);
    return m;
}

// The list's records under its own count or the one given.
inline void WriteSequences(fioFILE& f, const std::vector<objTEMPLATE_MATERIAL>& list, const int32_t* count = nullptr)
{
    fioCHUNK c;
    f.BeginChunk(animBANK_CHUNK_SEQUENCES, &c);
    const int32_t n = count ? *count : int32_t(list.size());
    f.WriteSwapped(&n, 4, 4);
    for (const objTEMPLATE_MATERIAL& m : list)
        objWriteTemplateMaterial(f, m);
    f.EndChunk(&c);
}

// A path whose translation x follows the frame (0 at 0, 60 at 60).
inline objTRACK MovingTrack(float scale = 1.0f)
{
    objTRACK t;
    t.posSpline = m3dSplCreate(2, 2);
    const float k0[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float k1[4] = {60.0f, 60.0f, 0.0f, 0.0f};
    t.posSpline->SetKeyRaw(0, k0);
    t.posSpline->SetKeyRaw(1, k1);
    t.scale = m3dV{scale, scale, scale};
    t.flags = objTRACK_POS | objTRACK_SCALE | objTRACK_CONSTANT;
    return t;
}

inline void WritePaths(fioFILE& f, const std::vector<std::pair<const char*, objTRACK>>& paths)
{
    fioCHUNK c;
    f.BeginChunk(animBANK_CHUNK_PATHS, &c);
    const int32_t n = int32_t(paths.size());
    f.WriteSwapped(&n, 4, 4);
    for (const auto& p : paths) {
        fioWriteString(&f, p.first, int32_t(std::strlen(p.first)));
        p.second.Write(f);
        f.WriteEndChunk();
    }
    f.EndChunk(&c);
}

inline void WriteStringChunk(fioFILE& f, uint16_t id, const char* text)
{
    fioCHUNK c;
    f.BeginChunk(id, &c);
    fioWriteString(&f, text, int32_t(std::strlen(text)));
    f.EndChunk(&c);
}

// The extension block of the chunks write gives.
inline void WriteExtension(fioFILE& f, const BANK_WRITER& write)
{
    fioCHUNK c;
    f.BeginChunk(animBANK_CHUNK_EXTENSION, &c);
    write(f);
    f.WriteEndChunk();
    f.EndChunk(&c);
}

inline psSECTION BankSection(const std::string& text)
{
    psPARSER parser;
    psSECTION root;
    EXPECT_TRUE(parser.Parse(text.data(), text.data() + text.size(), root)) << text;
    return root;
}

// Loads the bytes as bank name; the registry entry's index or -1.
inline int32_t Load(BANK_FILE bytes, const char* name = "test", std::unique_ptr<animBANK_LOADER> loader = nullptr)
{
    fioFILE_MEM f;
    f.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    return animGetBankRegistry().LoadBankFromStream(name, std::move(loader), f);
}

}   // namespace anim_test
