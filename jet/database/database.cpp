#include "jet/database/database.h"

#include <utility>

#include "jet/core/error.h"
#include "jet/io/file_page_source.h"
#include "jet/rows/long_value_reader.h"
#include "jet/coding/text_codec.h"
#include "jet/table/tdef_reader.h"

namespace jet {
namespace {

// "/data/a.mdb" gives "a.mdb"; a path without a slash comes back whole.
std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Checks what can be checked from page 0 and the file size alone.
HeaderInfo CheckHeader(std::span<const uint8_t> prefix, uint64_t fileSize, const std::string& name) {
    HeaderInfo header = ParseHeaderPage(prefix, name);
    if (header.hasPassword) {
        throw Error(ErrorKind::Password, "数据库“" + name + "”设置了数据库密码，无法读取；请先在 Access 中撤销密码");
    }
    if (fileSize < 2 * header.pageSize) {
        throw Error::Damage(name, "文件只有 " + std::to_string(fileSize) + " 字节，不足两页（可能被截断）");
    }
    return header;
}

}  // namespace

Database::Database(std::string fileName, HeaderInfo header, std::unique_ptr<PageSource> pages)
    : fileName_(std::move(fileName)), header_(std::move(header)), pages_(std::move(pages)) {
    // Reads the member, since the parameter `header` has already been moved from.
    format_.version = header_.version;
    format_.pageSize = header_.pageSize;
    // A file that names no code page is read as 1252, the Western European default.
    format_.codePage = header_.codePage != 0 ? header_.codePage : 1252;
}

std::unique_ptr<Database> Database::Open(const std::string& path) {
    const std::string name = BaseName(path);
    // The version is not known yet, so the prefix is as long as a Jet 4 page.
    const std::vector<uint8_t> prefix = ReadFilePrefix(path, kJet4PageSize);
    HeaderInfo header = CheckHeader(prefix, FileSize(path), name);
    // Must come before `header` is moved into the database below.
    auto pages = OpenFilePages(path, header.pageSize, PageEncoding{header.databaseKey});
    std::unique_ptr<Database> db(new Database(name, std::move(header), std::move(pages)));
    db->path_ = path;
    return db;
}

// Repeats every check of Open and can throw like it; skipDamagedRows_ is not carried over. A
// database from OpenMemory has no path and gives null.
std::unique_ptr<Database> Database::OpenAgain() const {
    if (path_.empty()) return nullptr;
    return Open(path_);
}

std::unique_ptr<Database> Database::OpenMemory(std::vector<uint8_t> bytes, std::string displayName) {
    // Keeps the span inside a buffer shorter than one page.
    const size_t prefixLength = std::min(bytes.size(), kJet4PageSize);
    HeaderInfo header = CheckHeader(std::span<const uint8_t>(bytes.data(), prefixLength), bytes.size(), displayName);
    auto pages = MemoryPages(std::move(bytes), header.pageSize, PageEncoding{header.databaseKey}, displayName);
    return std::unique_ptr<Database>(new Database(std::move(displayName), std::move(header), std::move(pages)));
}

TableDef Database::ReadTableDef(PageNumber tdefPage, std::u16string name) {
    // The qualifier is needed: inside the class the member's name hides the free function.
    return jet::ReadTableDef(*pages_, format_, tdefPage, std::move(name));
}

RowCursor Database::Rows(const TableDef& table, RowCursor::Tolerance tolerance) {
    return RowCursor(*pages_, format_, table, tolerance);
}

Bytes Database::ReadLongValue(std::span<const uint8_t> field, const std::string& objectName) {
    return jet::ReadLongValue(*pages_, format_, field, objectName);
}

std::u16string Database::DecodeText(std::span<const uint8_t> stored) const { return jet::DecodeText(stored, format_); }

UsageMap Database::ReadUsageMap(RowPointer where, const std::string& objectName) {
    return jet::ReadUsageMap(*pages_, format_, where, objectName);
}

}  // namespace jet
