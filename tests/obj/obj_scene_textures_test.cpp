// The scene file's texture list (chunks 340 and 341 with their name
// chunks), read without a texture manager: its shape and its failures.
#include <gtest/gtest.h>

#include <string>

#include "engine/fio/fio_file_mem.h"
#include "engine/obj/obj_load.h"

namespace {

// Builds small texture lists in memory, well formed and broken, and checks which of them
// objReadTextureList accepts and where it leaves the read position. Written returns a closed file
// on the heap, and the test opens a second file over its buffer, so the written one has to live
// until reading is done. The texture table is freed after each read, so that no case sees the
// entries of the one before. The last test reads back what objWriteTextureList produces.
enum class SHAPE { kNew, kOld, kNoName, kNoEnd, kRenamed, kOtherChunk };

// A list of two textures in the given shape.
fioFILE_MEM* Written(SHAPE shape)
{
    auto* file = new fioFILE_MEM;
    file->OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS);
    fioCHUNK list;
    const uint16_t id = shape == SHAPE::kOld          ? uint16_t(objCHUNK_TEX_LIST_OLD)
                        : shape == SHAPE::kOtherChunk ? uint16_t(objCHUNK_TEX_NAME)
                                                      : uint16_t(objCHUNK_TEX_LIST);
    file->BeginChunk(id, &list);
    const int32_t count = 2;
    file->WriteSwapped(&count, 4, 4);
    for (const char* name : {"rock", "moss"}) {
        // The old shape stores bare strings straight after the count, with no chunk around each
        // name.
        if (shape == SHAPE::kOld) {
            file->WriteCString(name);
            continue;
        }
        if (shape != SHAPE::kNoName) {
            fioCHUNK c;
            file->BeginChunk(objCHUNK_TEX_NAME, &c);
            file->WriteCString(name);
            file->EndChunk(&c);
        }
        // The renames chunk follows the name it belongs to and holds a count and one nested chunk,
        // so the inner one is closed first.
        if (shape == SHAPE::kRenamed) {
            fioCHUNK renames;
            file->BeginChunk(objCHUNK_TEX_RENAMES, &renames);
            const int32_t one = 1;
            file->WriteSwapped(&one, 4, 4);
            fioCHUNK rename;
            file->BeginChunk(objCHUNK_TEX_RENAME, &rename);
            file->WriteCString((std::string(name) + "_wet").c_str());
            file->EndChunk(&rename);
            file->EndChunk(&renames);
        }
    }
    // Leaves out the list's own end marker only; the one after the list is written for each shape.
    if (shape != SHAPE::kNoEnd)
        file->WriteEndChunk();
    file->EndChunk(&list);
    file->WriteEndChunk();
    file->Close();
    return file;
}

TEST(ObjSceneTextures, ListsReadByShape)
{
    struct CASE {
        SHAPE shape;
        bool ok;
    };
    for (const CASE& c : {CASE{SHAPE::kNew, true}, CASE{SHAPE::kOld, true}, CASE{SHAPE::kRenamed, true},
                          CASE{SHAPE::kNoName, false}, CASE{SHAPE::kNoEnd, false}, CASE{SHAPE::kOtherChunk, false}}) {
        fioFILE_MEM* out = Written(c.shape);
        fioFILE_MEM in;
        in.OpenBuffer(out->GetBuffer(), out->GetSize(), fioFLAG_READ);
        EXPECT_EQ(objReadTextureList(in), c.ok) << int(c.shape);
        if (c.ok) {
            EXPECT_EQ(in.GetBytesLeft(), 6) << int(c.shape);   // the end marker after the list
        }
        if (c.shape == SHAPE::kOtherChunk) {
            EXPECT_EQ(in.GetPosition(), 0);   // the header put back
        }
        objFreeTextureTable();
        // Deleted last, because in reads from this file's buffer.
        delete out;
    }
}

TEST(ObjSceneTextures, TheWriterWritesAListTheReaderTakes)
{
    // Without a texture manager the list is empty: count 0, the end marker.
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS);
    objWriteTextureList(out);
    out.Close();
    // Six bytes of chunk header, four of count and six of end marker.
    EXPECT_EQ(out.GetSize(), 6 + 4 + 6);
    fioFILE_MEM in;
    in.OpenBuffer(out.GetBuffer(), out.GetSize(), fioFLAG_READ);
    EXPECT_TRUE(objReadTextureList(in));
    EXPECT_EQ(in.GetBytesLeft(), 0);
    objFreeTextureTable();
}

}   // namespace
