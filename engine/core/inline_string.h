#pragma once

// A string that holds up to N chars in itself and only a longer one on the
// heap. std::string's own buffer is 15 chars, so a field that nearly always
// holds some 20 to 32 (a time stamp, say) allocates on every load; this one
// does not, yet still takes any text it is given.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace engine {

template <std::size_t N>
class InlineString {
    static_assert(N >= sizeof(char*) + sizeof(std::size_t), "the inline buffer also holds the heap's pointer");

  public:
    static constexpr std::size_t INLINE_CAPACITY = N;

    InlineString() noexcept = default;
    InlineString(std::string_view text) { Init(text); }  // NOLINT: converts like a string
    InlineString(const char* text) : InlineString(std::string_view(text)) {}
    InlineString(const std::string& text) : InlineString(std::string_view(text)) {}

    InlineString(const InlineString& other) { Init(other.view()); }
    InlineString(InlineString&& other) noexcept { Steal(other); }

    InlineString& operator=(const InlineString& other) {
        if (this != &other) assign(other.view());
        return *this;
    }
    InlineString& operator=(InlineString&& other) noexcept {
        if (this != &other) {
            Release();
            Steal(other);
        }
        return *this;
    }
    InlineString& operator=(std::string_view text) { return assign(text); }
    InlineString& operator=(const char* text) { return assign(std::string_view(text)); }
    InlineString& operator=(const std::string& text) { return assign(std::string_view(text)); }

    ~InlineString() { Release(); }

    /// Sets the text, in the storage already held when it fits: a text of up
    /// to N chars never allocates, a longer one only when it outgrows the
    /// block it has. `text` may point into this string.
    InlineString& assign(std::string_view text) {
        const std::size_t length = text.size();
        if (length <= N) {
            if (OnHeap()) {
                char* block = heap_.data;
                // The block is not the inline buffer, so copying out of it is safe.
                if (length != 0) std::memmove(buffer_, text.data(), length);
                delete[] block;
            } else if (length != 0) {
                std::memmove(buffer_, text.data(), length);
            }
        } else if (OnHeap() && heap_.capacity >= length) {
            std::memmove(heap_.data, text.data(), length);
        } else {
            char* block = new char[length];
            std::memcpy(block, text.data(), length);
            Release();
            heap_.data = block;
            heap_.capacity = length;
        }
        size_ = length;
        return *this;
    }

    std::string_view view() const noexcept { return {data(), size_}; }
    operator std::string_view() const noexcept { return view(); }  // NOLINT: reads like a string
    std::string str() const { return std::string(view()); }

    const char* data() const noexcept { return OnHeap() ? heap_.data : buffer_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    /// Whether the text lives on the heap: only when it is longer than N.
    bool on_heap() const noexcept { return OnHeap(); }

    bool operator==(const InlineString& other) const noexcept { return view() == other.view(); }
    bool operator==(std::string_view other) const noexcept { return view() == other; }
    bool operator==(const char* other) const noexcept { return view() == std::string_view(other); }
    bool operator==(const std::string& other) const noexcept { return view() == std::string_view(other); }

    friend std::ostream& operator<<(std::ostream& out, const InlineString& text) { return out << text.view(); }

  private:
    bool OnHeap() const noexcept { return size_ > N; }

    void Init(std::string_view text) {
        if (text.size() > N) {
            heap_.data = new char[text.size()];
            heap_.capacity = text.size();
            std::memcpy(heap_.data, text.data(), text.size());
        } else if (!text.empty()) {
            std::memcpy(buffer_, text.data(), text.size());
        }
        size_ = text.size();
    }

    // Takes `other`'s text and leaves it empty.
    void Steal(InlineString& other) noexcept {
        size_ = other.size_;
        if (other.OnHeap())
            heap_ = other.heap_;
        else if (size_ != 0)
            std::memcpy(buffer_, other.buffer_, size_);
        other.size_ = 0;
    }

    void Release() noexcept {
        if (OnHeap()) delete[] heap_.data;
        size_ = 0;
    }

    struct Heap {
        char* data;
        std::size_t capacity;
    };

    std::size_t size_ = 0;
    union {
        char buffer_[N];
        Heap heap_;
    };
};

}  // namespace engine
