#include "jet/database/header_info.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "jet/core/error.h"
#include "jet/database/header_mask.h"
#include "jet/format/byte_order.h"
#include "jet/format/header_page.h"

namespace jet {
namespace {

namespace hp = header_page;

constexpr char kJetEngineName[] = "Standard Jet DB";
constexpr char kAceEngineName[] = "Standard ACE DB";

// Compares without the terminating NUL, so longer text with this beginning also matches; a page
// too short for the name gives false before memcmp reads it.
bool HasName(std::span<const uint8_t> page, const char* name) {
    const size_t n = std::strlen(name);
    return page.size() >= hp::kEngineName + n && std::memcmp(page.data() + hp::kEngineName, name, n) == 0;
}

// An empty password is stored as the mask itself, so a single byte that does not XOR to zero means
// one is set. The page must already be unmasked.
bool PasswordSet(const HeaderInfo& h) {
    const size_t length = h.version == JetVersion::Jet3 ? hp::kPasswordLengthJet3 : hp::kPasswordLengthJet4;
    const std::array<uint8_t, 4> mask = PasswordMask(h.version, h.creationDate);
    for (size_t i = 0; i < length; ++i) {
        if ((h.page0[hp::kPassword + i] ^ mask[i % 4]) != 0) return true;
    }
    return false;
}

}  // namespace

bool HasAccessHeader(std::span<const uint8_t> firstBytes) {
    return firstBytes.size() > hp::kVersion && firstBytes[0] == 0x00 &&
           (HasName(firstBytes, kJetEngineName) || HasName(firstBytes, kAceEngineName));
}

HeaderInfo ParseHeaderPage(std::span<const uint8_t> page0, const std::string& fileName) {
    const std::string quoted = "“" + fileName + "”";
    const bool jetName = HasName(page0, kJetEngineName);
    const bool aceName = HasName(page0, kAceEngineName);
    if (page0.size() <= hp::kVersion || page0[0] != 0x00 || (!jetName && !aceName)) {
        throw Error(ErrorKind::NotJet, quoted + "不是 Access（Jet）数据库");
    }
    const uint8_t versionByte = page0[hp::kVersion];
    // ACE files name their own engine; a Jet header with a version byte of
    // neither Jet 3 nor Jet 4 is one whose header was damaged (or a version
    // nobody has seen), not an ACE file.
    if (aceName) {
        throw Error(ErrorKind::AceFormat, quoted + "是 Access 2007 或更高版本（ACE）格式的数据库，只支持 Access 97–2003 格式");
    }
    if (versionByte >= 2) {
        throw Error(ErrorKind::Damaged, "数据库" + quoted + "已损坏：文件头无法识别（版本字节为 " +
                                            std::to_string(versionByte) +
                                            "，不是 Jet 3 或 Jet 4 的值），文件头已损坏或版本未知");
    }
    HeaderInfo h;
    h.versionByte = versionByte;
    h.version = versionByte == 0 ? JetVersion::Jet3 : JetVersion::Jet4;
    h.pageSize = PageSizeOf(h.version);
    const size_t maskLength = h.version == JetVersion::Jet3 ? hp::kMaskLengthJet3 : hp::kMaskLengthJet4;
    // Everything parsed below lies within the first 0xA0 bytes.
    if (page0.size() < std::max<size_t>(hp::kMaskStart + maskLength, hp::kJet4VersionText + 4)) {
        throw Error::Damage(fileName, "文件头不完整");
    }
    h.page0.assign(page0.begin(), page0.begin() + static_cast<std::ptrdiff_t>(std::min(page0.size(), h.pageSize)));
    ToggleHeaderMask(h.page0, h.version);

    const std::span<const uint8_t> p(h.page0);
    for (size_t i = 0; i < 4; ++i) h.systemTablePages[i] = Le32(p, hp::kSystemTablePages + 4 * i);
    h.codePage = Le16(p, hp::kCodePage);
    h.databaseKey = Le32(p, hp::kDatabaseKey);
    if (h.version == JetVersion::Jet3) {
        h.sortLangId = Le16(p, hp::kJet3SortOrder);
    } else {
        h.sortLangId = Le16(p, hp::kJet4SortOrder);
        h.sortId = p[hp::kJet4SortOrder + 2];
        h.sortVersion = p[hp::kJet4SortOrder + 3];
        h.engineBuild = Le32(p, hp::kEngineBuild);
        std::copy_n(p.begin() + hp::kCreationDate, 8, h.creationDateBytes.begin());
        std::memcpy(&h.creationDate, h.creationDateBytes.data(), 8);
    }
    h.hasPassword = PasswordSet(h);
    return h;
}

}  // namespace jet
