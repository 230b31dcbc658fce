// Deep equality of parameter sections and arrays: the same keys (in any
// order) holding values of the same types, sub-sections and arrays
// compared in depth, other values by the data system's value comparison.
// The scene's parameter pool uses it to keep one entry per distinct
// section.
#pragma once

class psARRAY;
class psSECTION;

// An empty (or null) a equals only an empty (or null) b. Otherwise the key
// counts must match and every key of a must be found by name among b's own
// keys (the first of that name; an anonymous key matches an anonymous
// one) with a value of the same type that compares equal.
bool psSectionsEqual(const psSECTION& a, const psSECTION& b);
// The same element counts and, element by element, the same types and
// equal values (sections and arrays compared in depth).
bool psArraysEqual(const psARRAY& a, const psARRAY& b);
