'''Devices, the access points in their reach, and scans.'''

import time

import dbus
import dbusmock

from .constants import (AP_IFACE, DEVICE_IFACE, MANAGER_IFACE, MODES, PROPERTIES_IFACE, SECURITY_FLAGS,
                        STATE_DISCONNECTED, STATE_UNAVAILABLE, STATE_UNMANAGED, WIRELESS_IFACE)
from .rules import error, ssid_bytes
from .timers import add_timer, cancel_timers


def _boottime_ms():
    return int(time.clock_gettime(time.CLOCK_BOOTTIME) * 1000)


class Devices:
    '''The device part of the simulation (mixed into Simulation).'''

    def device_by_interface(self, name):
        for path in self.devices:
            if dbusmock.get_object(path).props[DEVICE_IFACE]['Interface'] == name:
                return path
        return None

    def set_device_state(self, path, state, reason):
        device = dbusmock.get_object(path)
        old = device.props[DEVICE_IFACE]['State']
        if int(old) == state:
            return
        self.update_props(device, DEVICE_IFACE, {
            'State': dbus.UInt32(state),
            'StateReason': dbus.Struct((dbus.UInt32(state), dbus.UInt32(reason)), signature='uu'),
        })
        device.EmitSignal(DEVICE_IFACE, 'StateChanged', 'uuu',
                          [dbus.UInt32(state), dbus.UInt32(old), dbus.UInt32(reason)])

    def add_device(self, desc, index):
        name = desc.get('interface', f'wlan{index}')
        path = f'/org/freedesktop/NetworkManager/Devices/{index + 1}'
        hw_address = desc.get('hw_address', f'02:00:00:00:{index:02x}:00')
        perm = desc.get('perm_hw_address', hw_address)
        self.mock.AddObject(path, WIRELESS_IFACE, {
            'HwAddress': dbus.String(hw_address),
            'PermHwAddress': dbus.String(perm),
            'Mode': dbus.UInt32(2),
            'Bitrate': dbus.UInt32(desc.get('bitrate', 866700)),
            'AccessPoints': dbus.Array([], signature='o'),
            'ActiveAccessPoint': dbus.ObjectPath('/'),
            'WirelessCapabilities': dbus.UInt32(0x7ff),
            'LastScan': dbus.Int64(_boottime_ms() - 5000),
        }, [
            ('GetAccessPoints', '', 'ao', lambda obj: obj.props[WIRELESS_IFACE]['AccessPoints']),
            ('GetAllAccessPoints', '', 'ao', lambda obj: obj.props[WIRELESS_IFACE]['AccessPoints']),
            ('RequestScan', 'a{sv}', '', lambda obj, options: self.request_scan(obj.path, options)),
        ])
        device = dbusmock.get_object(path)
        state = int(desc.get('state', STATE_DISCONNECTED if self.wireless_enabled() else STATE_UNAVAILABLE))
        device.AddProperties(DEVICE_IFACE, {
            'Udi': dbus.String(f'/sys/devices/virtual/net/{name}'),
            'Path': dbus.String(''),
            'Interface': dbus.String(name),
            'IpInterface': dbus.String(name),
            'Driver': dbus.String(desc.get('driver', 'iwlwifi')),
            'DriverVersion': dbus.String(''),
            'FirmwareVersion': dbus.String(''),
            'Capabilities': dbus.UInt32(1),
            'State': dbus.UInt32(state),
            'StateReason': dbus.Struct((dbus.UInt32(state), dbus.UInt32(0)), signature='uu'),
            'ActiveConnection': dbus.ObjectPath('/'),
            'Ip4Config': dbus.ObjectPath('/'),
            'Dhcp4Config': dbus.ObjectPath('/'),
            'Ip6Config': dbus.ObjectPath('/'),
            'Dhcp6Config': dbus.ObjectPath('/'),
            'Managed': True,
            'Autoconnect': True,
            'FirmwareMissing': False,
            'NmPluginMissing': False,
            'DeviceType': dbus.UInt32(2),
            'AvailableConnections': dbus.Array([], signature='o'),
            'PhysicalPortId': dbus.String(''),
            'Mtu': dbus.UInt32(1500),
            'Metered': dbus.UInt32(0),
            'LldpNeighbors': dbus.Array([], signature='a{sv}'),
            'Real': True,
            'Ip4Connectivity': dbus.UInt32(1),
            'Ip6Connectivity': dbus.UInt32(1),
            'InterfaceFlags': dbus.UInt32(0),
            'HwAddress': dbus.String(hw_address),
            'Ports': dbus.Array([], signature='o'),
        })
        device.AddMethods(DEVICE_IFACE, [
            ('Disconnect', '', '', lambda obj: self.allowed('disconnect', self.user_disconnect)(obj.path)),
        ])
        device.AddMethods(PROPERTIES_IFACE, [
            ('Set', 'ssv', '', lambda obj, iface, name, value: self.device_property_set(obj, iface, name, value)),
        ])
        self.devices.append(path)
        self.scan_behaviour[path] = desc.get('scan', 'complete')
        self.scan_requests[path] = 0
        self.mock.object_manager_emit_added(path)
        manager = self.manager()
        self.update_list_property(manager, MANAGER_IFACE, 'Devices', self.devices)
        self.update_list_property(manager, MANAGER_IFACE, 'AllDevices', self.devices)
        manager.EmitSignal(MANAGER_IFACE, 'DeviceAdded', 'o', [path])

        for ap_index, ap_desc in enumerate(desc.get('access_points', [])):
            self.add_access_point(path, index, ap_index, ap_desc)
        return path

    def add_access_point(self, device_path, device_index, ap_index, desc):
        '''An access point in the device's reach: listed at once unless the radio is off,
        when only a scan after its return lists it.'''
        record = {'desc': desc, 'name': f'{device_index + 1}_{ap_index + 1}', 'path': None, 'revealed': False,
                  'bssid': desc.get('bssid', f'0A:00:00:{device_index:02X}:{ap_index // 256:02X}:{ap_index % 256:02X}')}
        self.in_air.setdefault(device_path, []).append(record)
        device = dbusmock.get_object(device_path)
        if self.wireless_enabled() or int(device.props[DEVICE_IFACE]['State']) == STATE_UNMANAGED:
            self.list_access_point(device_path, record)

    @staticmethod
    def heard_ssid(record):
        '''The SSID the device knows for an access point: a hidden one's only once a scan
        has asked for it by name.'''
        desc = record['desc']
        if desc.get('hidden') and not record['revealed']:
            return b''
        return ssid_bytes(desc.get('ssid'), desc.get('ssid_hex'))

    def list_access_point(self, device_path, record):
        # The daemon makes a new object for an access point found again, under a new path.
        self.ap_objects += 1
        path = f'/org/freedesktop/NetworkManager/AccessPoint/{record["name"]}'
        if path in self.ap_names:
            path += f'_{self.ap_objects}'
        self.ap_names.add(path)
        desc = record['desc']
        flags, wpa, rsn = SECURITY_FLAGS[desc.get('security', 'open')]
        flags = desc.get('flags', flags)
        wpa = desc.get('wpa_flags', wpa)
        rsn = desc.get('rsn_flags', rsn)
        mode = desc.get('mode', 'infrastructure')
        mode = MODES.get(mode, mode) if isinstance(mode, str) else mode
        self.mock.AddObject(path, AP_IFACE, {
            'Flags': dbus.UInt32(flags),
            'WpaFlags': dbus.UInt32(wpa),
            'RsnFlags': dbus.UInt32(rsn),
            'Ssid': dbus.ByteArray(self.heard_ssid(record)),
            'Frequency': dbus.UInt32(desc.get('frequency', 2437)),
            'HwAddress': dbus.String(record['bssid']),
            'Mode': dbus.UInt32(mode),
            'MaxBitrate': dbus.UInt32(desc.get('max_bitrate', 270000)),
            'Bandwidth': dbus.UInt32(20),
            'Strength': dbus.Byte(int(desc.get('strength', 50))),
            'LastSeen': dbus.Int32(int(time.clock_gettime(time.CLOCK_BOOTTIME))),
        }, [])
        self.mock.object_manager_emit_added(path)
        record['path'] = path
        if 'key' in desc:
            self.network_keys[path] = str(desc['key'])
        device = dbusmock.get_object(device_path)
        aps = list(device.props[WIRELESS_IFACE]['AccessPoints']) + [dbus.ObjectPath(path)]
        self.update_list_property(device, WIRELESS_IFACE, 'AccessPoints', aps)
        device.EmitSignal(WIRELESS_IFACE, 'AccessPointAdded', 'o', [path])

    def forget_access_points(self, device_path):
        '''The device hears nothing any more (its radio is off): each access point leaves its
        list and its object goes, as the daemon removes them; they stay in the air.'''
        device = dbusmock.get_object(device_path)
        for record in self.in_air.get(device_path, []):
            path = record['path']
            if path is None:
                continue
            record['path'] = None
            record['revealed'] = False
            aps = [p for p in device.props[WIRELESS_IFACE]['AccessPoints'] if str(p) != path]
            self.update_list_property(device, WIRELESS_IFACE, 'AccessPoints', aps)
            device.EmitSignal(WIRELESS_IFACE, 'AccessPointRemoved', 'o', [path])
            self.network_keys.pop(path, None)
            self.mock.object_manager_emit_removed(path)
            self.mock.RemoveObject(path)

    def access_point_for(self, device_path, ssid):
        '''The first access point in the device's reach that broadcasts the SSID, or None.'''
        for candidate in dbusmock.get_object(device_path).props[WIRELESS_IFACE]['AccessPoints']:
            if bytes(dbusmock.get_object(candidate).props[AP_IFACE]['Ssid']) == ssid:
                return str(candidate)
        return None

    def request_scan(self, device_path, options=None):
        self.scan_requests[device_path] += 1
        ssids = self.scan_ssids(options or {})
        state = int(dbusmock.get_object(device_path).props[DEVICE_IFACE]['State'])
        # As the daemon: no scan while the radio is off or the device not yet back.
        if not self.wireless_enabled() or state < STATE_DISCONNECTED:
            raise error('Device.NotAllowed', 'Scanning not allowed while unavailable')
        behaviour = self.scan_behaviour[device_path]
        if behaviour == 'refuse':
            raise error('Device.NotAllowed', 'Scanning not allowed while already scanning')
        if behaviour == 'never':
            return
        if behaviour == 'leave':
            # NetworkManager stopping part-way: its connection closes before it answers
            # (the caller gets NoReply), and the bus carries on without it.
            self.left_bus = True
            dbusmock.get_object(device_path).connection.close()
            return
        self.scan_ssid_requests[device_path] = [bytes(s).decode('utf-8', 'replace') for s in ssids]
        self.scan_later(device_path, self.scan_delay_ms, ssids)

    @staticmethod
    def scan_ssids(options):
        '''The SSIDs a scan is to probe for by name (RequestScan's "ssids", "aay"), checked
        as the daemon checks them.'''
        if 'ssids' not in options:
            return []
        value = options['ssids']
        if not isinstance(value, dbus.Array) or value.signature not in ('ay',):
            raise error('Device.InvalidArgument', "Invalid 'ssids' scan option: not an array of byte arrays")
        ssids = [bytes(int(b) for b in ssid) for ssid in value]
        if any(len(ssid) > 32 for ssid in ssids):
            raise error('Device.InvalidArgument', 'SSID in scan options longer than 32 bytes')
        return ssids

    def scan_later(self, device_path, delay_ms, ssids=()):
        '''A scan of the device that ends `delay_ms` from now.'''
        add_timer(self.scans, device_path, delay_ms, self.finish_scan, device_path, ssids)

    def cancel_scans(self, device_path):
        cancel_timers(self.scans, device_path)

    def scans_under_way(self):
        return {path for path, ids in self.scans.items() if ids}

    def finish_scan(self, device_path, ssids):
        '''A scan's end: what is in the air is listed (a hidden network by its name only when
        the scan asked for it), then LastScan changes, as the daemon announces it.'''
        device = dbusmock.get_object(device_path)
        if not self.wireless_enabled() or int(device.props[DEVICE_IFACE]['State']) < STATE_DISCONNECTED:
            return
        found = False
        for record in self.in_air.get(device_path, []):
            was = self.heard_ssid(record)
            if record['desc'].get('hidden') and ssid_bytes(record['desc'].get('ssid'),
                                                           record['desc'].get('ssid_hex')) in ssids:
                record['revealed'] = True
            if record['path'] is None:
                self.list_access_point(device_path, record)
                found = True
            elif self.heard_ssid(record) != was:
                self.update_props(dbusmock.get_object(record['path']), AP_IFACE,
                                  {'Ssid': dbus.ByteArray(self.heard_ssid(record))})
                found = True
        self.update_props(device, WIRELESS_IFACE, {'LastScan': dbus.Int64(_boottime_ms())})
        self.resume_after_scan(device_path)
        if found:
            # Networks in sight again: the daemon looks for one to connect by itself.
            self.schedule_autoconnect(device_path)
