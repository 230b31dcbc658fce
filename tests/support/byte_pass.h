// Test support: a material pass whose material data is one byte and whose
// classification the test sets; it counts the classifications asked of it.
#pragma once

#include <cstdint>

#include "engine/video/vid_pass.h"

namespace tvxtest {

class BYTE_PASS : public vidPASS {
public:
    explicit BYTE_PASS(const char* name, uint8_t classification = 0) : classification(classification), m_name(name) {}
    const char* GetName() const override { return m_name; }
    const char* GetShaderName() const override { return m_name; }
    bool IsCommonCache() const override { return false; }
    void ClassifyOrder(uint8_t* out, const void*, const void*) override
    {
        ++classified;
        *out = classification;
    }
    void* NewMaterialData() override { return new uint8_t(0); }
    void ReadMaterialData(void*, const psSECTION&, const dsSTRING&, const char*) override {}
    void CopyMaterialData(void* d, const void* s) override
    {
        *static_cast<uint8_t*>(d) = *static_cast<const uint8_t*>(s);
    }
    void FreeMaterialData(void* block) override { delete static_cast<uint8_t*>(block); }
    bool CompareMaterialData(const void* a, const void* b) override
    {
        return *static_cast<const uint8_t*>(a) == *static_cast<const uint8_t*>(b);
    }

    uint8_t classification = 0;
    int classified = 0;

private:
    const char* m_name;
};

}   // namespace tvxtest
