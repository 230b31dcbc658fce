// The split-screen frame (UI class "ui_split_mgr"): one frame description
// shown once per local user. Its description adds to the frame keys
// (ui_frame.h):
//   frame   the description every child is made of (default "": none)
//
// Load makes child 0, "FRAME_0", for user 0 and, when the event variable
// "IsSplitScreen" is true then, child 1, "FRAME_1", for user 1 (a later
// change takes effect at the next load). With two children the first
// takes the upper half of the viewport and the second the lower; one
// child takes the whole. Every operation it receives goes to child 0 and
// then child 1 (Invoke excepted); a missing "frame" makes no children.
//
// As host of its children: a child's "Start()" activates that child, its
// "Finish()" deactivates it; they keep no parameters. A request for a
// user that selects no child is ignored.
//
// Main thread only, but for Draw (ui_frame.h).
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ui/ui_frame.h"

namespace ui_new {

class UI_SPLIT_MGR : public UI_FRAME, public UI_FRAME_HOST {
public:
    UI_SPLIT_MGR() = default;
    // Deletes both children.
    ~UI_SPLIT_MGR() override;

    void Init(const psSECTION& section) override;
    void Load() override;
    void Unload() override;
    void SetViewport(const UI_SIZE& size, const UI_RECT& rect, int32_t mode) override;
    void Draw() override;
    void HandleInput() override;
    void HandleMouseEvent(const dsPARAM_LIST_VIEW& params) override;
    // Raises "OnUpdate()" while started, then updates the children.
    void Update() override;
    void FlushCommands() override;
    void Notify(int32_t a, int32_t b) override;
    // False while an existing child is not ready.
    bool IsReady() override;
    void Activate() override;
    void Deactivate() override;
    void LockToPrimary(bool lock) override;
    void SetFocus(bool focused) override;

    void StartFrame(dsSTRID descriptionName, int32_t user) override;
    void FinishFrame(dsSTRID descriptionName, int32_t user) override;
    const dsVECTOR_PARAM_LIST* GetFrameParams(dsSTRID descriptionName, int32_t user) override;

    const dsSTRING& GetChildDescription() const { return m_childDescription; }
    // The child of user 0 or 1; null for another index or none made.
    UI_FRAME* GetChild(int32_t user) const { return user == 0 || user == 1 ? m_children[user] : nullptr; }

private:
    template <class CALL>
    void ForEachChild(CALL call)
    {
        for (UI_FRAME* child : m_children)
            if (child)
                call(*child);
    }

    dsSTRING m_childDescription;
    UI_FRAME* m_children[2] = {nullptr, nullptr};
};

// Registers "ui_split_mgr" below "ui_iface" in the UI class registry.
void UI_RegisterSplitMgrClass();

}   // namespace ui_new
