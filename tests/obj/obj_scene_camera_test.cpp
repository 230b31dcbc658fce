// The scene's camera: chunk 940 decoded into a camera with its splines,
// written back through the writer, and carried through a scene save and
// load; bad content gives no camera.
#include <gtest/gtest.h>

#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_scene_camera.h"
#include "tests/obj/obj_load_files.h"

namespace {

using objtest::BYTES;
using objtest::LOAD_FILE;

// Writes one camera chunk followed by an end marker. Later checks count on that marker, the last 6
// bytes, to see where reading stopped. The bytes are copied out because the buffer belongs to the
// local file.
BYTES CameraBytes(const m3dCAMERA& camera)
{
    fioFILE_MEM file;
    file.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS);
    objWriteCamera(camera, file);
    file.WriteEndChunk();
    file.Close();
    return BYTES(file.GetBuffer(), file.GetBuffer() + file.GetSize());
}

// Two keys at 0 and 1, so evaluating at 1 gives the second value exactly; that number identifies
// the spline in the checks.
m3dSPL* Spline(float first, float second)
{
    auto* spline = new m3dSPL_LINEAR1D;
    spline->SetKeyCountZeroed(2);
    spline->SetKey(0, 0.0f, first);
    spline->SetKey(1, 1.0f, second);
    return spline;
}

float SplineAt(const m3dSPL* spline, float x)
{
    // Evaluate is not told how much room it has, so the buffer is larger than the single value
    // these splines give.
    float v[16] = {};
    spline->Evaluate(x, v);
    return v[0];
}

TEST(ObjSceneCamera, ACameraComesBackWithItsMatrixViewAndSplines)
{
    m3dCAMERA camera;
    camera.SetPosition(1, 2, 3);
    camera.SetAspect(0.5f);
    camera.SetFovDeg(60.0f);
    // The setter's arguments do not follow the getter's order: the first comes back in splines[2]
    // and the third in splines[0]. The end values 30 and 10 show which is which.
    objSetCameraSplines(camera, Spline(3, 30), nullptr, Spline(1, 10), nullptr);
    BYTES bytes = CameraBytes(camera);
    fioFILE_MEM file;
    file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    m3dCAMERA* back = objReadCamera(file);
    ASSERT_NE(back, nullptr);
    EXPECT_FLOAT_EQ(back->GetPosition().y, 2.0f);
    EXPECT_FLOAT_EQ(back->GetAspect(), 0.5f);
    EXPECT_FLOAT_EQ(back->GetFovDeg(), 60.0f);
    const m3dSPL* splines[4];
    objGetCameraSplines(*back, splines);
    ASSERT_NE(splines[0], nullptr);
    EXPECT_EQ(splines[1], nullptr);
    ASSERT_NE(splines[2], nullptr);
    EXPECT_EQ(splines[3], nullptr);
    EXPECT_FLOAT_EQ(SplineAt(splines[0], 1.0f), 10.0f);   // slot 1
    EXPECT_FLOAT_EQ(SplineAt(splines[2], 1.0f), 30.0f);   // slot 3
    // The caller owns the camera that objReadCamera returns.
    delete back;
    // The file stands at the end marker after it.
    EXPECT_EQ(file.GetBytesLeft(), 6);
    EXPECT_FALSE(file.HasError());
}

TEST(ObjSceneCamera, MissingValuesTakeTheirDefaults)
{
    // A 940 holding only the end marker.
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS);
    fioCHUNK c;
    out.BeginChunk(objCHUNK_CAMERA, &c);
    fioCHUNK other;
    out.BeginChunk(999, &other);   // an unknown chunk is stepped over
    const int32_t junk = 5;
    // Four bytes of content that the reader has to step over by the chunk's end, as it does not
    // know the id.
    out.WriteSwapped(&junk, 4, 4);
    out.EndChunk(&other);
    out.WriteEndChunk();
    out.EndChunk(&c);
    out.Close();
    fioFILE_MEM in;
    in.OpenBuffer(out.GetBuffer(), out.GetSize(), fioFLAG_READ);
    m3dCAMERA* camera = objReadCamera(in);
    ASSERT_NE(camera, nullptr);
    // Neither the angle nor the aspect is in the file, so both numbers come from the reader's
    // defaults.
    EXPECT_FLOAT_EQ(camera->GetFovDeg(), 80.0f);
    EXPECT_FLOAT_EQ(camera->GetAspect(), 0.75f);
    delete camera;
}

