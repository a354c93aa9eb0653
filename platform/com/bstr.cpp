/*
 * Builds length-prefixed strings on the C heap and gives them an owning wrapper. Every allocation
 * ends in SysAllocStringLen, which hands out a pointer just past the prefix; freeing and measuring
 * step back from that pointer to reach the block's start. The wrapper turns a null result into an
 * exception and passes ownership on by emptying the slot it came from, so one string is freed
 * once.
 */
#include "platform/com/bstr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace platform::com {

// On Windows the strings come from oleaut32 (platform/win/sys_string.cpp), so
// that components of other makers can free what the tool allocates.
#ifndef _WIN32
namespace {

constexpr size_t kPrefix = sizeof(uint32_t);

uint32_t* PrefixOf(BSTR text) { return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(text) - kPrefix); }

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    // The byte length must fit the 32-bit prefix.
    if (length > (UINT32_MAX - kPrefix - sizeof(OLECHAR)) / sizeof(OLECHAR)) return nullptr;
    const size_t bytes = size_t{length} * sizeof(OLECHAR);
    // Zeroed memory supplies the terminator, and the blank characters when `text` is null. Two
    // characters take 4 + 4 + 2 = 10 bytes, with 4 in the prefix.
    void* block = std::calloc(1, kPrefix + bytes + sizeof(OLECHAR));
    if (block == nullptr) return nullptr;
    *static_cast<uint32_t*>(block) = static_cast<uint32_t>(bytes);
    auto* chars = reinterpret_cast<BSTR>(static_cast<char*>(block) + kPrefix);
    if (text != nullptr && length != 0) std::memcpy(chars, text, bytes);
    return chars;
}

BSTR SysAllocString(const OLECHAR* text) {
    if (text == nullptr) return nullptr;
    const size_t length = std::char_traits<char16_t>::length(text);
    // Checked before the cast, which would otherwise wrap a huge length to a small one and cut the
    // text short.
    if (length > UINT32_MAX) return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(length));
}

void SysFreeString(BSTR text) noexcept {
    if (text != nullptr) std::free(PrefixOf(text));
}

UINT SysStringByteLen(BSTR text) noexcept { return text == nullptr ? 0 : *PrefixOf(text); }

UINT SysStringLen(BSTR text) noexcept { return SysStringByteLen(text) / UINT{sizeof(OLECHAR)}; }
#endif

Bstr::Bstr(std::u16string_view text) {
    if (text.size() > UINT32_MAX) throw std::bad_alloc();
    text_ = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (text_ == nullptr) throw std::bad_alloc();
}

Bstr::Bstr(Bstr&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}

Bstr& Bstr::operator=(Bstr&& other) noexcept {
    // Without this test a self-move would free the string and then keep the dangling pointer.
    if (this != &other) {
        SysFreeString(text_);
        text_ = std::exchange(other.text_, nullptr);
    }
    return *this;
}

Bstr::~Bstr() { SysFreeString(text_); }

Bstr Bstr::Adopt(BSTR text) noexcept {
    Bstr result;
    result.text_ = text;
    return result;
}

BSTR* Bstr::Put() noexcept {
    // The slot is emptied as well as freed, so a callee that fails without writing leaves null
    // here and not a freed pointer.
    SysFreeString(std::exchange(text_, nullptr));
    return &text_;
}

BSTR Bstr::Detach() noexcept { return std::exchange(text_, nullptr); }

}  // namespace platform::com
