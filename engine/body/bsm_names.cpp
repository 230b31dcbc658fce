/*
 * Defines the header's ids and name indices by expanding its row tables, keeping both in step.
 */
#include "engine/body/bsm_names.h"

#define BFSM_DEFINE_STRING_ID(Field, text) const dsSTRID gBfsmId##Field(text);
#define BFSM_DEFINE_NAME_INDEX(Field, text) const fsmNAME_ID gBfsmName##Field(text);
BFSM_STRING_ID_ROWS(BFSM_DEFINE_STRING_ID)
BFSM_NAME_INDEX_ROWS(BFSM_DEFINE_NAME_INDEX)
#undef BFSM_DEFINE_STRING_ID
#undef BFSM_DEFINE_NAME_INDEX
