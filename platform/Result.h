// What a check or a step that can fail gives back: its value, or the reason it could not give
// one, in words a person can act on. A failure passes on to a Result of another type
// (failure()), told within what the caller was doing where that helps (Within). The flash steps
// keep their StepStatus with a message box of their own; this is for what shows nothing itself
// and leaves the telling to its caller.
#pragma once

#include <cassert>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace veldmark {

// The reason a Result holds instead of its value.
struct Failure {
    std::string reason;

    // The same failure told within what the caller was doing: "schema version 3: no such table".
    Failure Within(std::string_view context) const {
        return Failure{std::string(context) + ": " + reason};
    }
};

template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}
    // A value of another type that becomes a T: a derived class's pointer for a base's.
    template <typename U>
    requires(std::is_convertible_v<U&&, T> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
             !std::is_same_v<std::remove_cvref_t<U>, Failure> &&
             !std::is_same_v<std::remove_cvref_t<U>, Result>) Result(U&& value)
        : state_(std::in_place_index<0>, T(std::forward<U>(value))) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const {
        assert(ok());
        return std::get<0>(state_);
    }
    T& value() {
        assert(ok());
        return std::get<0>(state_);
    }
    const T& operator*() const { return value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    T* operator->() { return &value(); }
    T value_or(T otherwise) const { return ok() ? value() : std::move(otherwise); }

    // Empty when it holds a value.
    const std::string& reason() const {
        static const std::string none;
        return ok() ? none : std::get<1>(state_).reason;
    }
    // Its failure, passed on as a Result of any other type: `if (!rows) return rows.failure();`.
    Failure failure() const {
        assert(!ok());
        return std::get<1>(state_);
    }

  private:
    std::variant<T, Failure> state_;
};

// Done, or the reason it could not be done.
template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Failure failure) : reason_(std::move(failure.reason)), ok_(false) {}

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const std::string& reason() const { return reason_; }
    Failure failure() const {
        assert(!ok_);
        return Failure{reason_};
    }

  private:
    std::string reason_;
    bool ok_ = true;
};

}  // namespace veldmark
