// A reference-counted, immutable text. Copies share one block of characters (the count is
// atomic, so copies may live on different threads); the empty text is one shared constant
// that is never counted or freed. Assigning replaces which text a string refers to; the
// characters of a block never change once made.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <new>
#include <stdexcept>
#include <string_view>

namespace WBASELIB {

template <typename C>
class TStringBase {
public:
    TStringBase() noexcept : m_text(Empty()) {}
    // A null text is the empty text.
    TStringBase(const C* text) : TStringBase(text, text != nullptr ? std::char_traits<C>::length(text) : 0) {}
    // length characters of text (which need not be terminated); null text reads as empty.
    TStringBase(const C* text, size_t length) : m_text(Make(text, text != nullptr ? length : 0)) {}
    explicit TStringBase(std::basic_string_view<C> text) : TStringBase(text.data(), text.size()) {}
    TStringBase(const TStringBase& other) noexcept : m_text(other.m_text) { AddRef(m_text); }
    TStringBase(TStringBase&& other) noexcept : m_text(other.m_text) { other.m_text = Empty(); }
    ~TStringBase() { Release(m_text); }

    TStringBase& operator=(const TStringBase& other) noexcept {
        AddRef(other.m_text);
        Release(m_text);
        m_text = other.m_text;
        return *this;
    }
    TStringBase& operator=(TStringBase&& other) noexcept {
        if (this != &other) {
            Release(m_text);
            m_text = other.m_text;
            other.m_text = Empty();
        }
        return *this;
    }
    TStringBase& operator=(const C* text) { return *this = TStringBase(text); }

    // The terminated characters; never null.
    const C* c_str() const noexcept { return m_text->Chars(); }
    uint32_t GetLength() const noexcept { return m_text->length; }
    bool IsEmpty() const noexcept { return m_text->length == 0; }
    std::basic_string_view<C> View() const noexcept { return {m_text->Chars(), m_text->length}; }
    // True when both refer to one block of characters (copies of one another).
    bool SharesText(const TStringBase& other) const noexcept { return m_text == other.m_text; }

    friend bool operator==(const TStringBase& a, const TStringBase& b) noexcept {
        return a.m_text == b.m_text || a.View() == b.View();
    }
    friend bool operator==(const TStringBase& a, const C* b) noexcept {
        return a.View() == (b != nullptr ? std::basic_string_view<C>(b) : std::basic_string_view<C>());
    }
    friend bool operator<(const TStringBase& a, const TStringBase& b) noexcept { return a.View() < b.View(); }

private:
    // A block is this header followed by length + 1 characters.
    struct Text {
        std::atomic<uint32_t> refs;
        uint32_t length;
        C* Chars() noexcept { return reinterpret_cast<C*>(reinterpret_cast<char*>(this) + sizeof(Text)); }
    };
    static_assert(sizeof(Text) % alignof(C) == 0, "characters follow the header");
    struct EmptyBlock {
        Text head;
        C terminator;
    };

    static Text* Empty() noexcept {
        static EmptyBlock empty{{{1}, 0}, C()};
        static_assert(offsetof(EmptyBlock, terminator) == sizeof(Text), "characters follow the header");
        return &empty.head;
    }
    static Text* Make(const C* text, size_t length) {
        if (length == 0) return Empty();
        if (length >= UINT32_MAX / sizeof(C)) throw std::length_error("TStringBase: text too long");
        void* block = ::operator new(sizeof(Text) + (length + 1) * sizeof(C));
        Text* t = new (block) Text{{1}, static_cast<uint32_t>(length)};
        std::memcpy(t->Chars(), text, length * sizeof(C));
        t->Chars()[length] = C();
        return t;
    }
    static void AddRef(Text* t) noexcept {
        if (t != Empty()) t->refs.fetch_add(1, std::memory_order_relaxed);
    }
    static void Release(Text* t) noexcept {
        if (t == Empty() || t->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        t->~Text();
        ::operator delete(static_cast<void*>(t));
    }

    Text* m_text;
};

using WStringA = TStringBase<char>;

}  // namespace WBASELIB
