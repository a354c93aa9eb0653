/*
 * Translates property blobs into a PropertyMap and back. Decoder checks the magic, reads the name
 * pool, then resolves the pool index of each record in the group blocks; Jet 3 names and text
 * become UTF-16 on the way in, so later code handles a single form. EncodePropertyMap builds the
 * groups first, extends its own copy of the pool as it meets new names, and writes the Jet 4 form
 * whatever the source was. Property::Decoded and Property::Make convert between stored bytes and a
 * Value. The lookup methods return pointers into the map's vectors, which are valid only while
 * those stay unchanged.
 */
#include "jet/catalog/property_map.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "jet/core/error.h"
#include "jet/format/byte_order.h"
#include "jet/coding/scalar_codec.h"
#include "jet/coding/text_codec.h"
#include "jet/coding/text_writer.h"

namespace jet {

namespace {

constexpr uint8_t kJet3Magic[4] = {'K', 'K', 'D', 0};
constexpr uint8_t kJet4Magic[4] = {'M', 'R', '2', 0};
constexpr size_t kMagicSize = 4;
constexpr size_t kBlockHeader = 6;      // length u32 + kind u16
constexpr size_t kGroupNameHeader = 6;  // length u32 + name length u16
constexpr size_t kRecordHeader = 8;     // length, flags, type, pool index, data length

// Never returns, so code after a failed check can rely on the condition. An empty object name is
// replaced by a general word in the message.
[[noreturn]] void Damaged(const std::string& objectName, size_t offset, const std::string& detail) {
    throw Error(ErrorKind::Damaged, (objectName.empty() ? std::string("对象") : objectName) +
                                        "的属性数据已损坏（偏移 " + std::to_string(offset) + "）：" + detail);
}

bool IsTextType(uint8_t type) {
    return type == static_cast<uint8_t>(ColumnType::Text) || type == static_cast<uint8_t>(ColumnType::Memo);
}

// Reads blob fields with every access checked against the blob's end.
class BlobReader {
public:
    BlobReader(std::span<const uint8_t> blob, const std::string& objectName) : blob_(blob), objectName_(objectName) {}

    // Compares count with the bytes that remain instead of adding it to at, because the sum could
    // overflow. The test on at must come first or the subtraction would wrap. In a 10-byte blob, 4
    // bytes at offset 8 fail since 2 remain, while 0 bytes at offset 10 pass.
    void Need(size_t at, size_t count, const char* what) const {
        if (at > blob_.size() || count > blob_.size() - at)
            Damaged(objectName_, at,
                    std::string(what) + "需要 " + std::to_string(count) + " 字节，只剩 " +
                        std::to_string(at > blob_.size() ? 0 : blob_.size() - at) + " 字节");
    }
    uint16_t U16(size_t at, const char* what) const {
        Need(at, 2, what);
        return Le16(blob_, at);
    }
    uint32_t U32(size_t at, const char* what) const {
        Need(at, 4, what);
        return Le32(blob_, at);
    }
    std::span<const uint8_t> Slice(size_t at, size_t count, const char* what) const {
        Need(at, count, what);
        return blob_.subspan(at, count);
    }
    [[noreturn]] void Fail(size_t at, const std::string& detail) const { Damaged(objectName_, at, detail); }

private:
    std::span<const uint8_t> blob_;
    // Held by reference, so the string must outlive the reader.
    const std::string& objectName_;
};

class Decoder {
public:
    Decoder(std::span<const uint8_t> blob, const Format& format, const std::string& objectName)
        : in_(blob, objectName), blob_(blob), format_(format) {}

