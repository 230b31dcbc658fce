// The major path behaviour bhvMAJOR_PATH (kind 5, descriptor type
// "d_simple"): a major behaviour that walks nothing itself. On its first
// OnTop it pushes a path behaviour (kind 4) from its own path parameters
// over itself, linked to it and under its own script name, so that the path
// reports the end events while the major path, named "no script", reports
// none. When the path fails, the link fails the major path; when the path
// ends well, the next OnTop finds no push left and finishes it; a push the
// stack refuses finishes it at once.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/aibhv/ai_bhv_path.h"
#include "engine/aibhv/ai_bhv_simple.h"
#include "engine/ds/ds_string.h"

class bhvMAJOR_PATH : public bhvSIMPLE {
public:
    explicit bhvMAJOR_PATH(aiUNIT* owner) : bhvSIMPLE(owner) {}

    // The path parameters (kind 5 when made for this class).
    bhvPARAMS& GetDefaultParams() override;
    // The simple layer's, then the path parameters copied (kind 4, no
    // linked ids), the own name moved to the path (emptied for "no
    // script"), the own name "no script", one push left.
    void ApplyParams(const bhvPARAMS& params) override;
    void OnLinkedFailed(int32_t other, int32_t otherKind) override;
    // The move request dropped, then PushPath; Finish when refused.
    void OnTop() override;

    // Pushes a path from the parameters over this behaviour, linked to it;
    // false when no push is left or the stack refuses it.
    virtual bool PushPath(bhvPATH_PARAMS& params);

    const dsSTRING& PathScriptName() const { return m_pathName; }
    int32_t PushesLeft() const { return m_pushesLeft; }

protected:
    bhvPATH_PARAMS m_pathParams;
    dsSTRING m_pathName;
    int32_t m_pushesLeft = 0;
};
