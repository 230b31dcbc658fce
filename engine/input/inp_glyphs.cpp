/*
 * Holds the constant glyph tables and the map that picks one by controller kind. The search walks
 * a table until it meets a null name, so a table passed in needs that closing entry. The map
 * stores pointers to tables, not copies, so a table must outlive its entry.
 */
#include "engine/input/inp_glyphs.h"

namespace {

// In the order the pads list their buttons.
// clang-format off
constexpr inpGLYPH kXenonGlyphs[] = {
    {11, "xbox_yellow"}, {8, "xbox_green"}, {9, "xbox_red"}, {10, "xbox_blue"},
    {32, "xbox_R"}, {33, "xbox_L"}, {34, "xbox_U"}, {35, "xbox_D"},
    {36, "xbox_RS_R"}, {37, "xbox_RS_L"}, {38, "xbox_RS_U"}, {39, "xbox_RS_D"},
    {12, "xbox_LB"}, {13, "xbox_RB"}, {14, "xbox_LT"}, {15, "xbox_RT"},
    {0, "xbox_START"}, {1, "xbox_BACK"}, {5, "xbox_RDPad"}, {3, "xbox_DDPad"}, {4, "xbox_LDPad"}, {2, "xbox_UDPad"},
    {7, "xbox_RS"}, {6, "xbox_LS"}, {16, "xbox_LS_4way"}, {17, "xbox_RS_4way"}, {-1, nullptr},
};
constexpr inpGLYPH kPs3Glyphs[] = {
    {11, "ps3_tri"}, {8, "ps3_cross"}, {9, "ps3_circle"}, {10, "ps3_quad"},
    {32, "ps3_R"}, {33, "ps3_L"}, {34, "ps3_U"}, {35, "ps3_D"},
    {36, "ps3_RS_R"}, {37, "ps3_RS_L"}, {38, "ps3_RS_U"}, {39, "ps3_RS_D"},
    {12, "ps3_LB"}, {13, "ps3_RB"}, {14, "ps3_LT"}, {15, "ps3_RT"},
    {0, "ps3_START"}, {1, "ps3_SELECT"}, {3, "ps3_DDPad"}, {4, "ps3_LDPad"}, {5, "ps3_RDPad"}, {2, "ps3_UDPad"},
    {7, "ps3_R3"}, {16, "ps3_LS_4way"}, {17, "ps3_RS_4way"}, {-1, nullptr},
};
// clang-format on
constexpr inpGLYPH kKeyboardMouseGlyphs[] = {{256, "Wasd"}, {-1, nullptr}};

}   // namespace

const inpGLYPH* inpXenonGlyphs() { return kXenonGlyphs; }
const inpGLYPH* inpPs3Glyphs() { return kPs3Glyphs; }
const inpGLYPH* inpKeyboardMouseGlyphs() { return kKeyboardMouseGlyphs; }

const char* inpFindGlyph(const inpGLYPH* table, int32_t code)
{
    // A null table stops the loop just as the closing entry does, and both give null. With the
    // xenon table, code 8 passes the entry for 11 and returns "xbox_green".
    for (; table && table->name; ++table)
        if (table->code == code)
            return table->name;
    return nullptr;
}

inpCONTROLLER_KINDS& inpCONTROLLER_KINDS::Get()
{
    static inpCONTROLLER_KINDS kinds;
    return kinds;
}

void inpCONTROLLER_KINDS::Insert(dsSTRID kind, const inpGLYPH* table)
{
    // Refusing null tables here lets Find return a stored entry without testing it.
    if (!kind.IsValid() || !table)
        return;
    // FindValue gives the address of the stored pointer, so a known kind is switched to the new
    // table in place.
    if (const inpGLYPH** known = m_kinds.FindValue(kind.GetStr()))
        *known = table;
    else
        m_kinds.Insert(kind.GetStr(), table);
}

const inpGLYPH* inpCONTROLLER_KINDS::Find(dsSTRID kind)
{
    const inpGLYPH** table = m_kinds.FindValue(kind.GetStr());
    return table ? *table : inpKeyboardMouseGlyphs();
}

void inpCONTROLLER_KINDS::Clear()
{
    // This touches only the map and the current pointer; the tables themselves are not owned.
    m_kinds.Clear();
    m_current = inpKeyboardMouseGlyphs();
}
