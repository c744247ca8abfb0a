#pragma once
// FIFOs for the tests of names that are no regular file: making one, telling a
// file's type, and a watchdog that frees a test stuck on one.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace testing {

// Frees whoever is stuck opening or reading the FIFO, if anyone still is after
// a few seconds: it opens the FIFO itself (which gives the other side its
// partner) and closes it again (which ends any read), and goes on doing so
// until it is stopped, for a program that comes back to the FIFO.
class FifoWatchdog {
public:
    explicit FifoWatchdog(const QString& fifo) : fifo_(QFile::encodeName(fifo)) {
        thread_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            auto wait = std::chrono::milliseconds(3000);
            while (!done_.wait_for(lock, wait, [this] { return finished_; })) {
                fired_ = true;
                wait = std::chrono::milliseconds(50);
                const int fd = ::open(fifo_.constData(), O_RDWR | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
            }
        });
    }
    ~FifoWatchdog() { stop(); }
    // Whether it had to free someone.
    bool stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        if (thread_.joinable()) thread_.join();
        return fired_;
    }

private:
    QByteArray fifo_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    bool fired_ = false;
};

inline bool makeFifo(const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }

inline mode_t typeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

}  // namespace testing
