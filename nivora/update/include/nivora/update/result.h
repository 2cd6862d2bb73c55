// A value or an error text: how update operations report failures to their caller.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace nivora::update {

struct Failure {
  std::string text;
};

template <typename T>
class Result {
public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  const T& value() const { return std::get<0>(state_); }
  T& value() { return std::get<0>(state_); }
  const std::string& error() const { return std::get<1>(state_).text; }

private:
  std::variant<T, Failure> state_;
};

}  // namespace nivora::update
