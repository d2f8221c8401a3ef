#pragma once

#include "services/http_client.h"

#include <QCoreApplication>
#include <QTest>

// A test program that sends requests as the clock does: in processes of their own, which
// it serves itself (started with REQUEST_PROCESS_VARIABLE set). First thing in main.
#define TESSARINE_SERVE_REQUESTS(argc, argv)                                  \
    do {                                                                      \
        const int request_code_ = tessarine::run_request_process(argc, argv); \
        if (request_code_ >= 0) return request_code_;                         \
    } while (0)

// After the application object exists.
inline void send_requests_from_own_processes() {
    tessarine::set_request_program(QCoreApplication::applicationFilePath());
}

// QTEST_GUILESS_MAIN with the above.
#define TESSARINE_REQUEST_TEST_MAIN(TestClass)  \
    int main(int argc, char* argv[]) {          \
        TESSARINE_SERVE_REQUESTS(argc, argv);   \
        QCoreApplication app(argc, argv);       \
        send_requests_from_own_processes();     \
        TestClass test;                         \
        QTEST_SET_MAIN_SOURCE_PATH              \
        return QTest::qExec(&test, argc, argv); \
    }
