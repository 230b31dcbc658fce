/*
 * Turns a camera chunk into an m3dCAMERA and back. The scene loader's callback and objReadCamera
 * both end in ReadCameraContent, which checks the chunk's bounds, lets DecodeCamera walk the
 * nested chunks, and puts the file at the chunk's end whether or not that worked. Decoding gathers
 * the values in locals and builds the camera last, so a failure has just splines to free. The
 * scene saver and direct callers share objWriteCamera. The callbacks come into play once
 * objInstallCameraChunks has registered them.
 */
#include "engine/obj/obj_scene_camera.h"

#include "engine/fio/fio_file.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"

namespace {

enum : uint16_t {
    kMatrix = 941,
    kFov = 942,
    kSplineFirst = 943,   // slots 1-4: 943-946
    kSplineLast = 946,
    kAspect = 947,
};
constexpr float kDefaultFov = 80.0f;
constexpr float kDefaultAspect = 0.75f;

// The camera decoded from the nested chunks of a 940 chunk (header read),
// which end at `end`; null when a nested chunk or a spline does not read.
m3dCAMERA* DecodeCamera(fioFILE& file, int32_t end)
{
    m3dMATR matrix;
    matrix.SetIdentity();
    float fov = kDefaultFov;
    float aspect = kDefaultAspect;
    m3dSPL* splines[4] = {};
    bool ok = true;
    bool ended = false;
    // The list may stop at an end marker or at the chunk's end. Both count as success, so an empty
    // chunk gives a camera with the identity placement and the defaults.
    while (ok && !ended && file.GetPosition() < end) {
        fioCHUNK c;
        // A nested chunk that claims to reach past the camera's end is refused before its payload
        // is read.
        if (!objChunkReadHeader(file, c) || c.end > end) {
            ok = false;
            break;
        }
        switch (c.id) {
        case fioCHUNK_END_ID: ended = true; continue;
        case kMatrix: ok = file.Read(&matrix.m[0][0], 64, 4) == 64; break;
        case kFov: ok = file.Read(&fov, 4, 4) == 4; break;
        case kAspect: ok = file.Read(&aspect, 4, 4) == 4; break;
        default:
            if (c.id >= kSplineFirst && c.id <= kSplineLast) {
                m3dSPL*& slot = splines[c.id - kSplineFirst];
                // A repeated id replaces the earlier spline. The slot is overwritten at once, with
                // null when the read fails, so the cleanup after the loop cannot free the old one
                // twice.
                delete slot;
                slot = file.ReadSpline();
                ok = slot != nullptr;
            }
            break;
        }
        ok = ok && !file.HasError() && objChunkFinish(file, c);
    }
    if (!ok) {
        for (m3dSPL* s : splines)
            delete s;
        return nullptr;
    }
    auto* camera = new m3dCAMERA;
    // Rows 0 to 2 of the matrix are the axes and row 3 the position; SetAxes takes y ahead of x.
    const m3dV x{matrix.m[0][0], matrix.m[0][1], matrix.m[0][2]};
    const m3dV y{matrix.m[1][0], matrix.m[1][1], matrix.m[1][2]};
    const m3dV z{matrix.m[2][0], matrix.m[2][1], matrix.m[2][2]};
    const m3dV p{matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]};
    camera->SetAxes(p, y, x, z);
    camera->SetAspect(aspect);
    camera->SetFovDeg(fov);
    // Array index 0 holds slot 1, but the parameters start with slot 3, hence 2, 3, 0, 1.
    objSetCameraSplines(*camera, splines[2], splines[3], splines[0], splines[1]);
    return camera;
}

