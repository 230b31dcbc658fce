// animtool variants: an animation variant table as the body states load it.
#include <cstdio>
#include <string>

#include "apps/animtool/animtool.h"
#include "engine/body/bsm_variant_table.h"
#include "engine/ps/ps_section.h"

// Prints the variant table of one parsed file, narrowed first to a section when one is named. A
// null root or a section not found returns 1 before the table is loaded, so nothing reaches the
// output.
int animtoolRunVariants(const char* path, const char* section, std::FILE* out, std::FILE* err)
{
    psSECTION root = animtoolReadRoot(path, err);
    if (root.IsNull())
        return 1;
    if (section) {
        root = root.GetSectionDef(section);
        if (root.IsNull()) {
            std::fprintf(err, "animtool: %s: no section %s\n", path, section);
            return 1;
        }
    }
    animVARIANT_TABLE table;
    table.Load(root);
    // A group without keys prints nothing; a key without names still prints its line, ending at
    // the colon.
    for (const animVARIANT_TABLE::GROUP& group : table.groups)
        for (const animVARIANT_KEY<dsSTRING>& key : group.keys) {
            std::fprintf(out, "%s %s:", group.group.GetStr(), key.key.GetStr());
            for (const dsSTRING& name : key.items)
                std::fprintf(out, " %s", name.CStr());
            std::fputc('\n', out);
        }
    return 0;
}
