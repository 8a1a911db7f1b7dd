/*
 * Runs one job at a time through state guarded by a single mutex. run() publishes the work and
 * raises the job number, helpers that see a new number take runs of rows alongside the caller, and
 * the last helper to check out lets run() return. Calls to run() must not overlap, as they would
 * overwrite each other's job.
 */
#include "view/row_pool.h"

#include <algorithm>

namespace {

// Runs small enough that threads finishing early take over rows from a slower one.
constexpr int RUN_ROWS = 8;

} // namespace

RowPool::RowPool(int threads) {
    for (int i = 1; i < threads; ++i)
        _helpers.emplace_back([this] { _help(); });
}

RowPool::~RowPool() {
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        // Set under the mutex, so a helper between its test and its wait cannot miss the wake-up.
        _stopping = true;
    }
    _started.notify_all();
    for (std::thread& helper : _helpers)
        helper.join();
}

void RowPool::run(int rows, const Work& work) {
    if (rows <= 0)
        return;
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        _work = &work;
        _rows = rows;
        _next_row = 0;
        // Counts every helper, even one that wakes too late to get rows: run() waits for it too,
        // so none still uses the caller's work after the return.
        _helpers_busy = static_cast<int>(_helpers.size());
        ++_job;
    }
    _started.notify_all();
    _take_rows();
    std::unique_lock<std::mutex> lock(_mutex);
    _finished.wait(lock, [this] { return _helpers_busy == 0; });
    _work = nullptr;
}

void RowPool::_take_rows() {
    for (;;) {
        int first = 0;
        int end = 0;
        const Work* work = nullptr;
        {
            const std::lock_guard<std::mutex> lock(_mutex);
            if (_next_row >= _rows)
                return;
            first = _next_row;
            end = std::min(_rows, first + RUN_ROWS);
            _next_row = end;
            work = _work;
        }
        (*work)(first, end);
    }
}

void RowPool::_help() {
    uint64_t done_job = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(_mutex);
            // Comparing job numbers ignores spurious wake-ups and catches a job posted before this
            // helper began to wait.
            _started.wait(lock, [&] { return _stopping || _job != done_job; });
            if (_stopping)
                return;
            done_job = _job;
        }
        _take_rows();
        {
            const std::lock_guard<std::mutex> lock(_mutex);
            --_helpers_busy;
        }
        _finished.notify_one();
    }
}