// The camera of a chunk 940 whose header was read. Null with the read
// error set when the chunk's bounds are bad; null without it when its
// content does not decode: a bad camera costs the camera, not the scene.
m3dCAMERA* ReadCameraContent(fioFILE& file, const fioCHUNK& chunk)
{
    if (file.GetFlags() & fioFLAG_SIZELESS_CHUNKS) {
        objChunkFail(file);
        return nullptr;
    }
    // Counted from behind the header: an end of 500 at position 520 gives -20 and is refused.
    const int32_t size = chunk.end - file.GetPosition();
    if (size < 0 || size > file.GetBytesLeft()) {
        objChunkFail(file);
        return nullptr;
    }
    // Sound bounds and no error so far: whatever the content does, the
    // file goes on after the chunk.
    m3dCAMERA* camera = DecodeCamera(file, chunk.end);
    if (!camera || file.HasError() || !objChunkFinish(file, chunk)) {
        delete camera;
        camera = nullptr;
        // Just the read error bit is dropped; the file's other flags stay as they were.
        file.SetFlags(file.GetFlags() & ~fioFLAG_READ_ERROR);
    }
    file.SetPosition(chunk.end);
    return camera;
}

bool ReadSceneCamera(fioFILE& file, const fioCHUNK& chunk, objTEMPLATE*, objSCENE* scene)
{
    m3dCAMERA* camera = ReadCameraContent(file, chunk);
    if (file.HasError())
        return false;
    if (!scene) {
        delete camera;
        return true;
    }
    // A later camera chunk replaces an earlier one, even with null when its content did not
    // decode.
    delete scene->camera;
    scene->camera = camera;
    return true;
}

void WriteSceneCamera(fioFILE& file, objTEMPLATE*, objSCENE* scene)
{
    if (scene && scene->camera)
        objWriteCamera(*scene->camera, file);
}

void WriteFloatChunk(fioFILE& file, uint16_t id, float value)
{
    fioCHUNK c;
    file.BeginChunk(id, &c);
    file.WriteSwapped(&value, 4, 4);
    file.EndChunk(&c);
}

}   // namespace

void objGetCameraSplines(const m3dCAMERA& camera, const m3dSPL* (&out)[4])
{
    out[0] = camera.GetFovSpline();
    out[1] = camera.GetRollSpline();
    out[2] = camera.GetPositionSpline();
    out[3] = camera.GetTargetSpline();
}

void objSetCameraSplines(m3dCAMERA& camera, m3dSPL* slot3, m3dSPL* slot4, m3dSPL* slot1, m3dSPL* slot2)
{
    camera.SetFovSpline(slot1);
    camera.SetRollSpline(slot2);
    camera.SetPositionSpline(slot3);
    camera.SetTargetSpline(slot4);
}

m3dCAMERA* objReadCamera(fioFILE& file)
{
    fioCHUNK c;
    if (!objChunkPeek(file, objCHUNK_CAMERA, c))
        return nullptr;
    return ReadCameraContent(file, c);
}

void objWriteCamera(const m3dCAMERA& camera, fioFILE& file)
{
    fioCHUNK c;
    file.BeginChunk(objCHUNK_CAMERA, &c);
    fioCHUNK m;
    file.BeginChunk(kMatrix, &m);
    file.WriteSwapped(&camera.GetPlacement().m[0][0], 64, 4);
    file.EndChunk(&m);
    WriteFloatChunk(file, kFov, camera.GetFovDeg());
    WriteFloatChunk(file, kAspect, camera.GetAspect());
    const m3dSPL* splines[4];
    objGetCameraSplines(camera, splines);
    for (int slot = 0; slot < 4; ++slot) {
        // An empty slot writes no chunk, which reads back as null.
        if (!splines[slot])
            continue;
        fioCHUNK s;
        // Index 2 becomes chunk 945, the inverse of the subtraction in DecodeCamera.
        file.BeginChunk(uint16_t(kSplineFirst + slot), &s);
        file.WriteSpline(splines[slot]);
        file.EndChunk(&s);
    }
    // Written before the outer chunk is closed, so the marker lies inside it and ends the nested
    // list.
    file.WriteEndChunk();
    file.EndChunk(&c);
}

void objInstallCameraChunks()
{
    objSetChunkReader(objCHUNK_CAMERA, true, ReadSceneCamera);
    objSetChunkWriter(objCHUNK_CAMERA, true, WriteSceneCamera);
}
