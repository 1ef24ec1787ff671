/*
 * Registers the wind component, whose strength is plain data for other code.
 */
#include "platform/physics/wind_zone.h"

#include "platform/core/component_registry.h"

namespace eng {
ENG_REGISTER_COMPONENT(WindZone);
}  // namespace eng
