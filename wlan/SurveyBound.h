#pragma once

#include <chrono>

// The start-up survey's bound as a whole. While one lives, the wireless service's calls
// to NetworkManager and the scan waits made on its thread end by its deadline, whatever
// NetworkManager does; the first thing it cuts short logs one Error entry, and the
// survey goes on with what it has.
class CSurveyBound {
public:
    using Clock = std::chrono::steady_clock;

    explicit CSurveyBound(std::chrono::milliseconds limit);
    ~CSurveyBound();
    CSurveyBound(const CSurveyBound&) = delete;
    CSurveyBound& operator=(const CSurveyBound&) = delete;

    // The bound in force on the calling thread, if any.
    static CSurveyBound* Current();

    Clock::time_point Deadline() const { return m_deadline; }
    // The time is up and something was cut short: logged the first time.
    void Reached();

private:
    std::chrono::milliseconds m_limit;
    Clock::time_point m_deadline;
    CSurveyBound* m_outer;
    bool m_logged = false;
};
