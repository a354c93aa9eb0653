/*
 * Fills the connection template by text replacement; the locale overload edits the finished
 * string.
 */
#include "compaction/connection_template.h"

#include "platform/oledb/connection_string.h"

namespace compaction {

std::u16string JetConnectionString(std::u16string_view path) {
    std::u16string connection(kConnectionTemplate);
    connection.replace(connection.find(u"%s"), 2, platform::oledb::QuoteValue(path));
    return connection;
}


std::u16string JetConnectionString(std::u16string_view path, std::u16string_view localeIdentifier) {
    std::u16string connection = JetConnectionString(path);
    constexpr std::u16string_view kLocale = u"Locale Identifier=0x0804;";
    // Searched from the end because the path stands earlier and could contain the same text. The
    // six characters of 0x0804 are then replaced.
    const size_t at = connection.rfind(kLocale);
    connection.replace(at + kLocale.find(u'0'), 6, localeIdentifier);
    return connection;
}

}  // namespace compaction
