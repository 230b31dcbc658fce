#include "engine/obj/obj_scene_camera.h"

#include "engine/fio/fio_file.h"
#include "engine/obj/obj_load.h"

objSCENE_CAMERA* objReadCamera(fioFILE& file)
{
    fioCHUNK c;
    if (!objChunkPeek(file, objCHUNK_PATHS, c))
        return nullptr;
    if (file.GetFlags() & fioFLAG_SIZELESS_CHUNKS) {
        objChunkFail(file);
        return nullptr;
    }
    const int32_t size = c.end - file.GetPosition();
    if (size < 0 || size > file.GetBytesLeft()) {
        objChunkFail(file);
        return nullptr;
    }
    auto* camera = new objSCENE_CAMERA;
    camera->bytes.Resize(size);
    if ((size > 0 && file.Read(camera->bytes.Data(), size, 1) != size) || !objChunkFinish(file, c)) {
        delete camera;
        objChunkFail(file);
        return nullptr;
    }
    return camera;
}

void objWriteCamera(const objSCENE_CAMERA& camera, fioFILE& file)
{
    fioCHUNK c;
    file.BeginChunk(objCHUNK_PATHS, &c);
    if (!camera.bytes.IsEmpty())
        file.Write(camera.bytes.Data(), camera.bytes.Count());
    file.EndChunk(&c);
}
