#include "jet/sort/entry_sorter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "jet/core/error.h"
#include "jet/io/temp_file.h"
#include "jet/keys/key_order.h"

namespace jet {
namespace {

// Read buffers while merging: small enough that many runs fit the budget,
// large enough that reading back is sequential in practice.
constexpr size_t kMinBuffer = 4096;
constexpr size_t kMaxBuffer = size_t{1} << 20;
// A record on disk: key length (LE32), page (LE32), row, flag, key bytes.
constexpr size_t kRecordHeader = 10;
// Key positions in memory are 32-bit, which bounds one in-memory batch.
constexpr size_t kMaxBatchBytes = std::numeric_limits<uint32_t>::max() & ~size_t{7};
constexpr size_t kMaxKeyBytes = kMaxBatchBytes - 64;

size_t Clamp(size_t v, size_t lo, size_t hi) { return std::min(std::max(v, lo), hi); }

// The first eight key bytes as one big-endian number, zero-padded. Prefixes
// that differ order the keys as the full comparison would (a zero pad only
// meets a real byte when the shorter key is a prefix of the longer), so most
// comparisons never touch the key bytes.
uint64_t KeyPrefix(std::span<const uint8_t> key) {
    uint64_t prefix = 0;
    for (size_t i = 0; i < 8; ++i) prefix = (prefix << 8) | (i < key.size() ? key[i] : 0);
    return prefix;
}

struct Record {
    uint64_t prefix = 0;
    std::span<const uint8_t> key;
    RowPointer row;
    bool flag = false;
};

// Key bytes, shorter first on a common prefix, row pointer, then flag; the
// flag makes records that differ at all compare unequal, so every correct
// sort and merge yields the same sequence.
int CompareRecords(const Record& a, const Record& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
    // Equal prefixes mean the first min(8, lengths) bytes are equal.
    const size_t skip = std::min<size_t>({a.key.size(), b.key.size(), 8});
    if (const int order = keys::CompareKeys(a.key.subspan(skip), b.key.subspan(skip)); order != 0) return order;
    if (a.row != b.row) return a.row < b.row ? -1 : 1;
    if (a.flag != b.flag) return a.flag ? 1 : -1;
    return 0;
}

// The records of one in-memory batch in a single allocation: fixed-size
// slots from the front, key bytes from the back, so the budget limits their
// sum however long the keys are.
class RecordBuffer {
public:
    struct Slot {
        uint64_t prefix;
        uint32_t keyFromEnd;  // the key starts this many bytes before the end
        uint32_t keyLength;
        uint32_t page;
        uint8_t row;
        uint8_t flag;
    };
    static_assert(sizeof(Slot) == 24);

    // Adds the record unless that needs more than `limit` bytes while
    // records are held (the caller then spills and retries). An empty buffer
    // always takes one record, even one larger than the limit.
    bool TryAdd(std::span<const uint8_t> key, RowPointer row, bool flag, size_t limit) {
        const size_t need = (count_ + 1) * sizeof(Slot) + keyBytes_ + key.size();
        if (need > capacity_) {
            if (count_ > 0 && need > limit) return false;
            const size_t grown = std::min(capacity_ == 0 ? size_t{64} * 1024 : capacity_ * 2, limit);
            Reallocate(std::max(need, grown));
        }
        keyBytes_ += key.size();
        if (!key.empty()) std::memcpy(data_.get() + capacity_ - keyBytes_, key.data(), key.size());
        const Slot slot{KeyPrefix(key), static_cast<uint32_t>(keyBytes_), static_cast<uint32_t>(key.size()), row.page,
                        row.row, static_cast<uint8_t>(flag ? 1 : 0)};
        if (count_ > 0 && inOrder_ && CompareRecords(RecordAt(count_ - 1), RecordOf(slot)) > 0) inOrder_ = false;
        new (data_.get() + count_ * sizeof(Slot)) Slot(slot);
        ++count_;
        return true;
    }

    // Rows mostly arrive in key order, so an ordered batch skips the sort.
    void Sort() {
        if (inOrder_) return;
        SortByPrefix(Slots(), Slots() + count_, 0);
        inOrder_ = true;
    }

    size_t Count() const noexcept { return count_; }
    size_t UsedBytes() const noexcept { return count_ * sizeof(Slot) + keyBytes_; }
    size_t Capacity() const noexcept { return capacity_; }
    Record RecordAt(size_t i) const { return RecordOf(Slots()[i]); }

