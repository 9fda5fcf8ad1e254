// The test family's shared rules; tools/collection/TestFamily.h holds the same rules for the CPU.
#ifndef SNOOZLE_TEST_FAMILY_GLSL
#define SNOOZLE_TEST_FAMILY_GLSL

// The function's number in the collection (specialization constant 0); 0 for functions without one.
layout(constant_id = 0) const uint variant = 0u;

// Base-5 digits of the number: red, green, blue levels 0.1, 0.3, 0.5, 0.7, 0.9.
vec3 signature(uint number) {
    return vec3(float(number % 5u), float((number / 5u) % 5u), float((number / 25u) % 5u)) * 0.2 + 0.1;
}

#endif
