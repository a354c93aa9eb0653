#pragma once
// The one OLE DB connection string used for both ends of a compaction. It
// picks the Jet 4.0 provider, the Jet 4.x file format (Engine Type 5) and the
// Chinese (PRC) sort order (locale 0x0804), so every compacted database
// comes out in that format and order whatever the source was.
#include <string>
#include <string_view>

namespace compaction {

inline constexpr std::u16string_view kConnectionTemplate =
    u"Provider=Microsoft.Jet.OleDB.4.0;Data Source=%s;Jet OLEDB:Engine Type=5;Locale Identifier=0x0804;";

// The template with `path` as its Data Source. The path goes in as a quoted
// OLE DB value, so one holding ";" or "=" stays one value and cannot add or
// override a key; an ordinary path goes in as written.
std::u16string JetConnectionString(std::u16string_view path);

// The same with another sort order in place of 0x0804, such as
// u"0x0409" for General (mdb-compact --general-sort).
std::u16string JetConnectionString(std::u16string_view path, std::u16string_view localeIdentifier);

}  // namespace compaction
