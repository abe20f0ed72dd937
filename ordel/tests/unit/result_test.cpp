/*
 * Exercises Result in its value and error states: copying, moving, assignment within and across
 * states, self-assignment, and contents that cannot be copied. make builds a Both in the wanted
 * state and held turns it back into text, so one comparison checks the state and the string
 * together. Counted adjusts g_live on construction and destruction, which exposes contents that
 * are leaked or destroyed twice.
 */
#include "util/result.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>

#include "util/owner.h"

namespace ordel {
namespace {

// The objects of both kinds alive, so that a test sees every construction
// matched by exactly one destruction.
int g_live = 0;

// Kind only makes the two instantiations different types, so that make can return either one and
// the conversion to Both picks the state.
template <char Kind> struct Counted {
  explicit Counted(std::string text) : text(std::move(text)) {
    ++g_live;
  }
  Counted(const Counted &other) : text(other.text) {
    ++g_live;
  }
  Counted(Counted &&other) noexcept : text(std::move(other.text)) {
    ++g_live;
  }
  // Assignment leaves g_live alone, since it neither creates nor ends an object.
  Counted &operator=(const Counted &) = default;
  Counted &operator=(Counted &&) noexcept = default;
  ~Counted() {
    --g_live;
  }

  std::string text;
};

using Both = Result<Counted<'v'>, Counted<'e'>>;

Both make(bool ok, const std::string &text) {
  if (ok) {
    return Counted<'v'>(text);
  }
  return Counted<'e'>(text);
}

std::string held(const Both &result) {
  return result.ok() ? "value " + result.value().text : "error " + result.error().text;
}

TEST(Result, CopiesAndMovesHoldWhatTheSourceHeld) {
  for (const bool ok : {true, false}) {
    const std::string kind = ok ? "value " : "error ";
    {
      Both original = make(ok, "a");
      const Both copy(original);
      original = make(ok, "changed");
      Both source = make(ok, "b");
      const Both moved(std::move(source));
      EXPECT_EQ(held(original), kind + "changed");
      EXPECT_EQ(held(copy), kind + "a");
      EXPECT_EQ(held(moved), kind + "b");
      // original, copy, source and moved hold one object each; the moved-from source still counts.
      EXPECT_EQ(g_live, 4);
    }
    EXPECT_EQ(g_live, 0);
  }
}

TEST(Result, AssignmentTakesTheSourcesStateAndEndsTheOldContents) {
  for (const bool to_ok : {true, false}) {
    for (const bool from_ok : {true, false}) {
      for (const bool by_move : {true, false}) {
        {
          Both target = make(to_ok, "old");
          Both source = make(from_ok, "new");
          if (by_move) {
            target = std::move(source);
          } else {
            target = source;
            EXPECT_EQ(held(source), held(target));
          }
          EXPECT_EQ(held(target), std::string(from_ok ? "value" : "error") + " new")
              << to_ok << from_ok << by_move;
          // With to_ok true and from_ok false, the old value must end as the new error begins; if
          // it stayed alive, this would read 3.
          EXPECT_EQ(g_live, 2);
        }
        EXPECT_EQ(g_live, 0);
      }
    }
  }
}

TEST(Result, AssignedItselfKeepsItsContents) {
  for (const bool ok : {true, false}) {
    Both result = make(ok, "same");
    const std::string before = held(result);
    // The alias names the same object, so an assignment that ended the old contents before reading
    // its source would lose the text.
    const Both &alias = result;
    result = alias;
    EXPECT_EQ(held(result), before);
    Both &moved_alias = result;
    result = std::move(moved_alias);
    EXPECT_EQ(held(result), before);
  }
  EXPECT_EQ(g_live, 0);
}

TEST(Result, MoveOnlyContentsMove) {
  using Owning = Result<Owner<int>, std::string>;
  static_assert(!std::is_copy_constructible_v<Owning> && !std::is_copy_assignable_v<Owning>);
  static_assert(std::is_nothrow_move_constructible_v<Owning>);
  Owning first(Owner<int>(new int(7)));
  Owning second(std::move(first));
  EXPECT_EQ(*second.value(), 7);
  second = std::string("failed");
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "failed");
}

} // namespace
} // namespace ordel
