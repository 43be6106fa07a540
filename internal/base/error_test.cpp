/*
 * Tests Error's chains: the empty error, identity matching through Wrap and WithDetail, kinds
 * found with As, and errno carried by SysError and PathError. Each test builds short chains and
 * checks their text, cause links and lookups.
 */
#include "internal/base/error.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace mirvale::base {
namespace {

const Error kSentinel = Error::New("pkg: sentinel");

struct StatusKind : ErrorKind {
  explicit StatusKind(int s) : status(s) {}
  int status;
};

TEST(Error, EmptyMeansNoError) {
  Error e;
  EXPECT_FALSE(e);
  EXPECT_TRUE(e.ok());
  EXPECT_EQ(e.message(), "");
  EXPECT_FALSE(e.cause());
  EXPECT_FALSE(e.Is(kSentinel));
}

TEST(Error, IsFindsIdentityThroughTheChainNotByText) {
  Error wrapped = Error::Wrap("outer", Error::WithDetail(kSentinel, "x"));
  Error twice = Error::Wrap("top", wrapped);
  EXPECT_TRUE(twice.Is(kSentinel));
  EXPECT_TRUE(Is(twice, wrapped));
  // Each Wrap or WithDetail joins its text with ": ", so the three links read from outer to inner.
  EXPECT_EQ(twice.message(), "top: outer: pkg: sentinel: x");
  EXPECT_TRUE(twice.cause().SameAs(wrapped));

  // Same text but a separate New gives a distinct node, so Is fails in both directions.
  Error lookalike = Error::New("pkg: sentinel");
  EXPECT_FALSE(lookalike.Is(kSentinel));
  EXPECT_FALSE(kSentinel.Is(lookalike));
  Error copy = kSentinel;
  EXPECT_TRUE(copy.Is(kSentinel));
}

TEST(Error, AsFindsTheFirstKindAlongTheChain) {
  Error inner = Error::WithKind("resposta HTTP 503", std::make_shared<StatusKind>(503));
  Error outer = Error::Wrap("wrapped", inner);
  ASSERT_NE(outer.As<StatusKind>(), nullptr);
  EXPECT_EQ(outer.As<StatusKind>()->status, 503);
  EXPECT_EQ(kSentinel.As<StatusKind>(), nullptr);
  EXPECT_EQ(outer.As<SysErrorKind>(), nullptr);
}

TEST(Error, SysAndPathErrorsCarryErrno) {
  Error e = PathError("open", "/x/y", ENOENT);
  EXPECT_EQ(e.message(), "open /x/y: arquivo ou pasta inexistente");
  ASSERT_NE(e.As<SysErrorKind>(), nullptr);
  EXPECT_EQ(e.As<SysErrorKind>()->code(), ENOENT);
}

TEST(Error, ErrnoOfLooksThroughTheChainAndNeverAtTheText) {
  const struct {
    const char* name;
    Error err;
    int want;
  } cases[] = {
      {"none", Error(), 0},
      {"plain", Error::New("open x: No such file or directory"), 0},
      {"sys", SysError(EACCES), EACCES},
      {"path", PathError("open", "x", ENOENT), ENOENT},
      {"wrapped twice", Error::Wrap("a", Error::Wrap("b", PathError("stat", "y", ENOTDIR))),
       ENOTDIR},
      {"detail of a sys sentinel", Error::WithDetail(SysError(EEXIST), "z"), EEXIST},
  };
  // The plain case has errno-like text but no kind, so it gives 0; the last finds EEXIST because
  // WithDetail links the SysError node as its cause.
  for (const auto& c : cases) EXPECT_EQ(ErrnoOf(c.err), c.want) << c.name;
}

TEST(Error, WithDetailPutsTheFixedTextFirstAndKeepsItFindable) {
  const Error detailed = Error::WithDetail(kSentinel, "SP/Santos");
  EXPECT_EQ(detailed.message(), "pkg: sentinel: SP/Santos");
  // The cause is the sentinel's own node, not a copy of its text.
  EXPECT_TRUE(detailed.cause().SameAs(kSentinel));
}

}  // namespace
}  // namespace mirvale::base
