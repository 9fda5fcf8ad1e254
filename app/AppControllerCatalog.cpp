// Catalog refresh and activation.
#include "app/AppController.h"

namespace snoozle {

// Fetching and activating a newer catalog arrive with the catalog delivery.
void AppController::refreshCatalog() {}
// No fetched catalog ever waits yet.
void AppController::applyPendingCatalog() {}

}  // namespace snoozle
