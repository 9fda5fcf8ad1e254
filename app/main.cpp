#include <cstdio>
#include <iostream>

#include "app/Diagnostics.h"
#include "lid/LidSensor.h"
#include "platform/x11/ScreenCaptureAccess.h"

int main(int argc, char** argv) {
    if (snoozle::Diagnostics::requested(argc, argv)) {
        snoozle::LidSensor sensor;
        snoozle::Diagnostics::run(sensor, snoozle::platform::preflightScreenCaptureAccess(),
                                  snoozle::Diagnostics::vulkanDeviceName(), std::cout);
        return 0;
    }
    std::fprintf(stderr, "snoozle: this build has only the diagnostic; run it as: snoozle --diagnose\n");
    return 1;
}
