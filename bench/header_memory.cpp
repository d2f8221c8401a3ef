// One request through the program's client, and the memory of this process and of the
// request processes it started (what they wrote; their libraries are this one's too),
// every 200 ms until SECONDS have passed: during the
// request and after it has returned. For servers whose reply head never ends
// (docs/reliability.md). With --here the request runs on a worker of this process, as it
// did before requests had processes of their own.
//
// Usage: header_memory [--here] URL DEADLINE_MS SECONDS

#include "services/http_client.h"
#include "support/process_memory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace tessarine;
using test::memory_with_children_kb;
using test::request_process_pids;

int main(int argc, char* argv[]) {
    const int request_code = run_request_process(argc, argv);
    if (request_code >= 0) return request_code;
    QCoreApplication app(argc, argv);
    const bool here = argc > 1 && std::strcmp(argv[1], "--here") == 0;
    if (argc != 4 + here) {
        std::fprintf(stderr, "usage: %s [--here] URL DEADLINE_MS SECONDS\n", argv[0]);
        return 2;
    }
    if (!here) set_request_program(QCoreApplication::applicationFilePath());
    HttpRequest request;
    request.url = QUrl(QString::fromLocal8Bit(argv[1 + here]));
    request.deadline_ms = std::atoi(argv[2 + here]);
    const int seconds = std::atoi(argv[3 + here]);
    QElapsedTimer since;
    since.start();
    const qint64 before = memory_with_children_kb();
    start_detached_worker([request, &since] {
        const HttpResponse response = http_send(request);
        std::printf("returned at %.1f s, ok %d, status %d\n", since.elapsed() / 1000.0, response.ok,
                    response.status);
        std::fflush(stdout);
    });
    qint64 peak = before;
    QTimer sample;
    int samples = 0;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        const int children = int(request_process_pids().size());
        const qint64 now = memory_with_children_kb();
        peak = qMax(peak, now);
        if (++samples % 5 == 0)
            std::printf("%5.1f s: +%.1f MB, worker %s, %d request processes\n",
                        since.elapsed() / 1000.0, (now - before) / 1024.0,
                        workers_in_flight() ? "running" : "ended", children);
        std::fflush(stdout);
        if (since.elapsed() >= seconds * 1000) {
            std::printf("peak +%.1f MB\n", (peak - before) / 1024.0);
            std::fflush(stdout);
            // Qt's thread may still be reading: end without waiting for it.
            _exit(0);
        }
    });
    sample.start(200);
    return app.exec();
}
