// NoDestructor builds its value in place and never runs its destructor.
#include "internal/base/no_destructor.h"

#include <gtest/gtest.h>

#include <string>

namespace mirvale::base {
namespace {

struct CountsDestruction {
  CountsDestruction(int* counter, std::string value) : destroyed(counter), text(std::move(value)) {}
  ~CountsDestruction() { ++*destroyed; }
  int* destroyed;
  std::string text;
};

TEST(NoDestructorTest, BuildsInPlaceAndNeverDestroys) {
  int destroyed = 0;
  {
    NoDestructor<CountsDestruction> value(&destroyed, std::string(100, 'x'));
    EXPECT_EQ(value->text.size(), 100u);
    (*value).text += "y";
    EXPECT_EQ(value.get()->text.back(), 'y');
  }
  EXPECT_EQ(destroyed, 0);
}

}  // namespace
}  // namespace mirvale::base
