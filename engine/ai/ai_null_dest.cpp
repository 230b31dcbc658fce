/*
 * Asks the owner for its position anew on each call.
 */
#include "engine/ai/ai_null_dest.h"

#include "engine/ai/ai_unit.h"

m3dV aiOWNER_DEST::Position() const { return m_owner ? m_owner->GetPosition() : navPATH_DEST::Position(); }