    PropertyMap Run() {
        PropertyMap map;
        // The comparisons below read four bytes without a check of their own.
        in_.Need(0, kMagicSize, "文件头");
        if (std::memcmp(blob_.data(), kJet4Magic, kMagicSize) == 0) {
            map.sourceForm = JetVersion::Jet4;
        } else if (std::memcmp(blob_.data(), kJet3Magic, kMagicSize) == 0) {
            map.sourceForm = JetVersion::Jet3;
        } else {
            in_.Fail(0, "不是属性数据（开头不是 MR2 或 KKD）");
        }
        // Must be set before any name is read, since Name and ReadGroup choose the text encoding
        // by it.
        jet3_ = map.sourceForm == JetVersion::Jet3;
        // Groups refer to the pool by index, so the pool is read first
        // wherever it lies.
        std::vector<std::pair<size_t, size_t>> groupBlocks;
        // A blob without a pool is accepted, but then any property record fails because its index
        // lies outside the empty name list.
        bool havePool = false;
        for (size_t at = kMagicSize; at < blob_.size();) {
            const uint32_t length = in_.U32(at, "块长度");
            const uint16_t kind = in_.U16(at + 4, "块类型");
            // The stored length includes the six header bytes. A length of 0 would also leave the
            // loop standing at the same block.
            if (length < kBlockHeader) in_.Fail(at, "块长度 " + std::to_string(length) + " 小于块头");
            in_.Need(at, length, "块");
            if (kind == kPropertyNamePool) {
                // Records carry a bare index, which has a clear meaning with one pool only.
                if (havePool) in_.Fail(at, "名称表出现了两次");
                havePool = true;
                ReadPool(at + kBlockHeader, at + length, map.names);
            } else {
                // Every kind other than the pool is kept, known or not, and so must have the group
                // layout.
                groupBlocks.emplace_back(at, at + length);
            }
            at += length;
        }
        // Groups keep their stored order, which encoding writes out again.
        for (const auto& [start, end] : groupBlocks) map.groups.push_back(ReadGroup(start, end, map.names));
        return map;
    }

private:
    std::u16string Name(std::span<const uint8_t> stored) const {
        return jet3_ ? DecodeCodePageText(stored, format_.codePage) : DecodeUtf16Le(stored);
    }

    void ReadPool(size_t at, size_t end, std::vector<std::u16string>& names) {
        while (at < end) {
            const uint16_t length = in_.U16(at, "名称长度");
            // This tests against the pool's end, not just the blob's, so a name cannot run into
            // the next block. A single leftover byte fails too, as at + 2 already lies past the
            // end.
            if (at + 2 + length > end) in_.Fail(at, "名称超出名称表");
            names.push_back(Name(in_.Slice(at + 2, length, "名称")));
            at += 2 + size_t{length};
        }
    }

    PropertyGroup ReadGroup(size_t blockStart, size_t end, const std::vector<std::u16string>& names) {
        PropertyGroup group;
        group.kind = in_.U16(blockStart + 4, "块类型");
        const size_t at = blockStart + kBlockHeader;
        const uint32_t headerLength = in_.U32(at, "组头长度");
        const uint16_t nameLength = in_.U16(at + 4, "组名长度");
        // The two lengths must agree: a 4-byte name needs a header length of 10, and records then
        // start 16 bytes into the block. Testing equality first also bounds headerLength, so the
        // sum after it stays small.
        if (headerLength != kGroupNameHeader + size_t{nameLength} || at + headerLength > end)
            in_.Fail(at, "组头长度 " + std::to_string(headerLength) + " 与组名长度 " + std::to_string(nameLength) +
                             " 不符");
        group.name = Name(in_.Slice(at + kGroupNameHeader, nameLength, "组名"));
        for (size_t rec = at + headerLength; rec < end;) {
            const uint16_t recordLength = in_.U16(rec, "属性长度");
            // Covers all eight header bytes, which is why the fields below are read from blob_
            // directly.
            in_.Need(rec, kRecordHeader, "属性头");
            const uint16_t dataLength = Le16(blob_, rec + 6);
            // Equality keeps recordLength at 8 or more, so the loop moves forward. A 4-byte value
            // has a record length of 12.
            if (recordLength != kRecordHeader + size_t{dataLength} || rec + recordLength > end)
                in_.Fail(rec, "属性长度 " + std::to_string(recordLength) + " 与数据长度 " +
                                  std::to_string(dataLength) + " 不符");
            Property p;
            p.flags = blob_[rec + 2];
            p.type = blob_[rec + 3];
            const uint16_t nameIndex = Le16(blob_, rec + 4);
            if (nameIndex >= names.size())
                in_.Fail(rec, "属性名序号 " + std::to_string(nameIndex) + " 超出名称表（" +
                                  std::to_string(names.size()) + " 个）");
            p.name = names[nameIndex];
            std::span<const uint8_t> data = in_.Slice(rec + kRecordHeader, dataLength, "属性值");
            // Text grows here, since one code page byte may become two, so data can be longer than
            // the stored length. Other types are copied unchanged.
            if (jet3_ && IsTextType(p.type))
                p.data = EncodeUtf16Le(DecodeCodePageText(data, format_.codePage));
            else
                p.data.assign(data.begin(), data.end());
            group.properties.push_back(std::move(p));
            rec += recordLength;
        }
        return group;
    }

