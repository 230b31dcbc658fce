// The particle effect kind "sfx_part" (under "sfx_base"): its description
// names one or more emitter descriptions (DParticles, one per section of
// "emitters") and its effect owns one emitter record per emitter
// description, in the description's order, and maps the effect operations
// (attach, start, stop, hide, scale, colour) onto them.
//
// A description derived from another first takes copies of its parent's
// emitter descriptions; a section of "emitters" named like one of them
// changes that one, others are appended. An emitter description without
// its own "degNear" / "degFar" takes the effect's.
//
// With "isDelayCreation" the records are made at the first start instead
// of at attach, and hidden in the views the effect is hidden in. The
// effect's end only marks its records for release: the table drops them
// at its next pass, so their particles finish drawing.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_ref.h"
#include "engine/fx/part_desc.h"
#include "engine/fx/sfx_degradation.h"
#include "engine/fx/sfx_entity_effects.h"

class partEMITTER;

class sfxPART_DESC : public sfxDESC {
public:
    sfxPART_DESC();
    // The base keys, "isDelayCreation", "scale", "renderPassId" (8 bits),
    // "timeScaleMP", "degNear", "degFar" and "emitters" (an entry that is
    // no section is skipped with a line on the error output); each emitter
    // description then resolves its textures (DParticles::AcquireResources).
    void Load(const psSECTION& section) override;
    void AssignKeys(const sfxDESC& from) override;
    const dsCLASS_MASK& GetClassMask() const override { return ClassMask(); }
    sfxEFFECT* CreateEffect(dsSTRID name) override;
    void AcquireResources() override;
    void ReleaseResources() override;
    void OnTextureReloaded(txmTEXTURE* texture) override;
    static dsCLASS_MASK& ClassMask();

    // The emitter description named `name`; null when none.
    DParticles* FindEmitter(const char* name) const;

    std::vector<dsREF_PTR<DParticles>> emitters;
    float scale = 1.0f;
    uint8_t renderPassId = 0;
    sfxDEGRADATION degNear;
    sfxDEGRADATION degFar;
    float timeScaleMP = 1.0f;
    bool isDelayCreation = false;
};

class sfxPART : public sfxEFFECT {
public:
    sfxPART(sfxPART_DESC* desc, dsSTRID name);
    // Marks every record for release and drops the effect's references.
    ~sfxPART() override;

    // Every record follows the node; area emitters take its surface.
    void SetNode(m3dOBJECT* node) override;
    void SetTimeScale(float value) override;
    // Every record's scale and force times `scale`.
    void SetScale(float scale) override;
    // Every record's scale becomes `scale` (force unchanged).
    void SetAbsoluteScale(float scale) override;
    // True when no record holds a live particle.
    bool IsEmpty() const override;
    // Every record stops; when any still holds particles, every record
    // drops its particles at its next update.
    void Kill() override;
    // The records now, or at the first start with "isDelayCreation".
    void OnAttach(entENTITY* owner, m3dOBJECT* root) override;
    // Pending records are made (and hidden as the effect is), then every
    // record starts through its start gate.
    void OnStart() override;
    void OnStop() override;
    // View 0 or 1; -1 both.
    void Hide(int32_t view) override;
    void Show(int32_t view) override;
    void OnSuspend() override;
    void OnResume() override;
    // Without an owner the records let go of their nodes.
    void Update(entENTITY* owner, float timeStep) override;
    // The tint of every record whose description takes one (neither
    // "isUseDistortion" nor "isNoColorize"), and its colour scale.
    void SetColor(float r, float g, float b, float a) override;
    // Every record's rate becomes its description's times `intensity`.
    void SetIntensity(float intensity) override;

    // The record of the description's emitter `index`; null outside.
    partEMITTER* GetRecord(int32_t index) const;
    int32_t GetRecordCount() const { return int32_t(m_records.size()); }
    // The attached-emitter links made when the records were made.
    int32_t GetAttachedLinkCount() const { return m_attachedLinks; }
    bool IsCreationPending() const { return m_creationPending; }

private:
    const sfxPART_DESC* PartDesc() const { return static_cast<const sfxPART_DESC*>(GetDesc()); }
    // One bound record per emitter description (a record without a table
    // slot is dropped), then their attached emitters, then the scale.
    void CreateEmitters(m3dOBJECT* node);
    void SetHidden(int32_t view, bool hidden);
    // "part: EFFECT: N emitters in slots A and B", with TVX_DEBUG_OUTPUT.
    void ReportRecords() const;
    // "particles: N emitters bound on OWNER" (the owner entity's name, else
    // the node's), with TVX_DEBUG_OUTPUT, once the records are made; then,
    // when attached emitters were linked, "particles: OWNER links N
    // attached emitter(s)".
    void ReportBound(const m3dOBJECT* node) const;

    dsSTRING m_ownerName;
    std::vector<partEMITTER*> m_records;   // one reference each
    int32_t m_attachedLinks = 0;           // links made by CreateEmitters
    bool m_creationPending = false;
};

// Registers "sfx_part" under "sfx_base"; false without the effect registry.
bool sfxRegisterPart();