    // Forgets the records, keeping the allocation for the next batch.
    void Clear() noexcept {
        count_ = 0;
        keyBytes_ = 0;
        inOrder_ = true;
    }
    void Release() noexcept {
        Clear();
        data_.reset();
        capacity_ = 0;
    }
    // Gives back the unused middle, for a batch kept through the merge.
    void ShrinkToFit() { Reallocate(UsedBytes()); }

private:
    // Slots ordered by their prefix bytes, most significant first, moved in
    // place bucket by bucket (no second array, so the budget holds), then by
    // the whole record where prefixes tie or a bucket is small. Secondary
    // index keys arrive in no order; this beats comparing them pairwise.
    void SortByPrefix(Slot* first, Slot* last, int byte) const {
        const auto less = [this](const Slot& a, const Slot& b) {
            if (a.prefix != b.prefix) return a.prefix < b.prefix;
            return CompareRecords(RecordOf(a), RecordOf(b)) < 0;
        };
        constexpr std::ptrdiff_t kSmall = 64;
        while (true) {
            if (last - first <= kSmall || byte == 8) {
                std::sort(first, last, less);
                return;
            }
            const int shift = 56 - 8 * byte;
            const auto digit = [shift](const Slot& slot) { return static_cast<size_t>(slot.prefix >> shift) & 0xFF; };
            size_t counts[256] = {};
            for (const Slot* p = first; p != last; ++p) ++counts[digit(*p)];
            // All in one bucket (keys sharing a byte): go on with the next byte.
            if (counts[digit(*first)] == static_cast<size_t>(last - first)) {
                ++byte;
                continue;
            }
            size_t begin[256], next[256];
            size_t at = 0;
            for (size_t d = 0; d < 256; ++d) {
                begin[d] = next[d] = at;
                at += counts[d];
            }
            for (size_t d = 0; d < 256; ++d) {
                const size_t end = begin[d] + counts[d];
                while (next[d] < end) {
                    Slot& slot = first[next[d]];
                    const size_t home = digit(slot);
                    if (home == d) {
                        ++next[d];
                    } else {
                        std::swap(slot, first[next[home]++]);
                    }
                }
            }
            for (size_t d = 0; d < 256; ++d)
                if (counts[d] > 1)
                    SortByPrefix(first + static_cast<std::ptrdiff_t>(begin[d]),
                                 first + static_cast<std::ptrdiff_t>(begin[d] + counts[d]), byte + 1);
            return;
        }
    }

    struct Free {
        void operator()(std::byte* p) const noexcept { ::operator delete(p); }
    };

    Slot* Slots() noexcept { return std::launder(reinterpret_cast<Slot*>(data_.get())); }
    const Slot* Slots() const noexcept { return std::launder(reinterpret_cast<const Slot*>(data_.get())); }

    Record RecordOf(const Slot& s) const {
        return Record{s.prefix, std::span<const uint8_t>(Bytes() + capacity_ - s.keyFromEnd, s.keyLength),
                      RowPointer{s.page, s.row}, s.flag != 0};
    }
    const uint8_t* Bytes() const noexcept { return reinterpret_cast<const uint8_t*>(data_.get()); }

    void Reallocate(size_t bytes) {
        bytes = (bytes + 7) & ~size_t{7};  // slots stay aligned; key offsets stay 32-bit
        std::unique_ptr<std::byte, Free> fresh(static_cast<std::byte*>(::operator new(std::max<size_t>(bytes, 8))));
        if (count_ > 0) std::memcpy(fresh.get(), data_.get(), count_ * sizeof(Slot));
        if (keyBytes_ > 0) std::memcpy(fresh.get() + bytes - keyBytes_, data_.get() + capacity_ - keyBytes_, keyBytes_);
        data_ = std::move(fresh);
        capacity_ = bytes;
    }

    std::unique_ptr<std::byte, Free> data_;
    size_t capacity_ = 0;
    size_t count_ = 0;
    size_t keyBytes_ = 0;
    bool inOrder_ = true;
};

// A sorted run's place in the scratch file.
struct Run {
    uint64_t offset = 0;
    uint64_t bytes = 0;
};

class RunWriter {
public:
    RunWriter(TempFile& file, size_t bufferBytes) : file_(file), start_(file.Size()) { buffer_.reserve(bufferBytes); }

    void Put(const Record& r) {
        uint8_t header[kRecordHeader];
        PutLe32(header, 0, static_cast<uint32_t>(r.key.size()));
        PutLe32(header, 4, r.row.page);
        header[8] = r.row.row;
        header[9] = r.flag ? 1 : 0;
        Write(header);
        Write(r.key);
    }

    Run Finish() {
        Flush();
        return Run{start_, file_.Size() - start_};
    }

private:
    void Write(std::span<const uint8_t> bytes) {
        if (buffer_.size() + bytes.size() > buffer_.capacity()) Flush();
        if (bytes.size() >= buffer_.capacity()) {
            file_.Append(bytes);  // a key longer than the buffer goes straight out
            return;
        }
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    }
    void Flush() {
        if (!buffer_.empty()) file_.Append(buffer_);
        buffer_.clear();
    }

