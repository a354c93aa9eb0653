/*
 * Holds the two-byte sort codes of dictionary characters in an array indexed by code unit, filled
 * from a built-in table and extended through Add(). Add() checks the character, the code's form
 * and any known code before it stores, so a throw leaves the dictionary unchanged.
 */
#include "jet/keys/ideograph_codes.h"

#include <algorithm>
#include <cstdio>

#include "jet/core/error.h"
#include "jet/keys/char_name.h"
#include "jet/keys/prc_builtin_codes.h"

namespace jet::keys {
namespace {

std::string Hex4(uint16_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(v));
    return buf;
}

}  // namespace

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

IdeographCodes::IdeographCodes(Start start) : codes_(0x10000, 0) {
    if (start == Start::Empty) return;
    for (std::size_t i = 0; i < detail::kPrcBuiltinCodeCount; ++i)
        codes_[detail::kPrcBuiltinCodes[i].ch] = detail::kPrcBuiltinCodes[i].code;
    // Counts table entries, so a character must not appear there twice.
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
                                            Hex4(code) + " 不是有效的中文排序码");
    const uint16_t known = codes_[ch];
    if (known == code) return false;
    if (known != 0) {
        const bool builtin = BuiltinPrcCode(ch) == known;
        throw Error(ErrorKind::Damaged, "索引中字符" + DescribeChar(ch) + "的排序码 " + Hex4(code) +
                                            " 与" + (builtin ? "内置" : "此前读到") + "的排序码 " +
                                            Hex4(known) + " 不符");
    }
    codes_[ch] = code;
    ++size_;
    return true;
}

void IdeographCodes::AddAll(const IdeographCodes& other) {
    // A contradiction stops the loop midway; codes already added for lower characters stay.
    for (std::size_t ch = 0; ch < other.codes_.size(); ++ch)
        if (const uint16_t code = other.codes_[ch]; code != 0) Add(static_cast<char16_t>(ch), code);
}

}  // namespace jet::keys
