// The scene's camera record: chunk 940 kept byte for byte, through the
// record's own reader and writer and through a scene save and load.
#include <gtest/gtest.h>

#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_scene_camera.h"
#include "tests/obj/obj_load_files.h"

namespace {

using objtest::BYTES;
using objtest::LOAD_FILE;

BYTES CameraBytes(const objSCENE_CAMERA& camera)
{
    fioFILE_MEM file;
    file.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS);
    objWriteCamera(camera, file);
    file.WriteEndChunk();
    file.Close();
    return BYTES(file.GetBuffer(), file.GetBuffer() + file.GetSize());
}

TEST(ObjSceneCamera, RecordComesBackByteForByte)
{
    for (const std::vector<uint8_t>& content : {std::vector<uint8_t>{}, std::vector<uint8_t>{0, 1, 2, 255, 0}}) {
        objSCENE_CAMERA camera;
        for (uint8_t b : content)
            camera.bytes.Push(b);
        BYTES bytes = CameraBytes(camera);
        fioFILE_MEM file;
        file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
        objSCENE_CAMERA* back = objReadCamera(file);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->bytes.Count(), int32_t(content.size()));
        for (size_t i = 0; i < content.size(); ++i)
            EXPECT_EQ(back->bytes[int32_t(i)], content[i]);
        delete back;
        // The file stands at the end marker after it.
        EXPECT_EQ(file.GetBytesLeft(), 6);
    }
}

TEST(ObjSceneCamera, AnotherChunkOrAChunkWithoutEndsGivesNoRecord)
{
    objSCENE_CAMERA camera;
    camera.bytes.Push(7);
    BYTES bytes = CameraBytes(camera);

    // Another chunk: stepped back, no error.
    fioFILE_MEM other;
    const BYTES end(bytes.end() - 6, bytes.end());
    other.OpenBuffer(const_cast<uint8_t*>(end.data()), int32_t(end.size()), fioFLAG_READ);
    EXPECT_EQ(objReadCamera(other), nullptr);
    EXPECT_FALSE(other.HasError());
    EXPECT_EQ(other.GetPosition(), 0);

    // An end offset past the file.
    BYTES cut(bytes.begin(), bytes.begin() + 6);
    fioFILE_MEM truncated;
    truncated.OpenBuffer(cut.data(), int32_t(cut.size()), fioFLAG_READ);
    EXPECT_EQ(objReadCamera(truncated), nullptr);
    EXPECT_TRUE(truncated.HasError());
}

TEST(ObjSceneCamera, SceneSaveAndLoadCarryTheRecord)
{
    objInstallCameraChunks();
    objSCENE source;
    source.camera = new objSCENE_CAMERA;
    for (uint8_t b : {3, 1, 4, 1, 5})
        source.camera->bytes.Push(b);
    int saved = 0;
    const BYTES bytes = objtest::SavedBytes([&] { return source.Save(); }, &saved);
    EXPECT_EQ(saved, 1);

    objSCENE copy;
    {
        LOAD_FILE file(bytes);
        EXPECT_EQ(copy.Load(), 1);
    }
    ASSERT_NE(copy.camera, nullptr);
    ASSERT_EQ(copy.camera->bytes.Count(), 5);
    EXPECT_EQ(copy.camera->bytes[4], 5);
    objSetChunkReader(objCHUNK_CAMERA, true, nullptr);
    objSetChunkWriter(objCHUNK_CAMERA, true, nullptr);
}

}   // namespace
