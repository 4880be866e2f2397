#pragma once

#include <cassert>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace engine::nrbf {

/// Why reading or writing a stream failed. `message` is one line fit for a log;
/// when the failure sits at a place in the input, it starts with "at byte N: "
/// and `offset` holds N.
struct Error {
    /// Whether the input is at fault, or only what reading it would take.
    enum class Kind {
        /// Not a sound stream, or not the record wanted: damaged, cut short, another file.
        Malformed,
        /// Perhaps sound, but reading it takes more memory than its reader may use, or than the
        /// system gives.
        TooLarge,
    };

    std::string message;
    std::optional<std::size_t> offset;
    Kind kind = Kind::Malformed;

    /// An error tied to a byte offset of the input.
    static Error AtOffset(std::size_t offset, const std::string& what) {
        return Error{"at byte " + std::to_string(offset) + ": " + what, offset};
    }
    /// An error with no place in the input (a bad graph, a wrong type).
    static Error Plain(std::string what) { return Error{std::move(what), std::nullopt}; }
    /// Reading stopped for want of memory, not for anything wrong with the input.
    static Error TooLarge(std::string what, std::optional<std::size_t> at = std::nullopt) {
        if (at) what = "at byte " + std::to_string(*at) + ": " + what;
        return Error{std::move(what), at, Kind::TooLarge};
    }
};

/// Either a value or an `Error`. Reading the side that is not there is a
/// programmer error and asserts.
template <typename T>
class Result {
  public:
    Result(T value) : state(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
    Result(nrbf::Error error) : state(std::in_place_index<1>, std::move(error)) {}  // NOLINT

    /// True when a value is held.
    bool Ok() const { return state.index() == 0; }
    explicit operator bool() const { return Ok(); }

    /// The value; only when `Ok()`.
    T& Value() & {
        assert(Ok());
        return std::get<0>(state);
    }
    const T& Value() const& {
        assert(Ok());
        return std::get<0>(state);
    }
    T&& Value() && {
        assert(Ok());
        return std::get<0>(std::move(state));
    }

    /// The error; only when not `Ok()`.
    const nrbf::Error& Error() const {
        assert(!Ok());
        return std::get<1>(state);
    }

  private:
    std::variant<T, nrbf::Error> state;
};

}  // namespace engine::nrbf
