#include "jet/keys/text_key.h"

#include <array>
#include <cstdio>

#include "jet/core/error.h"
#include "jet/keys/char_name.h"
#include "jet/keys/general_legacy_codes.h"

namespace jet::keys {
namespace {

constexpr uint8_t kEndInline = 0x01;
constexpr uint8_t kEndValue = 0x00;
constexpr uint8_t kExtraPlaceholder = 0x02;
constexpr uint8_t kSpecialMarker = 0x06;
constexpr uint16_t kSpecialPositionFlag = 0x8000;
constexpr uint8_t kKanaByteStart = 0x80;
constexpr uint8_t kKanaDefaultFlag = 3;  // trailing default flags are dropped
constexpr std::array<uint8_t, 5> kKanaSuffix{0xFF, 0x02, 0x80, 0xFF, 0x80};
constexpr uint8_t kKanaBeforeSpecial = 0xFF;

// A byte buffer on the stack, sized for the worst case of a 255-character
// value; left uninitialised because it runs once per key.
template <std::size_t N>
struct SmallBytes {
    std::array<uint8_t, N> data;
    std::size_t size = 0;
    void Push(uint8_t b) {
        // The sizes cover the worst case; this only guards against a table
        // entry longer than any the data holds.
        if (size == N) throw Error(ErrorKind::InvalidArgument, "文本的索引键超出长度上限");
        data[size++] = b;
    }
    bool Empty() const { return size == 0; }
};

// Per-character extra bytes: one placeholder for each inline-coded character
// without an extra byte, filled in only up to the last real extra byte.
struct ExtraSection {
    SmallBytes<2 * kMaxIndexedTextChars + 2> bytes;
    std::size_t chars = 0;         // inline-coded characters the section accounts for
    std::size_t lead_modifier = 0; // 1 when a modifier opened the section on its own