    TempFile& file_;
    uint64_t start_;
    std::vector<uint8_t> buffer_;
};

// A source of records in order, for the merge.
class Cursor {
public:
    virtual ~Cursor() = default;
    // Moves to the next record; false at the end. Invalidates the previous
    // record's key.
    virtual bool Advance() = 0;
    const Record& Current() const noexcept { return current_; }

protected:
    Record current_;
};

class MemoryCursor final : public Cursor {
public:
    explicit MemoryCursor(const RecordBuffer& buffer) : buffer_(buffer) {}
    bool Advance() override {
        if (next_ == buffer_.Count()) return false;
        current_ = buffer_.RecordAt(next_++);
        return true;
    }

private:
    const RecordBuffer& buffer_;
    size_t next_ = 0;
};

class RunReader final : public Cursor {
public:
    RunReader(const TempFile& file, Run run, size_t bufferBytes)
        : file_(file), next_(run.offset), end_(run.offset + run.bytes), buffer_(bufferBytes) {}

    bool Advance() override {
        if (at_ == have_ && next_ == end_) return false;
        Ensure(kRecordHeader);
        const std::span<const uint8_t> header(buffer_.data() + at_, kRecordHeader);
        const size_t length = Le32(header, 0);
        current_.row = RowPointer{Le32(header, 4), header[8]};
        current_.flag = header[9] != 0;
        Ensure(kRecordHeader + length);
        current_.key = std::span<const uint8_t>(buffer_.data() + at_ + kRecordHeader, length);
        current_.prefix = KeyPrefix(current_.key);
        at_ += kRecordHeader + length;
        return true;
    }

private:
    // Makes `n` bytes from at_ available, reading on from the file.
    void Ensure(size_t n) {
        if (have_ - at_ >= n) return;
        std::memmove(buffer_.data(), buffer_.data() + at_, have_ - at_);
        have_ -= at_;
        at_ = 0;
        if (n > buffer_.size()) buffer_.resize(n);  // a record longer than the buffer
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer_.size() - have_, end_ - next_));
        if (have_ + want < n) throw Error(ErrorKind::Io, "临时文件中的排序数据不完整");
        file_.ReadAt(next_, std::span<uint8_t>(buffer_.data() + have_, want));
        next_ += want;
        have_ += want;
    }

    const TempFile& file_;
    uint64_t next_;  // next file offset to read
    uint64_t end_;
    std::vector<uint8_t> buffer_;
    size_t at_ = 0;    // start of the unconsumed bytes
    size_t have_ = 0;  // end of the bytes read
};

// Merges sorted cursors with a heap keyed by each one's current record.
// A cursor moves on only at the following Next, so the record handed back
// stays valid until then.
class Merger {
public:
    explicit Merger(std::vector<std::unique_ptr<Cursor>> cursors) : cursors_(std::move(cursors)) {
        for (size_t i = 0; i < cursors_.size(); ++i)
            if (cursors_[i]->Advance()) heap_.push_back(i);
        std::make_heap(heap_.begin(), heap_.end(), Later{cursors_});
    }

    const Record* Next() {
        if (pending_ < cursors_.size()) {
            if (cursors_[pending_]->Advance()) {
                heap_.push_back(pending_);
                std::push_heap(heap_.begin(), heap_.end(), Later{cursors_});
            }
            pending_ = kNone;
        }
        if (heap_.empty()) return nullptr;
        std::pop_heap(heap_.begin(), heap_.end(), Later{cursors_});
        pending_ = heap_.back();
        heap_.pop_back();
        return &cursors_[pending_]->Current();
    }

private:
    static constexpr size_t kNone = std::numeric_limits<size_t>::max();

    // The heap's order: true when cursor a's record comes after b's; equal
    // records are taken from the earlier cursor first.
    struct Later {
        const std::vector<std::unique_ptr<Cursor>>& cursors;
        bool operator()(size_t a, size_t b) const {
            const int order = CompareRecords(cursors[a]->Current(), cursors[b]->Current());
            return order != 0 ? order > 0 : a > b;
        }
    };

    std::vector<std::unique_ptr<Cursor>> cursors_;
    std::vector<size_t> heap_;
    size_t pending_ = kNone;
};

}  // namespace

struct IndexEntrySorter::State {
    size_t budget;
    std::string folder;
    RecordBuffer buffer;
    std::optional<TempFile> file;
    std::vector<Run> runs;
    uint64_t count = 0;
    size_t spilled = 0;
    bool finished = false;
    std::unique_ptr<Merger> merger;  // last: it reads from buffer and file

    size_t BatchLimit() const { return std::min(budget, kMaxBatchBytes); }

