#include "jet/coding/text_codec.h"

#include "jet/core/utf8.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <cerrno>
#include <string>
#include <unordered_map>

#include "jet/core/error.h"

namespace jet {
namespace {

char16_t ReplacementFor(uint16_t codePage, uint8_t byte) {
    const bool undefinedIn1252 = byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
    return codePage == 1252 && undefinedIn1252 ? char16_t{byte} : char16_t{0xFFFD};
}

#ifdef _WIN32

// The system's own tables, one character at a time once the whole value
// turns out not to be valid in the code page, with the same replacements as
// the iconv path below.
std::u16string ConvertFromCodePage(std::span<const uint8_t> stored, uint16_t codePage) {
    if (!::IsValidCodePage(codePage)) {
        throw Error(ErrorKind::Unsupported, "不支持代码页 " + std::to_string(codePage) + " 的文本");
    }
    const auto convert = [codePage](const uint8_t* bytes, size_t count, std::u16string& out) {
        const auto* in = reinterpret_cast<const char*>(bytes);
        const int length = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in, static_cast<int>(count), nullptr, 0);
        if (length <= 0) return false;
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(length));
        ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in, static_cast<int>(count),
                              reinterpret_cast<wchar_t*>(out.data() + at), length);
        return true;
    };
    std::u16string result;
    if (convert(stored.data(), stored.size(), result)) return result;
    result.clear();
    for (size_t i = 0; i < stored.size();) {
        const size_t width = i + 1 < stored.size() && ::IsDBCSLeadByteEx(codePage, stored[i]) ? 2 : 1;
        if (convert(stored.data() + i, width, result)) {
            i += width;
        } else {
            result.push_back(ReplacementFor(codePage, stored[i]));
            ++i;
        }
    }
    return result;
}

#else

std::string IconvName(uint16_t codePage) {
    switch (codePage) {
        case 936: return "CP936";
        case 1252: return "WINDOWS-1252";
        case 65001: return "UTF-8";
        default: return "CP" + std::to_string(codePage);
    }
}

// One converter per code page and thread, opened on first use: a Jet 3 table
// scan decodes text in the same code page many thousands of times.
class Converters {
public:
    ~Converters() {
        for (auto& [codePage, cd] : open_) iconv_close(cd);
    }
    iconv_t For(uint16_t codePage) {
        if (auto it = open_.find(codePage); it != open_.end()) {
            iconv(it->second, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
            return it->second;
        }
        iconv_t cd = iconv_open("UTF-16LE", IconvName(codePage).c_str());
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            throw Error(ErrorKind::Unsupported, "不支持代码页 " + std::to_string(codePage) + " 的文本");
        }
        open_.emplace(codePage, cd);
        return cd;
    }

private:
    std::unordered_map<uint16_t, iconv_t> open_;
};


std::u16string ConvertFromCodePage(std::span<const uint8_t> stored, uint16_t codePage) {
    thread_local Converters converters;
    iconv_t cd = converters.For(codePage);
    std::string out(stored.size() * 4 + 8, '\0');
    auto* in = reinterpret_cast<char*>(const_cast<uint8_t*>(stored.data()));
    size_t inLeft = stored.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        if (r != static_cast<size_t>(-1)) break;
        if (errno == EILSEQ || errno == EINVAL) {
            // A byte that is not valid in the code page (or a cut double-byte
            // character) becomes U+FFFD rather than losing the rest of the value,
            // except the five bytes code page 1252 leaves undefined: Windows,
            // and so Access, reads each as the C1 control of the same number,
            // and dropping them would change the text.
            const size_t produced = out.size() - outLeft;
            if (outLeft < 2) break;
            const char16_t replacement = ReplacementFor(codePage, static_cast<uint8_t>(*in));
            out[produced] = static_cast<char>(replacement & 0xFF);
            out[produced + 1] = static_cast<char>(replacement >> 8);
            outPtr += 2;
            outLeft -= 2;
            ++in;
            --inLeft;
            continue;
        }
        break;  // E2BIG cannot happen: the buffer holds four bytes per input byte
    }
    const size_t produced = out.size() - outLeft;
    return DecodeUtf16Le(std::span(reinterpret_cast<const uint8_t*>(out.data()), produced));
}

#endif

}  // namespace

std::u16string DecodeJet4Text(std::span<const uint8_t> stored) {
    std::u16string text;
    if (stored.size() >= 2 && stored[0] == 0xFF && stored[1] == 0xFE) {
        text.reserve(stored.size());
        bool compressed = true;
        size_t i = 2;
        while (i < stored.size()) {
            if (stored[i] == 0x00) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                text.push_back(static_cast<char16_t>(stored[i]));
                ++i;
            } else {
                if (i + 1 >= stored.size()) break;  // odd trailing byte: no whole character left
                text.push_back(static_cast<char16_t>(stored[i] | (stored[i + 1] << 8)));
                i += 2;
            }
        }
        return text;
    }
    return DecodeUtf16Le(stored);
}

std::u16string DecodeUtf16Le(std::span<const uint8_t> stored) {
    std::u16string text(stored.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(stored[2 * i] | (stored[2 * i + 1] << 8));
    }
    return text;
}

std::u16string DecodeCodePageText(std::span<const uint8_t> stored, uint16_t codePage) {
    if (stored.empty()) return {};
    bool ascii = true;
    for (uint8_t b : stored) ascii = ascii && b < 0x80;
    if (ascii) return std::u16string(stored.begin(), stored.end());
    return ConvertFromCodePage(stored, codePage);
}

std::u16string DecodeText(std::span<const uint8_t> stored, const Format& format, uint16_t codePage) {
    if (!format.IsJet3()) return DecodeJet4Text(stored);
    return DecodeCodePageText(stored, codePage != 0 ? codePage : format.codePage);
}

std::string ToUtf8(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

}  // namespace jet
