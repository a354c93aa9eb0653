#include "jet/keys/ideograph_codes.h"

#include <algorithm>

#include "jet/core/error.h"
#include "jet/keys/char_name.h"
#include "jet/keys/prc_builtin_codes.h"

namespace jet::keys {

// Rank 253 gives 0x81FF and rank 254 gives 0x8202, so a low byte of 00 or 01 cannot occur. Nor can
// the code 0, which codes_ uses for unknown.
bool IsWellFormedPrcCode(uint16_t code) {
    return (code >> 8) >= 0x81 && (code & 0xFF) >= 0x02;
}

std::optional<uint16_t> BuiltinPrcCode(char16_t ch) {
    const auto* begin = detail::kPrcBuiltinCodes;
    const auto* end = begin + detail::kPrcBuiltinCodeCount;
    // The binary search needs the table in ascending order of ch.
    const auto* it = std::lower_bound(
        begin, end, ch, [](const detail::PrcBuiltinCode& e, char16_t c) { return e.ch < c; });
    if (it == end || it->ch != ch) return std::nullopt;
    return it->code;
}

IdeographCodes::IdeographCodes(Start start)
    : codes_(0x10000, 0), owner_(0x10000, 0), disputedChar_(0x10000, 0), disputedCode_(0x10000, 0) {
    // Even an empty dictionary knows whose the built-in codes are, so that
    // codes learned apart are judged the same way wherever they are joined.
    for (std::size_t i = 0; i < detail::kPrcBuiltinCodeCount; ++i)
        owner_[detail::kPrcBuiltinCodes[i].code] = detail::kPrcBuiltinCodes[i].ch;
    if (start == Start::Empty) return;
    for (std::size_t i = 0; i < detail::kPrcBuiltinCodeCount; ++i)
        codes_[detail::kPrcBuiltinCodes[i].ch] = detail::kPrcBuiltinCodes[i].code;
    size_ = detail::kPrcBuiltinCodeCount;
}

const IdeographCodes& IdeographCodes::BuiltIn() {
    static const IdeographCodes builtin(Start::BuiltIn);
    return builtin;
}

bool IdeographCodes::Add(char16_t ch, uint16_t code) {
    if (!IsPrcDictionaryChar(ch))
        throw Error(ErrorKind::InvalidArgument,
                    "字符" + DescribeChar(ch) + "不是按中文拼音排序编码的汉字");
    if (!IsWellFormedPrcCode(code))
        throw Error(ErrorKind::Damaged, "索引中字符" + DescribeChar(ch) + "的排序码 " +
                                            DescribeSortCode(code) + " 不是有效的中文排序码");
    const uint16_t known = codes_[ch];
    if (known == code) return false;
    if (known != 0) {
        const bool builtin = BuiltinPrcCode(ch) == known;
        throw Error(ErrorKind::Damaged, "索引中字符" + DescribeChar(ch) + "的排序码 " + DescribeSortCode(code) +
                                            " 与" + (builtin ? "内置" : "此前读到") + "的排序码 " +
                                            DescribeSortCode(known) + " 不符");
    }
    if (disputedCode_[code]) disputedChar_[ch] = 1;
    if (disputedChar_[ch]) return false;
    if (const char16_t owner = owner_[code]; owner != 0 && owner != ch) {
        disputedChar_[ch] = 1;
        // A built-in code is known to be its character's: only the newcomer
        // loses. Between two learned claims neither can be believed.
        if (BuiltinPrcCode(owner) != code) Dispute(code);
        return false;
    }
    codes_[ch] = code;
    owner_[code] = ch;
    ++size_;
    return true;
}

void IdeographCodes::Dispute(uint16_t code) {
    disputedCode_[code] = 1;
    const char16_t owner = owner_[code];
    if (owner == 0 || BuiltinPrcCode(owner) == code) return;
    disputedChar_[owner] = 1;
    if (codes_[owner] == code) {
        codes_[owner] = 0;
        --size_;
    }
    owner_[code] = 0;
}

void IdeographCodes::AddAll(const IdeographCodes& other) {
    for (std::size_t code = 0; code < other.disputedCode_.size(); ++code)
        if (other.disputedCode_[code]) Dispute(static_cast<uint16_t>(code));
    for (std::size_t ch = 0; ch < other.codes_.size(); ++ch) {
        if (other.disputedChar_[ch] && codes_[ch] != 0 && BuiltinPrcCode(static_cast<char16_t>(ch)) != codes_[ch])
            Dispute(codes_[ch]);
        if (other.disputedChar_[ch]) disputedChar_[ch] = 1;
        if (const uint16_t code = other.codes_[ch]; code != 0) Add(static_cast<char16_t>(ch), code);
    }
}

}  // namespace jet::keys
