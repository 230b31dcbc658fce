// fsmRAND_VALUE: a number a state description reads that may be fixed or
// drawn from a range each time it is asked for.
//
// A value holds nothing, one number, or two numbers: the bounds of a
// uniform draw. Read takes the key as an array (a single value is an array
// of one); an empty or missing key leaves the value as it was, so a
// description read over a template keeps the template's value.
//
// Draws use the process-wide generator (m3d/m3d_rand.h). Main thread.
#pragma once

#include <cstdint>

class psSECTION;

struct fsmRAND_VALUE {
    uint8_t count = 0;   // 0 none, 1 a constant, 2 a range
    float first = 0.0f;
    float second = 0.0f;

    void Read(const psSECTION& section, const char* key);
    // False and `out` untouched without a value; the constant, or a uniform
    // draw between the two numbers.
    bool Evaluate(float& out) const;
    // As Evaluate; 0.0 without a value.
    float Value() const;
    float Min() const;
    float Max() const;
    bool HasValue() const { return count != 0; }
};
