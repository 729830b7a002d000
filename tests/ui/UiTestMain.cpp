#include "tests/ui/UiTestSupport.h"

// Registered before main runs, so the QApplication exists before any test builds a widget.
static ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new ridgemere::testing::QtEnvironment);
