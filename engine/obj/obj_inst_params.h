// objINST_PARAMS: what the creator asks of a new instance, and what
// objINSTANCE::CaptureCreateParams records of an existing one. Instances
// saved or streamed keep it in a chunk list (Write, Read):
//
//   240 scale: three floats (only when it is not (1, 1, 1))
//   241 matrix: 16 floats            244 marked (empty)
//   242 animation state: 16 bits     243 animation time: float
//   245 instance flags: 32 bits      246 template name: zero-terminated
//   247 parameter section            252 parameters present (empty)
//   248 instance name: 4-byte length, then the characters
//   249 template data block          250 a 4-byte zero
//   251 animation flag: one byte     1   end of the list
//
// Values are written with their element size, so byte-swapped files swap
// them element by element. Readers pass over chunks they do not know.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/ps/ps_section.h"

class fioFILE;

// A copy of a block of the template's data, carried along unread.
struct objINST_TEMPLATE_BLOCK {
    static constexpr float kUnset = 888.888f;

    m3dV point{kUnset, kUnset, kUnset};
    dsVECTOR<uint32_t> values;
    uint32_t words[3] = {0, 0, 0};   // the file keeps the second and third
};

// Write modes: with the parameter section or without it.
inline constexpr int objINST_WRITE_PLAIN = 0;
inline constexpr int objINST_WRITE_PARAMS = 1;

struct objINST_PARAMS {
    objINST_PARAMS() { Reset(); }
    objINST_PARAMS(const objINST_PARAMS& other) = default;
    objINST_PARAMS& operator=(const objINST_PARAMS& other) = default;
    virtual ~objINST_PARAMS() = default;

    // Every field back to its default.
    void Reset();
    // Copies every field; the template block is copied deep, or released
    // when other has none.
    void Assign(const objINST_PARAMS& other)
    {
        if (this != &other)
            *this = other;
    }

    // Creates the template block when missing and copies block into it.
    void SetTemplateBlock(const objINST_TEMPLATE_BLOCK& block) { templateBlock = block; }
    // Copies the template block into out; false when there is none.
    bool GetTemplateBlock(objINST_TEMPLATE_BLOCK& out) const;

    // Writes the chunk list (mode objINST_WRITE_PARAMS adds the parameter
    // section when it has entries). False when the file flagged a write error.
    virtual bool Write(fioFILE* file, int mode) const;
    // Reads a chunk list up to its end mark. False, with the file's read
    // error set, for a list that is cut short or whose chunks do not fit;
    // the fields read before the fault keep their values.
    virtual bool Read(fioFILE* file);

    m3dMATR matrix;                 // world matrix, its axis lengths the scale
    m3dV scale{1.0f, 1.0f, 1.0f};   // applied on top of the matrix's own scale
    dsSTRING name;                  // at most 127 characters; empty keeps the template's
    dsSTRING templateName;          // at most 127 characters; 63 survive a file
    dsSTRING propertyText;          // empty gives the template's; not kept in files
    psSECTION section;              // the instance's own parameters; may be null
    bool paramsPresent = false;     // the creator gave parameters
    uint32_t flags = 0;             // objINST_CREATE_KEPT bits of the instance
    int32_t bodyPart = -1;          // animation state; -1: the animation stays as it is
    float animTime = 0.0f;
    uint8_t animFlag = 0;
    bool marked = false;
    std::optional<objINST_TEMPLATE_BLOCK> templateBlock;
};
