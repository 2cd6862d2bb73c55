// How every fallible call in the program reports failure: a value or an Error.
//
// One model across all modules and seams. A caller that needs to branch on the
// kind of failure reads `code()`; everyone else passes the message on. Both types
// are [[nodiscard]], so a result that is dropped on the floor does not compile
// in the warnings-as-errors build. Exceptions never cross a module's boundary.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace nivora {

// What went wrong, for callers that act differently per kind.
enum class ErrorCode : std::uint8_t {
  failed,         // anything without a more useful kind
  invalid_input,  // outside data that does not parse or is out of range
  not_found,      // a file, object or entry that is not there
  unsupported,    // this machine or driver cannot do it
  io,             // reading or writing a file, pipe or socket
  busy,           // held by someone else (another instance, a locked file)
  device_lost,    // the GPU device went away; rebuild it
};

struct Error {
  std::string message;
  ErrorCode code = ErrorCode::failed;
};

// Success without a value.
struct Done {};

template <typename T>
class [[nodiscard]] Result {
public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  // A value of a type T is built from, e.g. shared_ptr<Derived> for shared_ptr<Base>.
  template <typename U>
    requires(!std::same_as<std::remove_cvref_t<U>, T> &&
             !std::same_as<std::remove_cvref_t<U>, Error> && std::constructible_from<T, U &&>)
  Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  // The failure's text; only on a failed result.
  const std::string& error() const { return std::get<1>(state_).message; }
  ErrorCode code() const { return std::get<1>(state_).code; }
  const Error& failure() const { return std::get<1>(state_); }

private:
  std::variant<T, Error> state_;
};

using Status = Result<Done>;

inline Error fail(std::string message, ErrorCode code = ErrorCode::failed) {
  return Error{std::move(message), code};
}

// The same failure with context in front: "reading prefs.json: permission denied".
inline Error with_context(const Error& error, const std::string& context) {
  return Error{context + ": " + error.message, error.code};
}

}  // namespace nivora
