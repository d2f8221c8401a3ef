/*
 * Keeps a second instance out by owning a named shared memory segment: creating it takes the lock,
 * and detaching, at the latest in the destructor, gives it back.
 */
#include "app/single_instance.h"

#include <QSharedMemory>

namespace tessarine {

struct SingleInstanceGuard::Native {
    explicit Native(const QString& key) : memory(key) {}
    QSharedMemory memory;
};

SingleInstanceGuard::SingleInstanceGuard(const QString& key, const QString& settings_folder)
    : key_(key), settings_folder_(settings_folder), native_(std::make_unique<Native>(key)) {}

SingleInstanceGuard::~SingleInstanceGuard() {
    release();
}

bool SingleInstanceGuard::try_lock() {
    // Fails when a segment with this key already exists.
    return native_->memory.create(1);
}

bool SingleInstanceGuard::holds_lock() const {
    return native_->memory.isAttached();
}

void SingleInstanceGuard::release() {
    native_->memory.detach();
}

}  // namespace tessarine
