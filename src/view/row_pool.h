// A small fixed set of threads that share out the rows of one job at a time. The caller works on the
// rows too and returns once every row is done, so a job costs it no more than its own share.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class RowPool {
public:
    using Work = std::function<void(int first, int end)>;

    // `threads` in all, the caller's included; at least one.
    explicit RowPool(int threads);
    ~RowPool();
    RowPool(const RowPool&) = delete;
    RowPool& operator=(const RowPool&) = delete;

    int threads() const { return static_cast<int>(_helpers.size()) + 1; }
    // Calls `work` on runs of rows that together cover [0, rows) once each, spread over the threads.
    void run(int rows, const Work& work);

private:
    void _help();
    // Takes runs of rows until none are left.
    void _take_rows();

    std::vector<std::thread> _helpers;
    std::mutex _mutex;
    std::condition_variable _started;
    std::condition_variable _finished;
    const Work* _work = nullptr;
    int _rows = 0;
    int _next_row = 0;
    int _helpers_busy = 0;
    uint64_t _job = 0;
    bool _stopping = false;
};