    BlobReader in_;
    std::span<const uint8_t> blob_;
    const Format& format_;
    bool jet3_ = false;
};

// Appends a 16-bit field after a range check; a bare cast would silently cut the value and make
// the blob's lengths disagree.
void PutU16(Bytes& out, size_t v, const char* what) {
    if (v > std::numeric_limits<uint16_t>::max())
        throw Error(ErrorKind::InvalidArgument, std::string("属性数据中的") + what + "过长（" + std::to_string(v) + "）");
    AppendLe16(out, static_cast<uint16_t>(v));
}

// Overwrites four bytes that the caller has already reserved, for lengths known only once the
// content is written.
void PutU32At(Bytes& out, size_t at, size_t v) {
    if (v > std::numeric_limits<uint32_t>::max())
        throw Error(ErrorKind::InvalidArgument, "属性数据过长（" + std::to_string(v) + " 字节）");
    PutLe32(out, at, static_cast<uint32_t>(v));
}

}  // namespace

// Reads the value by type and width together. A width that does not fit the type falls out of the
// switch and yields the raw bytes, so callers must be ready for Bytes under any numeric type.
Value Property::Decoded() const {
    const size_t n = data.size();
    switch (static_cast<ColumnType>(type)) {
        case ColumnType::Boolean:
            // Any nonzero byte at any width counts as true; empty data is false.
            return std::any_of(data.begin(), data.end(), [](uint8_t b) { return b != 0; });
        case ColumnType::Integer:
            // Access also stores some Integer properties in four bytes.
            if (n == 2) return DecodeScalar(ColumnType::Integer, data);
            // The result is an int32_t here, although the property's type says Integer.
            if (n == 4) return DecodeScalar(ColumnType::Long, data);
            break;
        case ColumnType::Byte:
        case ColumnType::Long:
        case ColumnType::Currency:
        case ColumnType::Single:
        case ColumnType::Double:
        case ColumnType::DateTime:
        case ColumnType::Guid:
            if (n == FixedValueSize(static_cast<ColumnType>(type))) return DecodeScalar(static_cast<ColumnType>(type), data);
            break;
        case ColumnType::Text:
        case ColumnType::Memo:
            return DecodeJet4Text(data);
        default:
            break;
    }
    return data;
}

// The type is only recorded, while the bytes follow the alternative held in value, so the caller
// must match the two. An int16_t made as Long takes two bytes, and Decoded then returns them as
// Bytes.
Property Property::Make(std::u16string name, ColumnType type, const Value& value, uint8_t flags) {
    Property p;
    p.name = std::move(name);
    p.type = static_cast<uint8_t>(type);
    p.flags = flags;
    std::visit(
        [&p](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // Null leaves data empty, and Decoded does not turn that back into Null: a Boolean
            // reads as false, a Long as empty Bytes.
            if constexpr (std::is_same_v<T, Null>) {
            } else if constexpr (std::is_same_v<T, bool>) {
                p.data.push_back(v ? 0x01 : 0x00);  // what Access stores for Yes/No properties
            } else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t> ||
                                 std::is_same_v<T, Currency> || std::is_same_v<T, float> || std::is_same_v<T, double> ||
                                 std::is_same_v<T, DateTime> || std::is_same_v<T, Guid>) {
                // A number, date or id is stored by its own kind, whatever the property's type says.
                AppendScalar(p.data, *ScalarTypeOf(v), v);
            } else if constexpr (std::is_same_v<T, std::u16string>) {
                p.data = EncodeUtf16Le(v);
            } else if constexpr (std::is_same_v<T, Bytes>) {
                p.data = v;
            } else {
                throw Error(ErrorKind::InvalidArgument, "属性值的类型无法写入属性数据");
            }
        },
        value);
    return p;
}

