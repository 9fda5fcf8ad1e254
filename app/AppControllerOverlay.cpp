// The overlay capture session.
#include "app/AppController.h"

namespace snoozle {

// Nothing to stop until the overlay session exists.
void AppController::stopCapture() {}

}  // namespace snoozle
