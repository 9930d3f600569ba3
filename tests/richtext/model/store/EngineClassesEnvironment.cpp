// The model's test program registers the engine's readers, writers and object classes before its
// first test, as the view's engines do when they are made: the stores under test load and save
// through the formats' class names.
#include "richtext/model/reading/RteEngineClasses.h"

#include <gtest/gtest.h>

namespace {

class TEngineClasses : public ::testing::Environment {
public:
    void SetUp() override { kx::RteRegisterEngineClasses(); }
};

[[maybe_unused]] ::testing::Environment* const Registered =
    ::testing::AddGlobalTestEnvironment(new TEngineClasses);

} // namespace