TEST(ObjSceneCamera, AnotherChunkBadBoundsOrABadSplineGiveNoCamera)
{
    m3dCAMERA camera;
    objSetCameraSplines(camera, nullptr, Spline(0, 1), nullptr, nullptr);
    BYTES bytes = CameraBytes(camera);

    // Another chunk: stepped back, no error.
    fioFILE_MEM other;
    // Just the end marker: a complete chunk, but with another id than the camera's.
    const BYTES end(bytes.end() - 6, bytes.end());
    other.OpenBuffer(const_cast<uint8_t*>(end.data()), int32_t(end.size()), fioFLAG_READ);
    EXPECT_EQ(objReadCamera(other), nullptr);
    EXPECT_FALSE(other.HasError());
    // The position is back at the start, so the caller can still read the chunk as something else.
    EXPECT_EQ(other.GetPosition(), 0);

    // An end offset past the file.
    BYTES cut(bytes.begin(), bytes.begin() + 6);
    fioFILE_MEM truncated;
    truncated.OpenBuffer(cut.data(), int32_t(cut.size()), fioFLAG_READ);
    // Only the 6 header bytes are left, and the end they give is that of the whole record. Unlike
    // a chunk with another id, this sets the file's error.
    EXPECT_EQ(objReadCamera(truncated), nullptr);
    EXPECT_TRUE(truncated.HasError());

    // The spline's kind byte spoilt: no camera, and the file goes on past
    // the chunk without an error.
    BYTES spoilt = bytes;
    size_t at = 0;
    // Looks for the spline chunk's id, low byte first. There is no break, so the last match
    // counts, and the bound leaves room for a whole chunk header.
    for (size_t i = 0; i + 6 < spoilt.size(); ++i)
        if (spoilt[i] == (946 & 0xFF) && spoilt[i + 1] == (946 >> 8))
            at = i;
    // Zero means not found: the camera chunk's own header stands at offset 0, so a real match lies
    // further on.
    ASSERT_GT(at, 0u);
    // Past the chunk header and the -1 marker: the record's first chunk.
    for (size_t i = at + 10; i < at + 24 && i + 6 < spoilt.size(); ++i)
        spoilt[i] = 0xFF;
    fioFILE_MEM bad;
    bad.OpenBuffer(spoilt.data(), int32_t(spoilt.size()), fioFLAG_READ);
    EXPECT_EQ(objReadCamera(bad), nullptr);
    EXPECT_FALSE(bad.HasError());
    // The reader gave up inside the spline but still moved to the camera chunk's end, leaving just
    // the end marker.
    EXPECT_EQ(bad.GetBytesLeft(), 6);
}

TEST(ObjSceneCamera, SceneSaveAndLoadCarryTheCamera)
{
    // Puts in both the reader and the writer for the camera chunk, which this save and load need;
    // both are global and are taken out again at the end.
    objInstallCameraChunks();
    objSCENE source;
    source.camera = new m3dCAMERA;
    source.camera->SetPosition(4, 5, 6);
    objSetCameraSplines(*source.camera, nullptr, nullptr, nullptr, Spline(2, 4));
    int saved = 0;
    const BYTES bytes = objtest::SavedBytes([&] { return source.Save(); }, &saved);
    EXPECT_EQ(saved, 1);

    objSCENE copy;
    {
        LOAD_FILE file(bytes);
        EXPECT_EQ(copy.Load(), 1);
    }
    ASSERT_NE(copy.camera, nullptr);
    EXPECT_FLOAT_EQ(copy.camera->GetPosition().z, 6.0f);
    const m3dSPL* splines[4];
    objGetCameraSplines(*copy.camera, splines);
    // The setter's last argument comes back in splines[1], another case where the two orders
    // differ.
    ASSERT_NE(splines[1], nullptr);
    EXPECT_FLOAT_EQ(SplineAt(splines[1], 1.0f), 4.0f);
    objSetChunkReader(objCHUNK_CAMERA, true, nullptr);
    objSetChunkWriter(objCHUNK_CAMERA, true, nullptr);
}

}   // namespace
