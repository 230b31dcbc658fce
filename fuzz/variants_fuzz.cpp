// Fuzz target for the body states' animation variant tables: any input is
// the text of a variants file, parsed and loaded into a variant table, whose
// external projects are then collected. Nothing may touch memory outside a
// buffer, leak or hang.
#include <cstdint>
#include <cstdlib>

#include "engine/body/bsm_variant_table.h"
#include "engine/ps/ps_loader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (tvxfuzz::StartDataSystem(), psLoaderCreate(), true);
    (void)started;
    const dsSTRING text(reinterpret_cast<const char*>(size ? data : nullptr), int(size));
    const psSECTION root = psLOADER::Get()->ParseText(text, "root", "", "variants.ps");
    if (root.IsNull())
        return 0;
    animVARIANT_TABLE table;
    table.Load(root);
    // Each group the table holds is found by its name.
    for (const animVARIANT_TABLE::GROUP& group : table.groups)
        tvxfuzz::Check(table.FindGroup(group.group) != nullptr);
    dsSORTED_STRING_VECTOR projects;
    table.CollectProjects(projects);
    return 0;
}
