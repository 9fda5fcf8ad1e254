#pragma once

#include "effects/CatalogEffect.h"
