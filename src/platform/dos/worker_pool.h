#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace goby {

// A few threads for work the kernel does side by side, such as reading many small
// directories: four readers go through a tree of 50,000 directories in about a third of
// the time one takes. Idle workers wait on a condition and use no CPU; they take no
// signals, which stay with the main thread.
class WorkerPool {
  public:
    explicit WorkerPool(unsigned workers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs task(0) .. task(count - 1) on the workers and the calling thread, and returns
    // once every one has run. Tasks must not throw.
    void run(std::size_t count, const std::function<void(std::size_t)>& task);

  private:
    void work();
    void take_tasks();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(std::size_t)>* task_ = nullptr;
    std::size_t count_ = 0;
    std::size_t next_ = 0;      // the next task to hand out
    std::size_t finished_ = 0;  // tasks run to their end
    std::uint64_t round_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace goby
