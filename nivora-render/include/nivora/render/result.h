// A value or an error text: what the renderer's fallible operations return.
#pragma once

#include <concepts>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace nivora::render {

struct Error {
  std::string text;
};

template <typename T>
class Result {
public:
  Result(T value) : state_(std::move(value)) {}
  // A value of a type T is built from, e.g. shared_ptr<Derived> for shared_ptr<Base>.
  template <typename U>
    requires(!std::same_as<std::remove_cvref_t<U>, T> &&
             !std::same_as<std::remove_cvref_t<U>, Error> && std::constructible_from<T, U &&>)
  Result(U&& value) : state_(std::in_place_type<T>, std::forward<U>(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  T& value() { return std::get<T>(state_); }
  const T& value() const { return std::get<T>(state_); }
  const std::string& error() const { return std::get<Error>(state_).text; }

private:
  std::variant<T, Error> state_;
};

// Success without a value.
struct Done {};
using Status = Result<Done>;

}  // namespace nivora::render
