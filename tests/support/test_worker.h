// Test support: a worker thread that runs one task at a time for a test and
// reports back, so a test can interleave several threads step by step.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tvxtest {

class WORKER {
public:
    WORKER() : thread([this] { Loop(); }) {}
    ~WORKER()
    {
        Post(nullptr);
        thread.join();
    }

    // Runs `task` on the worker and waits until it is done.
    void Run(std::function<void()> task) { Post(std::move(task)); }
    template <class F>
    auto Get(F f) -> decltype(f())
    {
        decltype(f()) result{};
        Run([&] { result = f(); });
        return result;
    }

private:
    void Post(std::function<void()> next)
    {
        std::unique_lock<std::mutex> hold(mutex);
        task = std::move(next);
        pending = true;
        changed.notify_all();
        changed.wait(hold, [this] { return !pending; });
    }

    void Loop()
    {
        for (;;) {
            std::function<void()> current;
            {
                std::unique_lock<std::mutex> hold(mutex);
                changed.wait(hold, [this] { return pending; });
                current = std::move(task);
            }
            bool quit = !current;
            if (current)
                current();
            {
                std::lock_guard<std::mutex> hold(mutex);
                pending = false;
                changed.notify_all();
            }
            if (quit)
                return;
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> task;
    bool pending = false;
    std::thread thread;
};

}   // namespace tvxtest
