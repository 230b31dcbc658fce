// Registration of the parameter-script value types with the data system.
//
// The section, array, bool and old-format value types live in this library,
// which the data system cannot link; they take their reserved registration
// indices (dsTYPE_INDEX_PS_...) and enter their operator-table rows (the
// conversions, compares and operators of the ids 19-21) through the public
// registration calls. psRegisterTypes does it once per process; every type
// accessor (psGetSectionType and the others) and the first section body
// call it, so explicit calls are optional.
#pragma once

// Registers the four types and their operator-table entries; idempotent and
// safe to call from any thread.
void psRegisterTypes();
