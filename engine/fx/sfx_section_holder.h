// Section holders: the base of the effect configurations that keep one
// parameter-script section (the end effects' scorch-mark configuration,
// sfx_scorch_config.h, the explosive property's effect configuration).
//
// A holder starts with a reference count of 1 and an empty section. Who takes
// and drops further references through the count is up to the derived
// configurations; the base only sets it. The held section is shared with the
// parameter script it came from.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ps/ps_section.h"

class sfxSECTION_HOLDER {
public:
    sfxSECTION_HOLDER() = default;
    sfxSECTION_HOLDER(const sfxSECTION_HOLDER&) = delete;
    sfxSECTION_HOLDER& operator=(const sfxSECTION_HOLDER&) = delete;

    // The key of the configuration's sub-section ("scorch_marks", "sfx").
    virtual const char* DefaultKey() const = 0;
    // True when `section` has no sub-section under `key` (null: DefaultKey()).
    // The section is taken by value and released on return, as is the
    // looked-up sub-section.
    virtual bool IsMissing(psSECTION section, const char* key) const;
    // The held handle takes `section`; the old one is released.
    virtual void Assign(psSECTION section);
    virtual ~sfxSECTION_HOLDER() = default;

    // A new handle on the held section.
    void GetSection(psSECTION& out) const { out = m_section; }

    int32_t GetRefCount() const { return m_refCount; }
    void SetRefCount(int32_t count) { m_refCount = count; }

protected:
    int32_t m_refCount = 1;
    psSECTION m_section;
};
