#include "compaction/connection_template.h"

#include "platform/oledb/connection_string.h"

namespace compaction {

std::u16string JetConnectionString(std::u16string_view path) {
    std::u16string connection(kConnectionTemplate);
    connection.replace(connection.find(u"%s"), 2, platform::oledb::QuoteValue(path));
    return connection;
}

}  // namespace compaction
