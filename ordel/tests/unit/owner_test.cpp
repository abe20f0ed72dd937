/*
 * Counts deletes to check that moving an Owner hands its object over and that each object is freed
 * once.
 */
#include "util/owner.h"

#include <gtest/gtest.h>

#include <utility>

namespace ordel {
namespace {

int g_freed = 0;

struct CountingFree {
  void operator()(const int *object) const noexcept {
    ++g_freed;
    delete object;
  }
};

TEST(Owner, FreesEachObjectOnceWhenReplacedOrGone) {
  g_freed = 0;
  {
    Owner<int, CountingFree> kept(new int(1));
    Owner<int, CountingFree> other(new int(2));
    // Frees the 1 that kept held, hence one delete so far. The 2 changes hands twice and is freed
    // at the end of the scope.
    kept = std::move(other);
    EXPECT_EQ(g_freed, 1);
    EXPECT_EQ(*kept, 2);
    EXPECT_FALSE(other); // NOLINT(bugprone-use-after-move): a moved-from owner holds nothing
    const Owner<int, CountingFree> moved(std::move(kept));
    EXPECT_EQ(*moved, 2);
    EXPECT_EQ(g_freed, 1);
  }
  EXPECT_EQ(g_freed, 2);
}

} // namespace
} // namespace ordel
