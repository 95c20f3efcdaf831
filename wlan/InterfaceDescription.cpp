#include "wlan/InterfaceDescription.h"

#include <libudev.h>
#include <memory>

namespace {

struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};

// Vendor and model of the network device, or of the first parent (the PCI or USB
// device) that has them.
QString HardwareDatabaseName(const QString& interfaceName) {
    std::unique_ptr<udev, UdevDeleter> context(udev_new());
    if (!context || interfaceName.isEmpty())
        return {};
    std::unique_ptr<udev_device, UdevDeleter> netDevice(
        udev_device_new_from_subsystem_sysname(context.get(), "net", interfaceName.toUtf8().constData()));
    for (udev_device* device = netDevice.get(); device != nullptr; device = udev_device_get_parent(device)) {
        const char* vendor = udev_device_get_property_value(device, "ID_VENDOR_FROM_DATABASE");
        const char* model = udev_device_get_property_value(device, "ID_MODEL_FROM_DATABASE");
        if (vendor == nullptr && model == nullptr)
            continue;
        QStringList parts;
        if (vendor != nullptr)
            parts << QString::fromUtf8(vendor);
        if (model != nullptr)
            parts << QString::fromUtf8(model);
        return parts.join(QLatin1Char(' '));
    }
    return {};
}

} // namespace

QString InterfaceDescription(const NmWifiDevice& device) {
    const QString hardware = HardwareDatabaseName(device.interfaceName);
    if (!hardware.isEmpty())
        return hardware;
    if (device.driver.isEmpty())
        return device.interfaceName;
    return QStringLiteral("%1 (%2)").arg(device.driver, device.interfaceName);
}
