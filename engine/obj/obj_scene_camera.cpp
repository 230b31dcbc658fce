#include "engine/obj/obj_scene_camera.h"

#include "engine/fio/fio_file.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"

namespace {

// The content of a chunk 940 whose header was read; null (read error set)
// when it cannot be read.
objSCENE_CAMERA* ReadCameraContent(fioFILE& file, const fioCHUNK& chunk)
{
    if (file.GetFlags() & fioFLAG_SIZELESS_CHUNKS) {
        objChunkFail(file);
        return nullptr;
    }
    const int32_t size = chunk.end - file.GetPosition();
    if (size < 0 || size > file.GetBytesLeft()) {
        objChunkFail(file);
        return nullptr;
    }
    auto* camera = new objSCENE_CAMERA;
    camera->bytes.Resize(size);
    if ((size > 0 && file.Read(camera->bytes.Data(), size, 1) != size) || !objChunkFinish(file, chunk)) {
        delete camera;
        objChunkFail(file);
        return nullptr;
    }
    return camera;
}

bool ReadSceneCamera(fioFILE& file, const fioCHUNK& chunk, objTEMPLATE*, objSCENE* scene)
{
    objSCENE_CAMERA* camera = ReadCameraContent(file, chunk);
    if (!camera)
        return false;
    if (!scene) {
        delete camera;
        return true;
    }
    delete scene->camera;
    scene->camera = camera;
    return true;
}

void WriteSceneCamera(fioFILE& file, objTEMPLATE*, objSCENE* scene)
{
    if (scene && scene->camera)
        objWriteCamera(*scene->camera, file);
}

}   // namespace

objSCENE_CAMERA* objReadCamera(fioFILE& file)
{
    fioCHUNK c;
    if (!objChunkPeek(file, objCHUNK_CAMERA, c))
        return nullptr;
    return ReadCameraContent(file, c);
}

void objWriteCamera(const objSCENE_CAMERA& camera, fioFILE& file)
{
    fioCHUNK c;
    file.BeginChunk(objCHUNK_CAMERA, &c);
    if (!camera.bytes.IsEmpty())
        file.Write(camera.bytes.Data(), camera.bytes.Count());
    file.EndChunk(&c);
}

void objInstallCameraChunks()
{
    objSetChunkReader(objCHUNK_CAMERA, true, ReadSceneCamera);
    objSetChunkWriter(objCHUNK_CAMERA, true, WriteSceneCamera);
}
