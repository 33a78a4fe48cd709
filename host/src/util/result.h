#pragma once

#include <string>
#include <utility>
#include <variant>

namespace ritmora {

// Why a helper has no value to give, in words fit for a log line or an error answer.
struct Failure {
    std::string reason;
};

// A value, or the Failure that stands in its place: what the parsing and reading helpers
// answer instead of filling an out-parameter (a small std::expected, which C++20 lacks).
template <class T>
class Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    T& operator*() { return std::get<0>(state_); }
    const T& operator*() const { return std::get<0>(state_); }
    T* operator->() { return &std::get<0>(state_); }
    const T* operator->() const { return &std::get<0>(state_); }

    // Only when !ok().
    const std::string& error() const { return std::get<1>(state_).reason; }

private:
    std::variant<T, Failure> state_;
};

}  // namespace ritmora
