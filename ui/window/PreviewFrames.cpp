#include "ui/window/PreviewFrames.h"
