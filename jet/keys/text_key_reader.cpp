#include "jet/keys/text_key_reader.h"

#include <algorithm>
#include <map>
#include <vector>

#include "jet/core/error.h"
#include "jet/keys/general_legacy_codes.h"
#include "jet/keys/text_key.h"

namespace jet::keys {
namespace {

constexpr uint8_t kEndInline = 0x01;
// Readings tried before giving up: a name is short and nearly every
// character has one reading, so this is only a guard against odd keys.
constexpr size_t kMaxTries = 4096;
// Partial readings extended before giving up: what bounds the search when
// a damaged key offers several characters at every place.
constexpr size_t kMaxSteps = 65536;
constexpr size_t kMaxCandidates = 4;

// Which characters an inline byte sequence can stand for, the likelier
// spelling of a name first (lower-case ASCII, then other ASCII, Latin-1
// small letters, then the rest in code order).
using ReadingMap = std::map<std::vector<uint8_t>, std::vector<char16_t>>;

int Preference(char16_t ch) {
    if (ch >= u'a' && ch <= u'z') return 0;
    if (ch < 0x80) return 1;
    if (ch >= 0xDF && ch <= 0xFF && ch != 0xF7) return 2;  // Latin-1 small letters
    return 3;
}

void AddReading(ReadingMap& readings, std::vector<uint8_t> bytes, char16_t ch) {
    std::vector<char16_t>& chars = readings[std::move(bytes)];
    chars.push_back(ch);
    // Characters arrive in code order and the sort is stable, so equal preferences stay in that
    // order. If 'A' and 'a' share bytes, 'a' arrives later but moves ahead.
    std::stable_sort(chars.begin(), chars.end(), [](char16_t a, char16_t b) { return Preference(a) < Preference(b); });
    if (chars.size() > kMaxCandidates) chars.resize(kMaxCandidates);
}

ReadingMap BuildReadings(bool prc, const IdeographCodes& codes) {
    ReadingMap readings;
    const CharCode* const table = GeneralLegacyTable();
    for (uint32_t c = 1; c <= 0xFFFF; ++c) {
        const auto ch = static_cast<char16_t>(c);
        if (prc && IsPrcDictionaryChar(ch)) {
            if (const auto code = codes.Find(ch))
                AddReading(readings, {static_cast<uint8_t>(*code >> 8), static_cast<uint8_t>(*code)}, ch);
            // Skips the general table even when no code was found, because the encoder never uses
            // that table for these characters.
            continue;
        }
        const CharCode& code = table[ch];
        // Characters without inline bytes leave no trace in the part being split, so the walk
        // cannot propose them.
        if (code.inline_len == 0) continue;
        if (code.cls != CharClass::Simple && code.cls != CharClass::International && code.cls != CharClass::Kana) continue;
        AddReading(readings, std::vector<uint8_t>(code.inline_bytes.begin(), code.inline_bytes.begin() + code.inline_len), ch);
    }
    return readings;
}

class KeyReading {
public:
    KeyReading(std::span<const uint8_t> value, SortOrder sort, const IdeographCodes& codes, const ReadingMap& readings)
        : value_(value), sort_(sort), codes_(codes), readings_(readings) {
        inlineEnd_ = static_cast<size_t>(std::find(value.begin(), value.end(), kEndInline) - value.begin());
        // From which places a run of readings reaches the end of the
        // inline bytes: a reading that leaves the search where none does is
        // never extended (without this, bytes no character reads at the
        // end of a long key make the search try every reading before them).
        if (inlineEnd_ < value.size()) {
            reachesEnd_.assign(inlineEnd_ + 1, false);
            reachesEnd_[inlineEnd_] = true;
            for (size_t at = inlineEnd_; at-- > 0;)
                for (size_t length = 1; length <= 4 && at + length <= inlineEnd_ && !reachesEnd_[at]; ++length)
                    reachesEnd_[at] = reachesEnd_[at + length] && ReadingsAt(at, length) != readings_.end();
        }
    }

    std::optional<std::u16string> Find() {
        // No 01 means no complete inline part. The key 01 00 passes with an inline length of zero
        // and reads as the empty text.
        if (inlineEnd_ >= value_.size()) return std::nullopt;
        std::u16string text;
        if (Extend(0, text)) return text;
        return std::nullopt;
    }

private:
    bool Matches(const std::u16string& text) {
        ++tries_;
        Bytes key;
        try {
            AppendTextKeyValue(text, true, sort_, codes_, key);
        } catch (const Error&) {
            return false;
        }
        // Giving both ends compares the lengths too, so a key that is merely a prefix of the other
        // fails.
        return std::equal(key.begin(), key.end(), value_.begin(), value_.end());
    }

    ReadingMap::const_iterator ReadingsAt(size_t at, size_t length) const {
        return readings_.find(std::vector<uint8_t>(value_.begin() + static_cast<std::ptrdiff_t>(at),
                                                   value_.begin() + static_cast<std::ptrdiff_t>(at + length)));
    }

    bool Extend(size_t at, std::u16string& text) {
        if (tries_ >= kMaxTries || ++steps_ > kMaxSteps || text.size() > kMaxIndexedTextChars) return false;
        if (!reachesEnd_[at]) return false;
        if (at == inlineEnd_) return Matches(text);
        for (size_t length = 1; length <= 4 && at + length <= inlineEnd_; ++length) {
            if (!reachesEnd_[at + length]) continue;
            const auto found = ReadingsAt(at, length);
            if (found == readings_.end()) continue;
            for (char16_t ch : found->second) {
                text.push_back(ch);
                if (Extend(at + length, text)) return true;
                text.pop_back();
            }
        }
        return false;
    }

    std::span<const uint8_t> value_;
    SortOrder sort_;
    const IdeographCodes& codes_;
    const ReadingMap& readings_;
    size_t inlineEnd_ = 0;
    std::vector<bool> reachesEnd_;  // by place in the inline bytes
    size_t tries_ = 0;
    size_t steps_ = 0;
};

}  // namespace

struct TextKeyReader::Readings {
    ReadingMap map;
};

TextKeyReader::TextKeyReader(SortOrder sort, const IdeographCodes& codes)
    : sort_(sort), codes_(codes), readings_(std::make_unique<Readings>()) {
    if (sort == kGeneralLegacy || sort == kChinesePrc) readings_->map = BuildReadings(sort == kChinesePrc, codes);
}

// Defined here because unique_ptr needs the complete Readings type to delete it.
TextKeyReader::~TextKeyReader() = default;

std::optional<std::u16string> TextKeyReader::Read(std::span<const uint8_t> value) const {
    if (readings_->map.empty()) return std::nullopt;
    return KeyReading(value, sort_, codes_, readings_->map).Find();
}

}  // namespace jet::keys
