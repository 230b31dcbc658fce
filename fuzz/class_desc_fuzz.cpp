// Fuzz target for class descriptions and class databases, read as the
// game reads them into its physical categories (game/gravity): the input
// after its first byte is cut at its zero bytes into files, file 0 the one
// read first and file K served under the names "fK.cls" and "fK.clsdb".
// The first byte picks what file 0 is: 0 the category list file (every
// class of its first section, with "parentDesc" and "override_by"), 1 a
// class database (arrays of class names by registry, "bases" naming other
// databases), 2 a class-list file ("classList"); every class is then
// parsed. Nothing may touch memory outside a buffer, leak, hang or recurse
// without bound (loops and long chains of parents, overrides and bases);
// every category parsed holds its clamped values.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/app/ap_class_db.h"
#include "engine/ps/ps_loader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"
#include "game/gravity/dro_gravity_registration.h"
#include "game/gravity/dro_phys_category.h"

namespace {

// The input's files, by name.
class FILES : public INCLUDE_PREPROCESSOR {
public:
    bool ReadFile(const char* name, dsSTRING& text) override
    {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) {
                text.Clear();
                if (!files[i].empty())
                    std::memcpy(text.AllocBuffer(int32_t(files[i].size()), int32_t(files[i].size())), files[i].data(),
                                files[i].size());
                return true;
            }
        m_error = dsSTRING("Can't open file ") + name;
        return false;
    }

    std::vector<std::string> names;
    std::vector<std::string> files;
};

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (tvxfuzz::StartDataSystem(), psLoaderCreate(), true);
    (void)started;
    if (size < 1 || size > (1u << 16))
        return 0;
    const int mode = data[0] % 3;
    FILES files;
    const char* main = mode == 0 ? droPHYS_CATEGORY_FILE : mode == 1 ? "main.clsdb" : "main.cls";
    std::string piece;
    for (size_t i = 1; i <= size; ++i) {
        if (i < size && data[i] != 0) {
            piece += char(data[i]);
            continue;
        }
        const size_t k = files.files.size();
        files.files.push_back(piece);
        files.names.push_back(k == 0 ? main : "f" + std::to_string(k) + ".cls");
        if (k > 0) {
            files.files.push_back(piece);
            files.names.push_back("f" + std::to_string(k) + ".clsdb");
        }
        piece.clear();
    }
    psLOADER::Get()->SetIncludePreprocessor(&files);
    tvxfuzz::Check(droRegisterPhysicsCategories());
    BRAND_FACTORY* brand = propGetPhysCategoryBrand();
    tvxfuzz::Check(brand != nullptr);
    if (mode == 0) {
        brand->RegisterListedClasses();
    } else if (mode == 1) {
        LoadClassDatabaseFile(nullptr, main, (data[0] & 0x80) != 0);
    } else {
        BRAND::SetClassListBrand(brand);
        BRAND::LoadClassListFile(main);
    }
    brand->ParseAll();
    for (int i = 0; i < brand->GetEntryCount(); ++i) {
        const BRAND_ENTRY* entry = brand->GetEntry(i);
        tvxfuzz::Check(entry->isParsed);
        const auto* category = dynamic_cast<const droPHYS_CATEGORY*>(entry->prototype.Get());
        if (!category || entry->name == "dro_base" || entry->name == "default")
            continue;
        tvxfuzz::Check(category->manipulatorRayHardness >= 0.0f && category->manipulatorRayHardness <= 1.0f);
        tvxfuzz::Check(category->manipulatorPriority >= 0.0f && category->manipulatorPriority <= 1.0f);
    }
    BRAND_LIST::Destroy();
    psLOADER::Get()->SetIncludePreprocessor(nullptr);
    return 0;
}
