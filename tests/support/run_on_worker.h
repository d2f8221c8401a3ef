#pragma once

#include "services/http_client.h"

#include <QTest>

#include <atomic>
#include <functional>
#include <memory>

namespace tessarine::test {

// Runs `job` on a detached worker, as the program does, while the test's own event
// loop keeps serving (a local server lives on it), and returns the job's result.
template <class T>
T run_on_worker(std::function<T()> job) {
    auto result = std::make_shared<T>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    start_detached_worker([job = std::move(job), result, done] {
        *result = job();
        *done = true;
    });
    if (!QTest::qWaitFor([&] { return done->load(); }, 60000)) qFatal("the worker never finished");
    return *result;
}

}  // namespace tessarine::test
