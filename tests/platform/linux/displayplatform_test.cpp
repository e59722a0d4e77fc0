#include "platform/displayplatform.h"

#include <gtest/gtest.h>

namespace tidelark {
namespace {

// No X server listens at this address: refused, not aborted.
TEST(XServerReachable, NoServerThere) {
    EXPECT_FALSE(xServerReachable(":59999"));
}

} // namespace
} // namespace tidelark
