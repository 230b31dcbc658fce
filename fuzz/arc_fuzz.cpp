// Fuzz target for archive parsing and package blocks: any input becomes an
// archive and, optionally, its parent "parent.q3darc" in the search folder.
// Every entry is opened and read. The same bytes after the length word are
// then added as a package block of the file system's cache (on the heap and
// in the pool) and every item is listed and its name read. Nothing may touch
// memory outside a buffer, leak or hang; an entry that loads must have
// exactly its unpacked size.
//
// Input layout:
//   u32         n, the length of the parent archive's bytes (0: none)
//   n bytes     the parent archive
//   the rest    the archive
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/archive/arc_archive.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fio/fio_system.h"
#include "engine/fio/fio_system_block.h"
#include "fuzz/fuzz_check.h"

namespace {

void Save(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    tvxfuzz::Check(f != nullptr);
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    uint32_t parentLength;
    std::memcpy(&parentLength, data, 4);
    data += 4;
    size -= 4;
    if (parentLength > size)
        parentLength = uint32_t(size);
    static const std::string kFolder = "/tmp/tvx_arc_fuzz_" + std::to_string(getpid());
    static const bool kMade = std::system(("mkdir -p " + kFolder).c_str()) == 0;
    tvxfuzz::Check(kMade);
    std::string parentPath = kFolder + "/parent.q3darc";
    std::string path = kFolder + "/child.q3darc";
    std::remove(parentPath.c_str());
    if (parentLength)
        Save(parentPath, data, parentLength);
    Save(path, data + parentLength, size - parentLength);

    arcCreateManager();
    arcMANAGER* manager = arcGetManager();
    manager->AddSearchPath(kFolder.c_str());
    arcARCHIVE* archive = manager->Open(path.c_str());
    if (archive) {
        const std::vector<arcENTRY>& entries = archive->GetEntries();
        for (size_t i = 0; i < entries.size(); ++i) {
            tvxfuzz::Check(archive->FindEntry(entries[i].bucket, entries[i].name.c_str()) >= 0);
            archive->FileOfEntry(int32_t(i));
            arcENTRY_STREAM* s = archive->OpenEntry(int32_t(i));
            if (!s)
                continue;
            std::vector<uint8_t> out(size_t(s->GetSize()) + 1);
            int32_t got = s->Read(out.data(), s->GetSize());
            if (s->IsLoaded() && !s->HasError())
                tvxfuzz::Check(got == s->GetSize());
            arcCloseStream(s);
        }
        manager->Release(archive);
    }
    arcDestroyManager();

    fioSYSTEM& fsys = fioSYSTEM::Get();
    std::vector<uint8_t> blockBytes(data, data + size);
    for (uint32_t flags : {0u, fioBLOCK_IN_POOL}) {
        fioFILE_MEM file;
        tvxfuzz::Check(file.OpenBuffer(blockBytes.data(), int32_t(blockBytes.size()), fioFLAG_READ));
        if (fsys.AddBlock("fuzz", &file, flags) < 0)
            continue;
        const fioCACHE_BLOCK* block = fsys.FindBlock("fuzz");
        tvxfuzz::Check(block != nullptr);
        tvxfuzz::Check(block->GetDataSize() >= 0 && uint32_t(block->GetDataSize()) <= block->GetDeclaredDataSize());
        size_t sum = 0;
        for (int32_t i = 0; i < block->GetDataSize(); ++i)
            sum += block->GetData()[i];
        dsVECTOR<const fioCACHE_ITEM*> items;
        fsys.ListBlockItems("pkg/dir/fuzz", items);
        tvxfuzz::Check(items.Count() == block->GetItemCount());
        for (const fioCACHE_ITEM* item : items) {
            sum += strlen(item->GetName());
            sum += item->GetEntry()->countValue;
        }
        for (int32_t e = 0; e < block->GetEntryCount(); ++e)
            if (const fioCACHE_ITEM* first = block->GetEntries()[e].GetFirstItem())
                sum += first->value1;
        (void)sum;
    }
    fsys.ClearCache();
    return 0;
}
