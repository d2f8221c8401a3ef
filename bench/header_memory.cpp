// One request through the program's client, and the process's resident memory every
// second until SECONDS have passed, during the request and after it has returned. For
// servers whose reply head never ends (docs/reliability.md).
//
// Usage: header_memory URL DEADLINE_MS SECONDS

#include "services/http_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

using namespace tessarine;

namespace {

long resident_kb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    return statm.readAll().split(' ').value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s URL DEADLINE_MS SECONDS\n", argv[0]);
        return 2;
    }
    HttpRequest request;
    request.url = QUrl(QString::fromLocal8Bit(argv[1]));
    request.deadline_ms = std::atoi(argv[2]);
    const int seconds = std::atoi(argv[3]);
    QElapsedTimer since;
    since.start();
    const long before = resident_kb();
    start_detached_worker([request, &since] {
        const HttpResponse response = http_send(request);
        std::printf("returned at %.1f s, ok %d, status %d\n", since.elapsed() / 1000.0, response.ok,
                    response.status);
        std::fflush(stdout);
    });
    long peak = before;
    QTimer sample;
    int samples = 0;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        const long now = resident_kb();
        peak = qMax(peak, now);
        if (++samples % 5 == 0)
            std::printf("%5.1f s: +%.1f MB, worker %s\n", since.elapsed() / 1000.0,
                        (now - before) / 1024.0, workers_in_flight() ? "running" : "ended");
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