    void FillTo(std::size_t inline_chars) {
        while (chars < inline_chars) {
            bytes.Push(kExtraPlaceholder);
            ++chars;
        }
    }
    void Trim() {
        while (bytes.size > 0 && bytes.data[bytes.size - 1] <= kExtraPlaceholder) --bytes.size;
    }
};

[[noreturn]] void ThrowUnknown(char16_t ch, SortOrder sort) {
    throw Error(ErrorKind::UnknownSortKey,
                "字符" + DescribeChar(ch) + "在排序规则 " + std::to_string(sort.lcid) +
                    " 下的索引键未知，无法生成索引",
                SortKeyFacts{ch, {}, {}});
}

enum class Collation { GeneralLegacy, ChinesePrc };

Collation CollationOf(SortOrder sort) {
    if (sort == kGeneralLegacy) return Collation::GeneralLegacy;
    if (sort == kChinesePrc) return Collation::ChinesePrc;
    throw Error(ErrorKind::Unsupported, "不支持排序规则 " + std::to_string(sort.lcid) + "（版本 " +
                                            std::to_string(sort.version) + "）的文本索引");
}

std::u16string_view IndexedPart(std::u16string_view text) {
    if (text.size() > kMaxIndexedTextChars) text = text.substr(0, kMaxIndexedTextChars);
    while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
    return text;
}

}  // namespace

void AppendTextKeyValue(std::u16string_view text, bool ascending, SortOrder sort,
                        const IdeographCodes& codes, Bytes& out,
                        std::vector<IdeographSlot>* slots) {
    const Collation collation = CollationOf(sort);
    text = IndexedPart(text);
    const std::size_t start = out.size();

    ExtraSection extra;
    bool has_extra = false;
    SmallBytes<5 * kMaxIndexedTextChars> special;
    SmallBytes<kMaxIndexedTextChars> kana;
    std::size_t inline_chars = 0;
    const CharCode* const table = GeneralLegacyTable();
    // Most characters take 1-2 inline bytes; room for 4 keeps the pushes
    // below from reallocating on all but odd text.
    out.reserve(out.size() + 4 * text.size() + 8);

    for (const char16_t ch : text) {
        if (collation == Collation::ChinesePrc && IsPrcDictionaryChar(ch)) {
            if (slots != nullptr) {
                slots->push_back({ch, out.size()});
                out.push_back(0);
                out.push_back(0);
            } else {
                const auto code = codes.Find(ch);
                if (!code) ThrowUnknown(ch, sort);
                out.push_back(static_cast<uint8_t>(*code >> 8));
                out.push_back(static_cast<uint8_t>(*code));
            }
            ++inline_chars;
            continue;
        }
        const CharCode& code = table[ch];
        const std::size_t position = inline_chars;  // inline-coded characters before this one
        switch (code.cls) {
            case CharClass::Ignored:
                break;
            case CharClass::Surrogate:
                ThrowUnknown(ch, sort);
            case CharClass::Simple:
                // (byte pushes: a range insert of 1-4 bytes costs a memmove call)
                for (uint8_t i = 0; i < code.inline_len; ++i) out.push_back(code.inline_bytes[i]);
                ++inline_chars;
                break;
            case CharClass::International:
            case CharClass::Kana:
                for (uint8_t i = 0; i < code.inline_len; ++i) out.push_back(code.inline_bytes[i]);
                ++inline_chars;
                if (code.extra_len > 0) {
                    has_extra = true;
                    extra.FillTo(position);
                    for (uint8_t i = 0; i < code.extra_len; ++i) extra.bytes.Push(code.extra_bytes[i]);
                    ++extra.chars;
                }
                if (code.cls == CharClass::Kana) kana.Push(code.kana_flag);
                break;
            case CharClass::ExtraModifier:
                has_extra = true;
                extra.FillTo(position);
                if (!extra.bytes.Empty()) {
                    uint8_t& last = extra.bytes.data[extra.bytes.size - 1];
                    last = static_cast<uint8_t>(last + code.weight);
                } else {
                    extra.bytes.Push(code.weight);
                    extra.lead_modifier = 1;
                }
                break;
            case CharClass::Unprintable: {
                // The position counts bytes of the extra section as it stands
                // (placeholders still owed included), not characters.
                std::size_t n = position;
                if (has_extra) n = extra.bytes.size + (position - extra.chars) - extra.lead_modifier;
                const auto word = static_cast<uint16_t>(kSpecialPositionFlag | (7 + 4 * n));
                special.Push(static_cast<uint8_t>(word >> 8));
                special.Push(static_cast<uint8_t>(word));
                special.Push(kSpecialMarker);
                special.Push(code.weight);
                break;
            }
        }
    }

    out.push_back(kEndInline);
    if (has_extra) extra.Trim();
    const bool write_extra = has_extra && !extra.bytes.Empty();
    if (write_extra || !special.Empty() || !kana.Empty()) {
        if (write_extra) out.insert(out.end(), extra.bytes.data.begin(), extra.bytes.data.begin() + extra.bytes.size);
        if (!special.Empty() || !kana.Empty()) {
            out.push_back(kEndInline);
            out.push_back(kEndInline);
            if (!kana.Empty()) {
                std::size_t n = kana.size;
                while (n > 0 && kana.data[n - 1] == kKanaDefaultFlag) --n;
                // Three 2-bit flags per byte, first flag in the high bits.
                for (std::size_t i = 0; i < n; i += 3) {
                    uint8_t b = kKanaByteStart;
                    for (std::size_t j = 0; j < 3 && i + j < n; ++j)
                        b = static_cast<uint8_t>(b | (kana.data[i + j] << (2 * (2 - j))));
                    out.push_back(b);
                }
                out.insert(out.end(), kKanaSuffix.begin(), kKanaSuffix.end());
                if (!special.Empty()) out.push_back(kKanaBeforeSpecial);
            }
            if (!special.Empty()) {
                out.push_back(kEndInline);
                out.insert(out.end(), special.data.begin(), special.data.begin() + special.size);
            }
        }
    }
    if (!ascending) {
        out.push_back(kEndValue);
        for (std::size_t i = start; i < out.size(); ++i) out[i] = static_cast<uint8_t>(~out[i]);
    }
    out.push_back(kEndValue);
}

}  // namespace jet::keys
