// The built-in catalogue of the operator table.
//
// Which conversions exist between the data system's own value types and in
// which conversion modes, which binary and unary operators exist for which
// type pairs with which result types, and which pairs have a three-way
// compare. Everything a script expression, a configuration read or a typed
// getter can do with two values of different types follows from these
// entries and the dispatch rules of ds_optable.h.
//
// Covered types: null, the six integer types (char, byte, short, word, int,
// dword), bool, float, double, string, string id and the shared parameter
// list (null converts to a new empty one in call mode). Types defined in
// later libraries (the script object reference, parameter-script values,
// other shared handles) register their own entries through the public
// dsRegister... calls.
//
// Every registered function is stateless; operators return 1 after setting
// the result and 0 when they refuse (leaving the result untouched);
// conversions return 1 on success and 0 on failure (destination untouched).
#pragma once

namespace ds_data {

// Fills the operator table with the catalogue. Run once by the built-in
// registration (dsEnsureBuiltinTypes); no two entries share a table word.
void RegisterCatalogue();

}   // namespace ds_data
