// Dispatch parameters on the wire: Write plus Read of one record (its hit
// record, ids, direction bytes, quantised distance and the packer
// structures of gun types, scale and radius) beside the same fields written
// and read as raw bit-stream fields (the floor: no quantising, no keys, no
// checks). The figure to watch is the time per record.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/damage/dsp_params.h"
#include "engine/ds/ds_bit_stream.h"

namespace {

dspPARAMS MakeRecord()
{
    dspPARAMS params;
    params.SetPoint(m3dV{12.5f, 3.0f, -40.0f});
    params.origin = m3dV{2.0f, 1.5f, -10.0f};
    params.direction = m3dV{0.3f, 0.1f, -0.948f};
    params.typeGun = dsSTRID("bench_rifle");
    params.typeToolGun = params.typeGun;
    params.dmgScale = 1.5f;
    params.radius = -1.0f;
    params.ComputeNetIds();
    return params;
}

void BM_DspParamsWriteRead(benchmark::State& state)
{
    const dspPARAMS sent = MakeRecord();
    ds::BIT_STREAM writer(256);
    dspPARAMS back;
    for (auto _ : state) {
        writer.ResetForWrite(256);
        sent.Write(writer);
        ds::BIT_STREAM reader(writer.GetData(), writer.GetByteSize());
        benchmark::DoNotOptimize(back.Read(reader));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// The same fields as raw writes: point and distance, flags, indices, ids,
// the direction, the origin, the gun type's text, scale and radius.
void BM_RawFieldsWriteRead(benchmark::State& state)
{
    const dspPARAMS sent = MakeRecord();
    const dsSTRING gun(sent.typeGun.GetStr());
    ds::BIT_STREAM writer(256);
    for (auto _ : state) {
        writer.ResetForWrite(256);
        writer.WriteV3(*sent.GetPoint());
        writer.Write(0u, 32);
        writer.Write(sent.GetFlags(), 6);
        writer.Write(0xFFFFu, 16);
        writer.Write(1u, 1);
        writer.Write(255u, 8);
        writer.Write(0xFFFFu, 16);
        writer.Write(1u, 1);
        writer.Write(1u, 1);
        writer.Write(0u, 1);
        writer.WriteV3(sent.origin);
        writer.WriteV3(sent.direction);
        writer.WriteString16(gun);
        writer.Write(0u, 1);
        writer.Write(1u, 1);
        writer.Write(1u, 1);
        writer.WriteRaw96(&sent.origin, 4);
        ds::BIT_STREAM reader(writer.GetData(), writer.GetByteSize());
        m3dV point;
        m3dV origin;
        m3dV direction;
        dsSTRING text;
        uint32_t word = 0;
        reader.ReadV3(point);
        for (uint32_t bits : {32u, 6u, 16u, 1u, 8u, 16u, 1u, 1u, 1u})
            reader.Read(word, bits);
        reader.ReadV3(origin);
        reader.ReadV3(direction);
        reader.ReadString16(text);
        for (uint32_t bits : {1u, 1u, 1u})
            reader.Read(word, bits);
        reader.ReadRaw96(&origin, 4);
        benchmark::DoNotOptimize(point);
        benchmark::DoNotOptimize(text);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

}   // namespace

BENCHMARK(BM_DspParamsWriteRead);
BENCHMARK(BM_RawFieldsWriteRead);
