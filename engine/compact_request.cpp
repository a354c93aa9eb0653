#include "engine/compact_request.h"

#include <optional>

#include "engine/engine_failure.h"
#include "platform/exception.h"
#include "platform/oledb/connection_string.h"

namespace engine {
namespace {

using platform::com::E_INVALIDARG;
namespace oledb = platform::oledb;

constexpr std::u16string_view kProvider = u"Microsoft.Jet.OLEDB.4.0";

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

[[noreturn]] void Refuse(std::u16string description) {
    throw EngineFailure(E_INVALIDARG, std::move(description));
}

// Decimal, or hexadecimal with a 0x prefix, as OLE DB writes integer
// properties; nullopt for anything else or a value past 32 bits.
std::optional<uint32_t> ParseUnsigned(std::u16string_view text) {
    uint32_t base = 10;
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char16_t c : text) {
        uint32_t digit;
        if (c >= u'0' && c <= u'9') digit = uint32_t(c - u'0');
        else if (base == 16 && c >= u'a' && c <= u'f') digit = uint32_t(c - u'a' + 10);
        else if (base == 16 && c >= u'A' && c <= u'F') digit = uint32_t(c - u'A' + 10);
        else return std::nullopt;
        value = value * base + digit;
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

std::vector<oledb::Property> ParseOrRefuse(std::u16string_view connection, std::u16string_view which) {
    try {
        return oledb::Parse(connection);
    } catch (const platform::Exception& e) {
        Refuse(std::u16string(which) + u"连接字符串格式不正确：" + e.Message());
    }
}

std::u16string DataSource(const std::vector<oledb::Property>& properties, std::u16string_view which) {
    auto provider = oledb::Find(properties, u"Provider");
    if (!provider) Refuse(std::u16string(which) + u"连接字符串缺少 Provider");
    if (!EqualsIgnoringAsciiCase(*provider, kProvider))
        Refuse(std::u16string(which) + u"连接字符串的数据提供程序“" + *provider + u"”不受支持，只支持 " +
               std::u16string(kProvider));
    auto source = oledb::Find(properties, u"Data Source");
    if (!source || source->empty()) Refuse(std::u16string(which) + u"连接字符串缺少 Data Source");
    return *source;
}

SortOrder DestinationSortOrder(const std::vector<oledb::Property>& properties) {
    auto locale = oledb::Find(properties, u"Locale Identifier");
    if (!locale) return kGeneral;
    auto lcid = ParseUnsigned(*locale);
    if (lcid == kChinesePrc.lcid) return kChinesePrc;
    if (lcid == kGeneral.lcid) return kGeneral;
    Refuse(u"不支持的区域设置标识“" + *locale +
           u"”：只支持 0x0804（中文（中华人民共和国））和 0x0409（常规）");
}

void RequireJet4(const std::vector<oledb::Property>& properties) {
    auto type = oledb::Find(properties, u"Jet OLEDB:Engine Type");
    if (!type) return;
    if (ParseUnsigned(*type) != 5u)
        Refuse(u"不支持的数据库引擎类型“" + *type + u"”：只能写入 Jet 4.x 格式（Engine Type=5）");
}

}  // namespace

CompactRequest ParseCompactRequest(std::u16string_view sourceConnection,
                                   std::u16string_view destinationConnection) {
    auto source = ParseOrRefuse(sourceConnection, u"源");
    auto destination = ParseOrRefuse(destinationConnection, u"目标");
    CompactRequest request;
    request.sourcePath = DataSource(source, u"源");
    request.destinationPath = DataSource(destination, u"目标");
    RequireJet4(destination);
    request.sortOrder = DestinationSortOrder(destination);
    return request;
}

}  // namespace engine
