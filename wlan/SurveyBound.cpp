#include "wlan/SurveyBound.h"

#include "log/LogFile.h"

#include <string>

namespace {

thread_local CSurveyBound* t_current = nullptr;

} // namespace

CSurveyBound::CSurveyBound(std::chrono::milliseconds limit)
    : m_limit(limit), m_deadline(Clock::now() + limit), m_outer(t_current) {
    t_current = this;
}

CSurveyBound::~CSurveyBound() {
    t_current = m_outer;
}

CSurveyBound* CSurveyBound::Current() {
    return t_current;
}

void CSurveyBound::Reached() {
    if (m_logged)
        return;
    m_logged = true;
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(m_limit).count();
    CLogFile::Instance().Error("The survey of the Wi-Fi networks did not end within " +
                               std::to_string(seconds) + " seconds; the rest was skipped\n");
}
