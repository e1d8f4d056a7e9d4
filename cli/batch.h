// The batch of a run of hxchart: how -j N is spent, and the workers that
// count logs at once and hand their results over in the logs' order.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "log_job.h"

namespace hx::cli {

// How a run spends its budget of busy threads (-j N): a worker per log up to
// N, and what the workers leave unused goes to the halves of each log.
// Renames wait on the device, not the processor: each busy thread may have
// eight of them waiting (at most 16), so that the waits of a batch overlap.
struct Tthread_plan {
    unsigned workers = 1;       // logs counted at a time
    unsigned per_log = 1;       // threads each of them may count with
    std::size_t rename_lanes = 1;
};

inline Tthread_plan plan_threads(unsigned busy, std::size_t logs) {
    Tthread_plan p;
    busy = std::max(1u, busy);
    p.workers = static_cast<unsigned>(std::clamp<std::size_t>(logs, 1, busy));
    p.per_log = std::max(1u, busy / p.workers);
    p.rename_lanes = std::min<std::size_t>(16, std::size_t{8} * busy);
    return p;
}

// Counts logs on `jobs` threads and hands each log's result to `take` in the
// logs' order, on the calling thread. At most a few results per thread wait
// to be taken, so memory does not grow with the number of logs. With one job
// the logs are counted on the calling thread, one after the other.
class Tworkers {
public:
    using Tcount = std::function<Tlog_done(std::size_t)>;
    using Ttake = std::function<void(std::size_t, Tlog_done&)>;

    static void run(std::size_t n, unsigned jobs, const Tcount& count, const Ttake& take) {
        if (jobs <= 1 || n <= 1) {
            for (std::size_t i = 0; i < n; ++i) {
                Tlog_done d = count(i);
                take(i, d);
            }
            return;
        }
        Tworkers w(n, jobs);
        std::vector<std::jthread> threads;
        for (unsigned t = 0; t < jobs; ++t) threads.emplace_back([&] { w.work(count); });
        for (std::size_t i = 0; i < n; ++i) {
            Tlog_done d;
            {
                std::unique_lock<std::mutex> lock(w.m_);
                w.ready_.wait(lock, [&] { return w.slots_[i % w.window_].has_value(); });
                d = std::move(*w.slots_[i % w.window_]);
                w.slots_[i % w.window_].reset();
                w.taken_ = i + 1;
            }
            w.room_.notify_all();
            take(i, d);
        }
    }

private:
    Tworkers(std::size_t n, unsigned jobs) : n_(n), window_(4u * jobs), slots_(window_) {}

    void work(const Tcount& count) {
        for (;;) {
            std::size_t i;
            {
                std::unique_lock<std::mutex> lock(m_);
                room_.wait(lock, [&] { return next_ == n_ || next_ < taken_ + window_; });
                if (next_ == n_) return;
                i = next_++;
            }
            Tlog_done d = count(i);
            {
                std::lock_guard<std::mutex> lock(m_);
                slots_[i % window_] = std::move(d);
            }
            ready_.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable ready_, room_;
    const std::size_t n_, window_;
    std::vector<std::optional<Tlog_done>> slots_;  // result of log i at i % window_
    std::size_t next_ = 0;   // the next log to count
    std::size_t taken_ = 0;  // logs handed to take()
};

}  // namespace hx::cli
