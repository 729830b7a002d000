#pragma once

#include <QSurfaceFormat>

#include "editor/viewport/widget/Viewport.h"
#include "tests/support/QtTestMain.h"

namespace ridgemere::testing {

// Makes the viewport's surface format the default before the application exists, as the
// editor does. Call from a static initialiser.
inline bool useViewportSurfaceFormat() {
    return beforeQtApplication([] { QSurfaceFormat::setDefaultFormat(Viewport::surfaceFormat()); });
}

}  // namespace ridgemere::testing
