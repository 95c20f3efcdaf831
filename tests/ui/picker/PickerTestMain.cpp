#include "PickerTestSupport.h"

// Registered before main runs, so every test has its QApplication.
[[maybe_unused]] static ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);
