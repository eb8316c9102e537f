// The server's workers: one connection each, and a bounded number waiting for one. When the
// waiting room is full the accepting thread waits, so that further connections stay in the
// kernel's queue instead of taking the process's descriptors and memory.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vantorel::explore {

class BoundedPool : public httplib::TaskQueue {
public:
    BoundedPool(std::size_t workers, std::size_t waiting);
    ~BoundedPool() override;
    BoundedPool(const BoundedPool&) = delete;
    BoundedPool& operator=(const BoundedPool&) = delete;

    void enqueue(std::function<void()> task) override;
    void shutdown() override;

private:
    void work();

    std::size_t waitingBound_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable taken_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace vantorel::explore
