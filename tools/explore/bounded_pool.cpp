/*
 * A fixed set of worker threads takes tasks from a deque capped at waitingBound_ entries. enqueue
 * blocks on taken_ while the deque is full, and work signals taken_ each time it removes a task.
 * shutdown sets stopping_, wakes both sides and joins the workers.
 */
#include "tools/explore/bounded_pool.h"

namespace vantorel::explore {

BoundedPool::BoundedPool(std::size_t workers, std::size_t waiting) : waitingBound_(waiting) {
    for (std::size_t i = 0; i < workers; ++i) {
        workers_.emplace_back([this] { work(); });
    }
}

BoundedPool::~BoundedPool() {
    shutdown();
}

void BoundedPool::enqueue(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    taken_.wait(lock, [this] { return tasks_.size() < waitingBound_ || stopping_; });
    tasks_.push_back(std::move(task));
    queued_.notify_one();
}

void BoundedPool::shutdown() {
    {
        std::lock_guard lock(mutex_);
        // A second call, such as the destructor's after an explicit shutdown, returns here.
        if (stopping_ && workers_.empty()) {
            return;
        }
        stopping_ = true;
    }
    queued_.notify_all();
    taken_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
    workers_.clear();
}

void BoundedPool::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [this] { return !tasks_.empty() || stopping_; });
            // Empty here means stopping_ is set, so a worker leaves only once the queue is
            // drained.
            if (tasks_.empty()) {
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        taken_.notify_one();
        task();
    }
}

} // namespace vantorel::explore