    void WriteBatch() {
        buffer.Sort();
        if (!file) file = TempFile::Create(folder);
        RunWriter writer(*file, Clamp(budget / 16, kMinBuffer, kMaxBuffer));
        for (size_t i = 0; i < buffer.Count(); ++i) writer.Put(buffer.RecordAt(i));
        runs.push_back(writer.Finish());
        ++spilled;
        buffer.Clear();
        // One record larger than the budget leaves an oversized allocation.
        if (buffer.Capacity() > BatchLimit()) buffer.Release();
    }

    std::vector<std::unique_ptr<Cursor>> Readers(std::span<const Run> group, size_t bufferBytes) const {
        std::vector<std::unique_ptr<Cursor>> readers;
        for (const Run& run : group) readers.push_back(std::make_unique<RunReader>(*file, run, bufferBytes));
        return readers;
    }

    // Merges runs in passes until one read buffer each fits `available`
    // (rare: it takes more runs than the budget has minimal buffers).
    // Merged runs are appended to the same file.
    void ReduceRuns(size_t available) {
        const size_t buffers = available / kMinBuffer;
        const size_t finalFanIn = std::max<size_t>(2, buffers);
        const size_t passFanIn = std::max<size_t>(2, buffers > 0 ? buffers - 1 : 0);  // one buffer writes
        while (runs.size() > finalFanIn) {
            std::vector<Run> merged;
            for (size_t first = 0; first < runs.size(); first += passFanIn) {
                const size_t n = std::min(passFanIn, runs.size() - first);
                if (n == 1) {
                    merged.push_back(runs[first]);
                    continue;
                }
                const size_t bufferBytes = Clamp(available / (n + 1), kMinBuffer, kMaxBuffer);
                Merger pass(Readers(std::span(runs).subspan(first, n), bufferBytes));
                RunWriter writer(*file, bufferBytes);
                while (const Record* r = pass.Next()) writer.Put(*r);
                merged.push_back(writer.Finish());
            }
            runs = std::move(merged);
        }
    }

    void Prepare() {
        buffer.Sort();
        std::vector<std::unique_ptr<Cursor>> cursors;
        if (!runs.empty()) {
            // The last batch stays in memory unless it would crowd out the
            // read buffers; then it becomes a run like the others.
            if (buffer.UsedBytes() > budget / 2) WriteBatch();
            if (buffer.Count() == 0)
                buffer.Release();
            else
                buffer.ShrinkToFit();
            const size_t available = budget > buffer.Capacity() ? budget - buffer.Capacity() : 0;
            ReduceRuns(available);
            cursors = Readers(runs, Clamp(available / runs.size(), kMinBuffer, kMaxBuffer));
        }
        cursors.push_back(std::make_unique<MemoryCursor>(buffer));
        merger = std::make_unique<Merger>(std::move(cursors));
    }
};

IndexEntrySorter::IndexEntrySorter(size_t memoryBudget, std::string spillFolder)
    : state_(std::make_unique<State>(State{memoryBudget, std::move(spillFolder), {}, {}, {}, 0, 0, false, {}})) {}

IndexEntrySorter::~IndexEntrySorter() = default;
IndexEntrySorter::IndexEntrySorter(IndexEntrySorter&&) noexcept = default;
IndexEntrySorter& IndexEntrySorter::operator=(IndexEntrySorter&&) noexcept = default;

void IndexEntrySorter::Add(std::span<const uint8_t> key, RowPointer row, bool flag) {
    State& s = *state_;
    if (s.finished) throw Error(ErrorKind::InvalidArgument, "索引项排序已结束，不能再添加索引项");
    if (key.size() > kMaxKeyBytes) throw Error(ErrorKind::InvalidArgument, "索引键过长，无法排序");
    if (!s.buffer.TryAdd(key, row, flag, s.BatchLimit())) {
        s.WriteBatch();
        s.buffer.TryAdd(key, row, flag, s.BatchLimit());  // an empty buffer always takes it
    }
    ++s.count;
}

void IndexEntrySorter::Finish() {
    State& s = *state_;
    if (s.finished) throw Error(ErrorKind::InvalidArgument, "索引项排序已经结束");
    s.finished = true;
    s.Prepare();
}

bool IndexEntrySorter::Next(SortedEntry& out) {
    State& s = *state_;
    if (!s.merger) throw Error(ErrorKind::InvalidArgument, "索引项排序未完成，不能读取结果");
    const Record* r = s.merger->Next();
    if (r == nullptr) return false;
    out = SortedEntry{r->key, r->row, r->flag};
    return true;
}

uint64_t IndexEntrySorter::Count() const noexcept { return state_->count; }
size_t IndexEntrySorter::Runs() const noexcept { return state_->spilled; }

}  // namespace jet
