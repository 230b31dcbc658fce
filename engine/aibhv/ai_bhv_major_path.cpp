/*
 * Stands in for a path by pushing it over itself and ending as it ends. ApplyParams copies the
 * request and allows one push, OnTop spends it, and the next OnTop finishes.
 */
#include "engine/aibhv/ai_bhv_major_path.h"

#include <cstdio>
#include <cstring>

#include "engine/ai/ai_bhv_stack.h"

bhvPARAMS& bhvMAJOR_PATH::GetDefaultParams()
{
    static bhvPATH_PARAMS params;
    params = bhvPATH_PARAMS();
    params.kind = bhvMAJOR_PATH_KIND;
    return params;
}

void bhvMAJOR_PATH::ApplyParams(const bhvPARAMS& params)
{
    bhvSIMPLE::ApplyParams(params);
    if (const auto* path = dynamic_cast<const bhvPATH_PARAMS*>(&params))
        m_pathParams = *path;
    m_pathParams.kind = bhvPATH_KIND;
    // Links of the incoming request are dropped; PushPath adds this behaviour's own.
    m_pathParams.linkedIds.Clear();
    m_pathParams.link = false;
    m_pathParams.linkTarget = bhvNO_ID;
    // Read before SetName replaces it.
    const char* name = GetName();
    m_pathName = std::strcmp(name, bhvNO_SCRIPT) != 0 ? dsSTRING(name) : dsSTRING();
    SetName(bhvNO_SCRIPT);
    m_pushesLeft = 1;
}

void bhvMAJOR_PATH::OnLinkedFailed(int32_t other, int32_t otherKind)
{
    (void)other, (void)otherKind;
    Fail();
}

void bhvMAJOR_PATH::OnTop()
{
    TopSignalB();
    if (!PushPath(m_pathParams))
        Finish();
}

bool bhvMAJOR_PATH::PushPath(bhvPATH_PARAMS& params)
{
    if (m_pushesLeft <= 0)
        return false;
    // Spent before the stack is asked, so a refused push is not repeated.
    --m_pushesLeft;
    char numbered[bhvNAME_MAX + 1];
    const char* name = nullptr;
    if (!m_pathName.IsEmpty()) {
        name = m_pathName.CStr();
        // The count is already lowered: a single push keeps the bare name, while three would be
        // named NAME_2, NAME_1 and NAME.
        if (m_pushesLeft > 0) {
            std::snprintf(numbered, sizeof numbered, "%s_%i", m_pathName.CStr(), int(m_pushesLeft));
            name = numbered;
        }
    }
    bhvSTACK* stack = GetStack();
    if (!stack)
        return false;
    params.AddLinkedId(id);
    params.link = true;
    params.linkTarget = id;
    return stack->PushByParams(params, IsMajor(), name);
}
