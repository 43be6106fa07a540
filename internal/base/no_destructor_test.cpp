// NoDestructor builds its value in place and never runs its destructor.
#include "internal/base/no_destructor.h"

#include <gtest/gtest.h>

namespace mirvale::base {
namespace {

// Holds nothing on the heap: the value below is never destroyed, by design, so anything it
// allocated would be reported as a leak.
struct CountsDestruction {
  CountsDestruction(int* counter, int v) : destroyed(counter), value(v) {}
  ~CountsDestruction() { ++*destroyed; }
  int* destroyed;
  int value;
};

TEST(NoDestructorTest, BuildsInPlaceAndNeverDestroys) {
  int destroyed = 0;
  {
    NoDestructor<CountsDestruction> value(&destroyed, 7);
    EXPECT_EQ(value->value, 7);
    (*value).value = 8;
    EXPECT_EQ(value.get()->value, 8);
  }
  EXPECT_EQ(destroyed, 0);
}

}  // namespace
}  // namespace mirvale::base
