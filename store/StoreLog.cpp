#include "store/StoreLog.h"

#include <atomic>
#include <mutex>
#include <set>

namespace {

std::atomic<CryptoRegLogSink> g_sink{nullptr};

void Report(int32_t level, int errorCode, const std::string& text) {
    if (const CryptoRegLogSink sink = g_sink.load(std::memory_order_acquire))
        sink(level, errorCode, (text + "\n").c_str());
}

} // namespace

void SetStoreLogSink(CryptoRegLogSink sink) {
    g_sink.store(sink, std::memory_order_release);
}

void ReportStoreError(int errorCode, const std::string& text) {
    Report(CRYPTOREG_LOG_ERROR, errorCode, text);
}

void ReportStoreInfo(const std::string& text) {
    Report(CRYPTOREG_LOG_INFO, 0, text);
}

namespace {

std::mutex g_reportedLock;
std::set<std::string> g_reported;

} // namespace

void ReportStoreErrorOnce(const std::string& subject, int errorCode, const std::string& text) {
    {
        const std::lock_guard<std::mutex> guard(g_reportedLock);
        if (!g_reported.insert(subject).second)
            return;
    }
    ReportStoreError(errorCode, text);
}

bool StoreErrorReported(const std::string& subject) {
    const std::lock_guard<std::mutex> guard(g_reportedLock);
    return g_reported.count(subject) != 0;
}
