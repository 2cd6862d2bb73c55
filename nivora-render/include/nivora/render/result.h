// A value or an error text: what the renderer's fallible operations return.
#pragma once

#include <string>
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
  Result(Error error) : state_(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  T& value() { return std::get<T>(state_); }
  const T& value() const { return std::get<T>(state_); }
  const std::string& error() const { return std::get<Error>(state_).text; }

private:
  std::variant<T, Error> state_;
};

}  // namespace nivora::render
