#include "jet/rebuild/row_prefetch.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace jet {
namespace {

// Rows travel in batches so that the threads meet once per batch, not per
// row; a batch ends at a row count or, for rows with large long values, at
// a size, which with the queue's depth bounds the memory in flight.
constexpr size_t kRowsPerBatch = 256;
constexpr size_t kBytesPerBatch = size_t{1} << 20;
constexpr size_t kQueuedBatches = 4;

size_t ApproximateSize(const Row& row) {
    size_t bytes = sizeof(Row) + row.size() * sizeof(Value);
    for (const Value& v : row) {
        if (const auto* b = std::get_if<Bytes>(&v)) bytes += b->size();
        else if (const auto* t = std::get_if<std::u16string>(&v)) bytes += 2 * t->size();
    }
    return bytes;
}

class BatchQueue {
public:
    // Producer side; false once the consumer has stopped.
    bool Push(std::vector<Row>&& batch) {
        std::unique_lock lock(mutex_);
        spaceFree_.wait(lock, [&] { return stopped_ || batches_.size() < kQueuedBatches; });
        if (stopped_) return false;
        batches_.push_back(std::move(batch));
        filled_.notify_one();
        return true;
    }
    void Close(std::exception_ptr failure) {
        std::lock_guard lock(mutex_);
        closed_ = true;
        failure_ = failure;
        filled_.notify_one();
    }
    // Consumer side: a batch done with goes back to the producer, whose
    // thread allocated its rows and so also frees them (a free into another
    // thread's heap would contend for its lock).
    void Recycle(std::vector<Row>&& batch) {
        std::lock_guard lock(mutex_);
        if (stopped_ || spent_.size() >= kQueuedBatches) return;  // freed here after all
        spent_.push_back(std::move(batch));
    }
    // Producer side: an emptied batch to fill, if one has come back.
    std::vector<Row> Reuse() {
        std::vector<Row> batch;
        {
            std::lock_guard lock(mutex_);
            if (spent_.empty()) return batch;
            batch = std::move(spent_.front());
            spent_.pop_front();
        }
        batch.clear();
        return batch;
    }
    // Consumer side; false at the end (after rethrowing a producer failure).
    bool Pop(std::vector<Row>& batch) {
        std::unique_lock lock(mutex_);
        filled_.wait(lock, [&] { return closed_ || !batches_.empty(); });
        if (batches_.empty()) {
            if (failure_) std::rethrow_exception(failure_);
            return false;
        }
        batch = std::move(batches_.front());
        batches_.pop_front();
        spaceFree_.notify_one();
        return true;
    }
    void Stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        batches_.clear();
        spent_.clear();
        spaceFree_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable filled_, spaceFree_;
    std::deque<std::vector<Row>> batches_, spent_;
    bool closed_ = false, stopped_ = false;
    std::exception_ptr failure_;
};

}  // namespace

void PrefetchRows(const std::function<void(const std::function<bool(Row&&)>& emit)>& produce,
                  const std::function<void(const Row&)>& consume) {
    BatchQueue queue;
    std::thread worker([&] {
        std::exception_ptr failure;
        std::vector<Row> batch;
        bool open = true;
        try {
            size_t bytes = 0;
            produce([&](Row&& row) {
                if (!open) return false;
                bytes += ApproximateSize(row);
                batch.push_back(std::move(row));
                if (batch.size() >= kRowsPerBatch || bytes >= kBytesPerBatch) {
                    open = queue.Push(std::move(batch));
                    batch = queue.Reuse();
                    bytes = 0;
                }
                return open;
            });
        } catch (...) {
            failure = std::current_exception();
        }
        // The rows made before a failure are still delivered, then the failure.
        if (open && !batch.empty()) queue.Push(std::move(batch));
        queue.Close(failure);
    });
    // The worker must have ended before the queue and the caller's state go.
    struct Join {
        BatchQueue& queue;
        std::thread& worker;
        ~Join() {
            queue.Stop();
            worker.join();
        }
    } join{queue, worker};
    std::vector<Row> batch;
    while (queue.Pop(batch)) {
        for (const Row& row : batch) consume(row);
        queue.Recycle(std::move(batch));
        batch = {};
    }
}

}  // namespace jet
