#pragma once
// Decoding a table's rows on a second thread, a few batches ahead of the
// writer, so that reading the source and writing the copy overlap on a
// machine with two cores. Rows come out in the order they were produced.
#include <functional>
#include <vector>

#include "jet/core/value.h"

namespace jet {

using Row = std::vector<Value>;

// Runs `produce` on a worker thread; it hands each row to `emit` and stops
// early when `emit` returns false (the consumer has given up). `consume` is
// called on the calling thread for every row, in order. An exception on
// either side stops both and is rethrown here (the producer's once the rows
// before it are consumed); the worker has always ended when this returns.
void PrefetchRows(const std::function<void(const std::function<bool(Row&&)>& emit)>& produce,
                  const std::function<void(const Row&)>& consume);

}  // namespace jet
