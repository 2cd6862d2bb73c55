#include "nivora/base/result.h"

#include <gtest/gtest.h>

#include <memory>

namespace nivora {
namespace {

struct Base {
  virtual ~Base() = default;
};
struct Derived : Base {};

Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return fail(std::string("not a digit: ") + c, ErrorCode::invalid_input);
  return c - '0';
}

TEST(Result, CarriesAValueOrAMessageWithItsKind) {
  const Result<int> good = parse_digit('7');
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good.value(), 7);

  const Result<int> bad = parse_digit('x');
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "not a digit: x");
  EXPECT_EQ(bad.code(), ErrorCode::invalid_input);
}

TEST(Result, ConvertsAPointerToDerivedIntoAPointerToBase) {
  const Result<std::shared_ptr<Base>> made = std::make_shared<Derived>();
  ASSERT_TRUE(made.ok());
  EXPECT_NE(dynamic_cast<Derived*>(made.value().get()), nullptr);
}

TEST(Result, ContextGoesInFrontAndTheKindIsKept) {
  const Error error = with_context(fail("permission denied", ErrorCode::io), "writing prefs.json");
  EXPECT_EQ(error.message, "writing prefs.json: permission denied");
  EXPECT_EQ(error.code, ErrorCode::io);
}

TEST(Result, AMoveOnlyValueCanBeTakenOut) {
  Result<std::unique_ptr<int>> made = std::make_unique<int>(3);
  std::unique_ptr<int> taken = std::move(made).value();
  EXPECT_EQ(*taken, 3);
}

}  // namespace
}  // namespace nivora
