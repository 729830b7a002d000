#pragma once

#include <functional>

namespace ridgemere::testing {

// Runs `step` in main before the application is made (a default surface format, say). Call it
// from a static initialiser of the test program; returns true so that it can initialise one.
bool beforeQtApplication(std::function<void()> step);

}  // namespace ridgemere::testing
