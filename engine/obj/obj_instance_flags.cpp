// The collision and visibility switches an instance takes from its
// parameter section and property text, when its entity starts and when a
// creation record is applied.
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/proptext/obj_prop_text.h"

namespace {

bool FlHasBlock(const dsSTRING& text, const char* block) { return dsTestNameAgainstString(text, block, false); }

bool FlCollisionBlocks(const dsSTRING& text)
{
    return FlHasBlock(text, "cdt_no_collision") || FlHasBlock(text, "cdt_on_none") || FlHasBlock(text, "cdt_off_all");
}

// A template has collision parts when it has its collision shapes or gets
// them (cached shape records, or a physics asset of its name, which the
// shapes are built from once the physics world is ready): a template
// whose shapes come from its asset alone has no cached records.
bool FlHasCollisionParts(const objTEMPLATE* tpl)
{
    return tpl && (!tpl->shapes.IsEmpty() || tpl->NeedsCollisionShapes());
}

}   // namespace

void objINSTANCE::ApplyPropertyFlags()
{
    const psSECTION section = GetParamSection();
    if (!section.IsNull()) {
        if (section.GetBoolDef("isExcludeMirror", 0))
            SetFlagsOn(cdtINST_EXCLUDE_MIRROR);
        const psSECTION props = section.GetSectionDef("ANIM_PROP");
        if (!props.IsNull()) {
            if (props.GetIntDef("ANIM_ST_IGNORE_CDT_ALWAYS", 0) == 1)
                CollisionOff();
            if (props.GetBoolDef("isExcludePVS", 0) == 1)
                SetFlagsOn(cdtINST_EXCLUDE_PVS);
            if (props.GetBoolDef("isExcludeCDT", 0))
                SetFlagsOn(cdtINST_EXCLUDE_CDT);
            if (props.GetBoolDef("isUpdatePVS", 0))
                SetFlags2On(cdtINST2_UPDATE_PVS);
            if (props.GetBoolDef("isPvsUseRootPos", 0))
                SetFlags2On(cdtINST2_PVS_ROOT_POS);
            if (props.GetBoolDef("isUpdateLSET", 0))
                SetFlags2On(cdtINST2_UPDATE_LSET);
        }
    }
    if (FlHasBlock(m_propertyText, "visibility_ignore_pvs_system"))
        SetFlagsOn(cdtINST_EXCLUDE_PVS);
    // This decides the final collision state, whatever the section said.
    // Showing files the instance in its scene's grids once.
    if (FlCollisionBlocks(m_propertyText) || !FlHasCollisionParts(tpl)) {
        CollisionOff();
    } else {
        SetGroups(cdtGROUP_DEFAULT);
        CollisionOn();
    }
}

void objINSTANCE::ApplyCreateNames()
{
    if (tpl && FlCollisionBlocks(tpl->propertyText))
        CollisionOff();
    struct MARK {
        const char* block;
        uint32_t bit;
    };
    static constexpr MARK kMarks[] = {
        {"cdt_off_ai_look", cdtINST2_OFF_AI_LOOK},
        {"cdt_fence", cdtINST2_FENCE},
        {"cdt_off_ai_move", cdtINST2_OFF_AI_MOVE},
        {"ai_navlink_through", cdtINST2_NAVLINK_THROUGH},
        {"cdt_aim_assist_visibility_ignore", cdtINST2_AIM_ASSIST_IGNORE},
    };
    for (const MARK& m : kMarks)
        if (FlHasBlock(m_propertyText, m.block))
            SetFlags2On(m.bit);
}

void objINSTANCE::EnsureSkinPartBits(int32_t count)
{
    if (m_skinPartBitsMade)
        return;
    m_skinPartBitsMade = true;
    m_skinPartBitCount = count > 0 ? count : 0;
    m_skinPartBits.Resize((m_skinPartBitCount + 31) / 32);
    for (uint32_t& word : m_skinPartBits)
        word = 0;
}

bool objINSTANCE::GetSkinPartBit(int32_t index) const
{
    if (index < 0 || index >= m_skinPartBitCount)
        return false;
    return (m_skinPartBits[index >> 5] >> (index & 31)) & 1u;
}

void objINSTANCE::SetSkinPartBit(int32_t index, bool on)
{
    if (index < 0 || index >= m_skinPartBitCount)
        return;
    const uint32_t bit = 1u << (index & 31);
    if (on)
        m_skinPartBits[index >> 5] |= bit;
    else
        m_skinPartBits[index >> 5] &= ~bit;
}
