#pragma once

#include "render/Frame.h"
