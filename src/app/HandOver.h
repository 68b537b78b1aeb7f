#pragma once

#include "common/JobProgress.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

// A value made on the window's thread (a copy taken between events) for a
// job's worker, which waits for it.
template <typename T> class HandOver {
public:
    // On the worker: the value once made. Throws the maker's error, or
    // JobCancelled when the job is cancelled or the value was abandoned (the
    // window closed) meanwhile.
    T take()
    {
        std::unique_lock lock(m_mutex);
        // A cancel is noticed while waiting.
        while (!m_ready.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_done; }))
            JobProgress::checkCancelled();
        if (m_error)
            std::rethrow_exception(m_error);
        if (!m_value)
            throw JobCancelled();
        return std::move(*std::exchange(m_value, std::nullopt));
    }

    // On the window's thread, once: the value, nothing (abandoned) or the
    // error that stopped its making.
    void finish(std::optional<T> value, std::exception_ptr error = nullptr)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_value = std::move(value);
            m_error = error;
            m_done = true;
        }
        m_ready.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    bool m_done = false;
    std::optional<T> m_value;
    std::exception_ptr m_error;
};
