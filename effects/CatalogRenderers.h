#pragma once

#include "render/EffectEngine.h"

namespace snoozle::effects {

// The catalog's renderers for an effect engine: the spectral and catalog renderers and catalog programs.
EffectEngine::CatalogRenderers catalogRenderers();

}  // namespace snoozle::effects
