#include "restart/NmConnectionChecker.h"

#include "log/LogFile.h"

#include <QString>
#include <algorithm>

namespace {

using Clock = CLocalWait::Clock;
using namespace std::chrono_literals;

// Without the devices' signals (the bus refused to route them) the states are read
// again this often instead.
constexpr auto kReadAgainWithoutSignals = 1s;

QByteArray Bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

void LogErrorEntry(const QString& line) {
    CLogFile::Instance().Error((line + QLatin1Char('\n')).toStdString());
}

} // namespace

CNmConnectionChecker::CNmConnectionChecker() : CNmConnectionChecker(QDBusConnection::systemBus()) {}

CNmConnectionChecker::CNmConnectionChecker(const QDBusConnection& bus) : m_nm(bus) {
    m_nm.ReportTo(LogErrorEntry);
}

void CNmConnectionChecker::BeginCheck(std::chrono::milliseconds limit) {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(limit).count();
    m_check.reset();
    m_check.emplace(m_nm, Clock::now() + limit, [seconds] {
        LogErrorEntry(
            QStringLiteral("The check after the restart did not end within %1 seconds; the rest was skipped")
                .arg(seconds));
    });
}

void CNmConnectionChecker::EndCheck() {
    m_check.reset();
}

bool CNmConnectionChecker::CheckExpired() {
    return m_check && m_check->Expired();
}

void CNmConnectionChecker::OnDeviceChanged(const QDBusMessage& change) {
    (void)change;
    m_changed = true;
    m_wait.Wake();
}

void CNmConnectionChecker::OnBusGone() {
    m_changed = true;
    m_wait.Wake();
}

QByteArray CNmConnectionChecker::ActiveSsid(const CNmClient::WifiDevice& device) const {
    if (device.activeConnection.isEmpty())
        return {};
    const std::optional<NmConnection> connection = m_nm.ConnectionOfActive(device.activeConnection);
    return connection ? connection->Ssid() : QByteArray();
}

std::optional<WifiLink> CNmConnectionChecker::WaitForNetwork(const std::string& ssid,
                                                             const std::string& interfaceName,
                                                             std::chrono::milliseconds limit) {
    const QByteArray wanted = Bytes(ssid);
    const QString only = QString::fromStdString(interfaceName);
    const Clock::time_point deadline = Clock::now() + limit;
    const QString stateChanged = QStringLiteral("StateChanged");
    const QString deviceAdded = QStringLiteral("DeviceAdded");
    const char* slot = SLOT(OnDeviceChanged(QDBusMessage));
    // Listened to before the states are first read, so that no change falls between.
    // Devices coming (the radio's return may bring them back) count as changes too.
    const bool heard = m_nm.Listen({}, nm::kDeviceInterface, stateChanged, this, slot) &&
                       m_nm.Listen(nm::kManagerPath, nm::kManagerInterface, deviceAdded, this, slot);
    // The bus going away ends the wait too: nothing will change after that.
    const char* goneSlot = SLOT(OnBusGone());
    m_nm.ListenForBusGone(this, goneSlot);
    std::optional<WifiLink> report;
    for (;;) {
        m_changed = false;
        report.reset();
        const std::optional<std::vector<CNmClient::WifiDevice>> devices = m_nm.WifiDevices();
        for (const CNmClient::WifiDevice& device : devices.value_or(std::vector<CNmClient::WifiDevice>())) {
            if (!only.isEmpty() && device.interfaceName != only)
                continue;
            const bool onNetwork = device.state == nm::DeviceState::Activated && !wanted.isEmpty() &&
                                   ActiveSsid(device) == wanted;
            if (onNetwork || !report)
                report = WifiLink{device.interfaceName.toStdString(), device.state, onNetwork};
            if (onNetwork)
                break;
        }
        // A bus that has gone away brings no change any more: the answer is what it is.
        if ((report && report->onChosenNetwork) || CheckExpired() || !m_nm.IsBusConnected())
            break;
        Clock::time_point until = deadline;
        if (m_check)
            until = std::min(until, m_check->Deadline());
        if (!heard)
            until = std::min(until, Clock::now() + kReadAgainWithoutSignals);
        // A change reported while the states were being read ends this wait at once.
        if (!m_wait.Until(until, [this] { return m_changed; }) && Clock::now() >= deadline)
            break;
    }
    m_nm.StopListeningForBusGone(this, goneSlot);
    m_nm.StopListening(nm::kManagerPath, nm::kManagerInterface, deviceAdded, this, slot);
    m_nm.StopListening({}, nm::kDeviceInterface, stateChanged, this, slot);
    CheckExpired();
    return report;
}

std::vector<NmConnection> CNmConnectionChecker::SavedConnectionsFor(const QByteArray& ssid) const {
    std::vector<NmConnection> found;
    const std::optional<QStringList> paths = m_nm.ListConnections();
    if (!paths || ssid.isEmpty())
        return found;
    for (NmConnection& connection : m_nm.ConnectionSettings(*paths))
        if (connection.Ssid() == ssid)
            found.push_back(std::move(connection));
    // The one used most recently first, as NetworkManager itself would choose.
    std::stable_sort(found.begin(), found.end(), [](const NmConnection& a, const NmConnection& b) {
        return a.Timestamp() > b.Timestamp();
    });
    return found;
}

std::optional<CNmConnectionChecker::Reconnect>
CNmConnectionChecker::FindReconnect(const QByteArray& ssid) const {
    const std::optional<std::vector<CNmClient::WifiDevice>> devices = m_nm.WifiDevices();
    if (!devices)
        return std::nullopt;
    for (const NmConnection& saved : SavedConnectionsFor(ssid)) {
        const QString bound = saved.InterfaceName();
        for (const CNmClient::WifiDevice& candidate : *devices)
            if (bound.isEmpty() || bound == candidate.interfaceName)
                return Reconnect{candidate, saved};
    }
    return std::nullopt;
}

std::optional<std::string> CNmConnectionChecker::SavedConnectionInterface(const std::string& ssid) {
    const std::optional<Reconnect> reconnect = FindReconnect(Bytes(ssid));
    CheckExpired();
    if (!reconnect)
        return std::nullopt;
    return reconnect->device.interfaceName.toStdString();
}

bool CNmConnectionChecker::Activate(const std::string& ssid, const std::string& interfaceName) {
    const std::optional<Reconnect> reconnect = FindReconnect(Bytes(ssid));
    const bool activated = reconnect &&
                           reconnect->device.interfaceName == QString::fromStdString(interfaceName) &&
                           m_nm.ActivateConnection(reconnect->connection.path, reconnect->device.path);
    CheckExpired();
    return activated;
}

nm::Connectivity CNmConnectionChecker::CheckConnectivity() {
    const std::optional<nm::Connectivity> connectivity = m_nm.CheckConnectivity();
    CheckExpired();
    return connectivity.value_or(nm::Connectivity::Unknown);
}