// Matches the exact name, case included, and returns the first hit.
const Property* PropertyGroup::Find(const std::u16string& propertyName) const {
    for (const Property& p : properties)
        if (p.name == propertyName) return &p;
    return nullptr;
}

const PropertyGroup* PropertyMap::ObjectGroup() const {
    for (const PropertyGroup& g : groups)
        if (g.kind == kPropertyGroupObject) return &g;
    return nullptr;
}

const PropertyGroup* PropertyMap::Column(const std::u16string& columnName) const {
    for (const PropertyGroup& g : groups)
        if (g.kind == kPropertyGroupColumn && g.name == columnName) return &g;
    return nullptr;
}

// Searches the object's own group only; a column's properties are reached through Column.
const Property* PropertyMap::Find(const std::u16string& propertyName) const {
    const PropertyGroup* object = ObjectGroup();
    return object == nullptr ? nullptr : object->Find(propertyName);
}

// The size test comes first so that a short or empty blob gives false without being read.
bool IsPropertyBlob(std::span<const uint8_t> blob) {
    return blob.size() >= kMagicSize && (std::memcmp(blob.data(), kJet4Magic, kMagicSize) == 0 ||
                                         std::memcmp(blob.data(), kJet3Magic, kMagicSize) == 0);
}

PropertyMap DecodePropertyMap(std::span<const uint8_t> blob, const Format& format, const std::string& objectName) {
    return Decoder(blob, format, objectName).Run();
}

// Length fields are reserved as zeros and filled in once their content is complete, in the layout
// that Decoder reads.
Bytes EncodePropertyMap(const PropertyMap& map) {
    // A copy, so the caller's map is not changed; stored names keep their indexes because new ones
    // go to the end.
    std::vector<std::u16string> pool = map.names;
    // Returns the index of a name, adding it if absent. With three names in the pool a new one
    // gets 3, and later uses find it there.
    auto poolIndex = [&pool](const std::u16string& name) {
        auto it = std::find(pool.begin(), pool.end(), name);
        if (it != pool.end()) return static_cast<size_t>(it - pool.begin());
        pool.push_back(name);
        return pool.size() - 1;
    };
    // Group blocks first, so that names missing from the pool are known
    // before the pool is written.
    std::vector<Bytes> groupBlocks;
    for (const PropertyGroup& g : map.groups) {
        Bytes block(kBlockHeader, 0);
        PutLe16(block, 4, g.kind);
        const Bytes name = EncodeUtf16Le(g.name);
        const size_t headerStart = block.size();
        block.resize(block.size() + 4);
        PutU32At(block, headerStart, kGroupNameHeader + name.size());
        PutU16(block, name.size(), "组名");
        block.insert(block.end(), name.begin(), name.end());
        for (const Property& p : g.properties) {
            // The record length includes the 8-byte header, which limits a value to 65527 bytes; a
            // longer one throws here, before the data length is written.
            PutU16(block, kRecordHeader + p.data.size(), "属性值");
            block.push_back(p.flags);
            block.push_back(p.type);
            PutU16(block, poolIndex(p.name), "名称表");
            PutU16(block, p.data.size(), "属性值");
            block.insert(block.end(), p.data.begin(), p.data.end());
        }
        // The size counts the block header as well, because decoding steps from block to block by
        // this length.
        PutU32At(block, 0, block.size());
        groupBlocks.push_back(std::move(block));
    }
    Bytes out(std::begin(kJet4Magic), std::end(kJet4Magic));
    const size_t poolStart = out.size();
    out.resize(out.size() + kBlockHeader);
    PutLe16(out, poolStart + 4, kPropertyNamePool);
    for (const std::u16string& name : pool) {
        const Bytes stored = EncodeUtf16Le(name);
        PutU16(out, stored.size(), "属性名");
        out.insert(out.end(), stored.begin(), stored.end());
    }
    // Counted from the pool block's start, leaving out the magic. A pool with one 4-byte name has
    // length 6 + 2 + 4 = 12. An empty pool is still written, with length 6.
    PutU32At(out, poolStart, out.size() - poolStart);
    for (const Bytes& block : groupBlocks) out.insert(out.end(), block.begin(), block.end());
    return out;
}

}  // namespace jet
