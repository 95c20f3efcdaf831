'''The simulated NetworkManager: python-dbusmock's NetworkManager template, filled
from a scenario file, with what the template lacks of NetworkManager's documented
behaviour added: scans that end by updating LastScan, GetSecrets in its documented
shape, Update/Update2, AddConnection, device Disconnect, the WirelessEnabled radio
switch with the reconnection that follows it, and ActivateConnection.

The state can be read back with org.tolvane.SimulatedWifi.GetState on
/org/freedesktop (a JSON text), see sim/README.md.
'''

import json
import time
import uuid

import dbus
import dbusmock
from dbusmock.templates import networkmanager as nm_template
# The template's mock-control methods (AddWiFiDevice, SetProperty, ...) stay available.
from dbusmock.templates.networkmanager import *  # noqa: F401,F403 pylint: disable=wildcard-import,unused-wildcard-import

from gi.repository import GLib

BUS_NAME = nm_template.BUS_NAME
MAIN_OBJ = nm_template.MAIN_OBJ
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

MANAGER_OBJ = nm_template.MANAGER_OBJ
MANAGER_IFACE = nm_template.MANAGER_IFACE
SETTINGS_OBJ = nm_template.SETTINGS_OBJ
SETTINGS_IFACE = nm_template.SETTINGS_IFACE
DEVICE_IFACE = nm_template.DEVICE_IFACE
WIRELESS_IFACE = nm_template.WIRELESS_DEVICE_IFACE
AP_IFACE = nm_template.ACCESS_POINT_IFACE
CONNECTION_IFACE = nm_template.CSETTINGS_IFACE
ACTIVE_IFACE = nm_template.ACTIVE_CONNECTION_IFACE
PROPERTIES_IFACE = 'org.freedesktop.DBus.Properties'
SIM_IFACE = 'org.tolvane.SimulatedWifi'

STATE_UNAVAILABLE = 20
STATE_DISCONNECTED = 30
STATE_PREPARE = 40
STATE_CONFIG = 50
STATE_NEED_AUTH = 60
STATE_IP_CONFIG = 70
STATE_ACTIVATED = 100
STATE_FAILED = 120
ACTIVE_ACTIVATING = 1
ACTIVE_ACTIVATED = 2
ACTIVE_DEACTIVATED = 4
REASON_NONE = 0
REASON_USER_REQUESTED = 39
REASON_RADIO_OFF = 2
REASON_NO_SECRETS = 7
REASON_SSID_NOT_FOUND = 53
# NMActiveConnectionStateReason: the device it ran on failed or disconnected.
ACTIVE_REASON_DEVICE_DISCONNECTED = 3

SECRET_KEYS = {
    '802-11-wireless-security': ('psk', 'wep-key0', 'wep-key1', 'wep-key2', 'wep-key3', 'leap-password'),
    '802-1x': ('password', 'private-key-password', 'phase2-private-key-password'),
}

# Access point flags for the scenario's security shorthands.
SECURITY_FLAGS = {
    'open': (0, 0, 0),
    'wep': (1, 0, 0),
    'wpa-psk': (1, 0x144, 0),
    'wpa2-psk': (1, 0, 0x188),
    'wpa-wpa2-psk': (1, 0x144, 0x18c),
    'wpa2-eap': (1, 0, 0x288),
    'wpa3-sae': (1, 0, 0x488),
    'owe': (0, 0, 0x888),
}

MODES = {'adhoc': 1, 'infrastructure': 2, 'ap': 3}

# NMConnectivityState, as CheckConnectivity and the Connectivity property give it.
CONNECTIVITY = {'unknown': 0, 'none': 1, 'portal': 2, 'limited': 3, 'full': 4}
# NMState: disconnected, connected (site only), connected (global).
NM_STATE_DISCONNECTED = 20
NM_STATE_CONNECTED_SITE = 60
NM_STATE_CONNECTED_GLOBAL = 70

# Properties GetSettings leaves out while they hold these values, their defaults.
DEFAULT_VALUES = {
    'connection': {'autoconnect': True, 'autoconnect-priority': 0, 'timestamp': 0, 'read-only': False},
    '802-11-wireless': {'hidden': False},
    '802-11-wireless-security': {'wep-tx-keyidx': 0, 'wep-key-type': 0, 'psk-flags': 0, 'wep-key-flags': 0},
}
KEY_MGMT_VALUES = ('none', 'ieee8021x', 'wpa-psk', 'sae', 'owe', 'wpa-eap', 'wpa-eap-suite-b-192')


def _boottime_ms():
    return int(time.clock_gettime(time.CLOCK_BOOTTIME) * 1000)


def _error(name, message):
    return dbus.exceptions.DBusException(message, name='org.freedesktop.NetworkManager.' + name)


def _invalid(setting, key, why='property is invalid'):
    # How the daemon names a connection that fails its verification.
    return _error('Settings.Connection.InvalidProperty', f'{setting}.{key}: {why}')


def _text(value):
    return str(value) if value is not None else ''


def wpa_psk_valid(psk):
    '''The daemon's rule: 8 to 63 bytes, or 64 hexadecimal digits.'''
    raw = psk.encode('utf-8')
    if len(raw) == 64:
        return all(c in b'0123456789abcdefABCDEF' for c in raw)
    return 8 <= len(raw) <= 63


def wep_key_valid(key, key_type):
    '''The daemon's rule: as a key (type 1, or 0 unknown) 10 or 26 hexadecimal digits or
    5 or 13 printable ASCII characters; as a passphrase (type 2) 1 to 64 bytes.'''
    raw = key.encode('utf-8')
    if key_type == 2:
        return 1 <= len(raw) <= 64
    if len(raw) in (10, 26):
        return all(c in b'0123456789abcdefABCDEF' for c in raw)
    if len(raw) in (5, 13):
        return all(0x20 <= c < 0x7f for c in raw)
    return False


def verify_connection(settings):
    '''Refuses what the daemon's own verification refuses, with its error names.'''
    general = settings.get('connection', {})
    if 'id' not in general or not str(general['id']):
        raise _error('Settings.Connection.MissingProperty', 'connection.id: property is missing')
    if str(general.get('type', '802-11-wireless')) != '802-11-wireless':
        return
    wireless = settings.get('802-11-wireless')
    if wireless is None:
        raise _error('Settings.Connection.MissingSetting', '802-11-wireless: setting is required')
    ssid = wireless.get('ssid')
    if ssid is None or not 1 <= len(ssid) <= 32:
        raise _invalid('802-11-wireless', 'ssid', 'SSID length is out of range <1-32> bytes')
    security = settings.get('802-11-wireless-security')
    if security is None:
        if '802-1x' in settings:
            raise _error('Settings.Connection.MissingSetting', '802-11-wireless-security: setting is required')
        return
    key_mgmt = _text(security.get('key-mgmt'))
    if not key_mgmt:
        raise _error('Settings.Connection.MissingProperty', '802-11-wireless-security.key-mgmt: property is missing')
    if key_mgmt not in KEY_MGMT_VALUES:
        raise _invalid('802-11-wireless-security', 'key-mgmt', f"'{key_mgmt}' is not a valid value for the property")
    auth_alg = _text(security.get('auth-alg'))
    if auth_alg == 'shared' and key_mgmt not in ('none', 'ieee8021x'):
        raise _invalid('802-11-wireless-security', 'auth-alg',
                       f"a connection using 'shared' authentication cannot use 'key-mgmt' '{key_mgmt}'")
    if auth_alg == 'leap' and key_mgmt != 'ieee8021x':
        raise _invalid('802-11-wireless-security', 'auth-alg',
                       f"a connection using 'leap' authentication requires 'key-mgmt' 'ieee8021x'")
    if key_mgmt in ('ieee8021x', 'wpa-eap', 'wpa-eap-suite-b-192') and auth_alg != 'leap' \
            and '802-1x' not in settings:
        raise _error('Settings.Connection.MissingSetting',
                     f"802-11-wireless-security.key-mgmt: '{key_mgmt}' security requires '802-1x' setting presence")
    tx_index = int(security.get('wep-tx-keyidx', 0))
    if tx_index > 3:
        raise _invalid('802-11-wireless-security', 'wep-tx-keyidx')
    key_type = int(security.get('wep-key-type', 0))
    if key_type > 2:
        raise _invalid('802-11-wireless-security', 'wep-key-type')
    for i in range(4):
        key = _text(security.get(f'wep-key{i}'))
        if key and not wep_key_valid(key, key_type):
            raise _invalid('802-11-wireless-security', f'wep-key{i}')
    psk = _text(security.get('psk'))
    # The daemon checks the length of a WPA-PSK key only; SAE passwords have no such rule.
    if psk and key_mgmt == 'wpa-psk' and not wpa_psk_valid(psk):
        raise _invalid('802-11-wireless-security', 'psk')


def _plain(value):
    '''A D-Bus value as plain JSON-able Python.'''
    if isinstance(value, dbus.ByteArray):
        return bytes(value).decode('utf-8', 'replace')
    if isinstance(value, (bytes, bytearray)):
        return bytes(value).decode('utf-8', 'replace')
    if isinstance(value, dbus.Array) and value.signature == 'y':
        return bytes(int(b) for b in value).decode('utf-8', 'replace')
    if isinstance(value, dict):
        return {str(k): _plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [_plain(v) for v in value]
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, int):
        return int(value)
    if isinstance(value, float):
        return float(value)
    return str(value)


def _connection_ssid(settings):
    return bytes(int(b) for b in settings.get('802-11-wireless', {}).get('ssid', b''))


def _offered_key(settings):
    '''The key a connection offers its network: the PSK, or the WEP key at the transmit
    index; None for a connection without one.'''
    security = settings.get('802-11-wireless-security', {})
    if 'psk' in security:
        return str(security['psk'])
    key = security.get(f'wep-key{int(security.get("wep-tx-keyidx", 0))}')
    return None if key is None else str(key)


def _ssid_bytes(text=None, hex_text=None):
    if hex_text is not None:
        return bytes.fromhex(hex_text)
    return (text or '').encode('utf-8')


class Simulation:
    '''The scenario's live state, shared by all the simulated objects.'''

    def __init__(self, mock, scenario):
        self.mock = mock
        self.scenario = scenario
        self.scan_delay_ms = int(scenario.get('scan_delay_ms', 200))
        self.devices = []          # device paths in order
        self.scan_behaviour = {}   # device path -> complete | refuse | never | leave
        self.left_bus = False      # NetworkManager has left the bus on purpose
        self.scan_requests = {}    # device path -> count
        self.connections = []      # connection paths in order
        self.activated = {}        # device path -> connection path -> number of its last activation there
        self.active_count = 0
        self.connection_count = 0
        # How long the changes take that take time on a real system.
        self.activation_ms = int(scenario.get('activation_ms', 600))
        self.radio_on_ms = int(scenario.get('radio_on_ms', 300))
        self.autoconnect_ms = int(scenario.get('autoconnect_ms', 200))
        # Which connection NetworkManager brings back by itself: recent, priority or none.
        self.reconnect = scenario.get('reconnect', 'recent')
        self.connectivity = CONNECTIVITY[scenario.get('connectivity', 'full')]
        self.unreadable = set()    # connection paths this caller may not read
        self.scenario_timestamps = {}  # connection path -> when the scenario says it last connected
        self.pending = {}          # device path -> GLib source ids of its timed changes
        self.network_keys = {}     # access point path -> the key its network accepts

    # ----- helpers
    def manager(self):
        return dbusmock.get_object(MANAGER_OBJ)

    def settings(self):
        return dbusmock.get_object(SETTINGS_OBJ)

    def wireless_enabled(self):
        return bool(self.manager().props[MANAGER_IFACE]['WirelessEnabled'])

    def device_by_interface(self, name):
        for path in self.devices:
            if dbusmock.get_object(path).props[DEVICE_IFACE]['Interface'] == name:
                return path
        return None

    def connection_by_id(self, conn_id):
        for path in self.connections:
            if dbusmock.get_object(path).nm_settings['connection']['id'] == conn_id:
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

    @staticmethod
    def update_props(obj, iface, values):
        '''Sets properties and announces them, as NetworkManager does.'''
        for name, value in values.items():
            obj.props.setdefault(iface, {})[name] = value
        obj.EmitSignal(PROPERTIES_IFACE, 'PropertiesChanged', 'sa{sv}as',
                       [iface, dbus.Dictionary(values, signature='sv'), dbus.Array([], signature='s')])

    def update_list_property(self, obj, iface, name, values, signature='o'):
        self.update_props(obj, iface, {name: dbus.Array(values, signature=signature)})

    # ----- devices and access points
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
            ('RequestScan', 'a{sv}', '', lambda obj, options: self.request_scan(obj.path)),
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
            ('Disconnect', '', '', lambda obj: self.disconnect_device(obj.path)),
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
        path = f'/org/freedesktop/NetworkManager/AccessPoint/{device_index + 1}_{ap_index + 1}'
        flags, wpa, rsn = SECURITY_FLAGS[desc.get('security', 'open')]
        flags = desc.get('flags', flags)
        wpa = desc.get('wpa_flags', wpa)
        rsn = desc.get('rsn_flags', rsn)
        mode = desc.get('mode', 'infrastructure')
        mode = MODES.get(mode, mode) if isinstance(mode, str) else mode
        ssid = _ssid_bytes(desc.get('ssid'), desc.get('ssid_hex'))
        self.mock.AddObject(path, AP_IFACE, {
            'Flags': dbus.UInt32(flags),
            'WpaFlags': dbus.UInt32(wpa),
            'RsnFlags': dbus.UInt32(rsn),
            'Ssid': dbus.ByteArray(ssid),
            'Frequency': dbus.UInt32(desc.get('frequency', 2437)),
            'HwAddress': dbus.String(desc.get('bssid', f'0A:00:00:{device_index:02X}:{ap_index // 256:02X}:{ap_index % 256:02X}')),
            'Mode': dbus.UInt32(mode),
            'MaxBitrate': dbus.UInt32(desc.get('max_bitrate', 270000)),
            'Bandwidth': dbus.UInt32(20),
            'Strength': dbus.Byte(int(desc.get('strength', 50))),
            'LastSeen': dbus.Int32(int(time.clock_gettime(time.CLOCK_BOOTTIME))),
        }, [])
        self.mock.object_manager_emit_added(path)
        if 'key' in desc:
            self.network_keys[path] = str(desc['key'])
        device = dbusmock.get_object(device_path)
        aps = list(device.props[WIRELESS_IFACE]['AccessPoints']) + [dbus.ObjectPath(path)]
        self.update_list_property(device, WIRELESS_IFACE, 'AccessPoints', aps)
        device.EmitSignal(WIRELESS_IFACE, 'AccessPointAdded', 'o', [path])

    def request_scan(self, device_path):
        self.scan_requests[device_path] += 1
        if not self.wireless_enabled():
            raise _error('Device.NotAllowed', 'Scanning not allowed while unavailable')
        behaviour = self.scan_behaviour[device_path]
        if behaviour == 'refuse':
            raise _error('Device.NotAllowed', 'Scanning not allowed while already scanning')
        if behaviour == 'never':
            return
        if behaviour == 'leave':
            # NetworkManager stopping part-way: its connection closes before it answers
            # (the caller gets NoReply), and the bus carries on without it.
            self.left_bus = True
            dbusmock.get_object(device_path).connection.close()
            return

        def finish():
            self.update_props(dbusmock.get_object(device_path), WIRELESS_IFACE,
                              {'LastScan': dbus.Int64(_boottime_ms())})
            return False

        GLib.timeout_add(self.scan_delay_ms, finish)

    # ----- connections
    def add_connection(self, settings, readable=True, history=False):
        '''settings: setting name -> key -> D-Bus value, secrets included. history: the
        settings come from the scenario, whose timestamp models earlier connections.'''
        settings = {str(k): dict(v) for k, v in settings.items()}
        verify_connection(settings)
        connection = settings.setdefault('connection', {})
        if not history:
            # The daemon keeps the time of the last activation itself and ignores a
            # caller's: a new connection has never connected.
            connection.pop('timestamp', None)
        connection.setdefault('uuid', dbus.String(str(uuid.uuid4())))
        connection.setdefault('type', dbus.String('802-11-wireless'))
        connection.setdefault('autoconnect', dbus.Boolean(True))
        path = f'{SETTINGS_OBJ}/{self.connection_count + 1}'
        self.connection_count += 1
        self.mock.AddObject(path, CONNECTION_IFACE, {
            'Unsaved': False,
            'Flags': dbus.UInt32(0),
            'Filename': dbus.String(f'/etc/NetworkManager/system-connections/{connection.get("id", "")}.nmconnection'),
        }, [
            ('GetSettings', '', 'a{sa{sv}}', lambda obj: self.public_settings(self.readable(obj).nm_settings)),
            ('GetSecrets', 's', 'a{sa{sv}}', lambda obj, name: self.secrets(self.readable(obj).nm_settings, name)),
            ('Update', 'a{sa{sv}}', '', lambda obj, new: self.update_connection(self.readable(obj), new)),
            ('UpdateUnsaved', 'a{sa{sv}}', '', lambda obj, new: self.update_connection(self.readable(obj), new)),
            ('Update2', 'a{sa{sv}}ua{sv}', 'a{sv}',
             lambda obj, new, flags, args: (self.update_connection(self.readable(obj), new),
                                            dbus.Dictionary({}, signature='sv'))[1]),
            ('Delete', '', '', lambda obj: self.delete_connection(self.readable(obj).path)),
            ('ClearSecrets', '', '', lambda obj: None),
            ('Save', '', '', lambda obj: None),
        ])
        obj = dbusmock.get_object(path)
        obj.nm_settings = settings
        if not readable:
            self.unreadable.add(path)
        self.connections.append(path)
        self.mock.object_manager_emit_added(path)
        settings_obj = self.settings()
        self.update_list_property(settings_obj, SETTINGS_IFACE, 'Connections', self.connections)
        settings_obj.EmitSignal(SETTINGS_IFACE, 'NewConnection', 'o', [path])
        self.refresh_available_connections()
        return dbus.ObjectPath(path)

    @staticmethod
    def public_settings(settings):
        '''As GetSettings answers: without secrets, and without the properties that hold
        their default value, which the daemon leaves out (a reader must assume them).'''
        public = {}
        for name, values in settings.items():
            hidden = SECRET_KEYS.get(name, ())
            defaults = DEFAULT_VALUES.get(name, {})
            public[name] = dbus.Dictionary({k: v for k, v in values.items()
                                            if k not in hidden and not (k in defaults and v == defaults[k])},
                                           signature='sv')
        return dbus.Dictionary(public, signature='sa{sv}')

    def readable(self, obj):
        '''Another user's private connection: listed, but its settings are refused.'''
        if obj.path in self.unreadable:
            raise _error('Settings.PermissionDenied', 'uid 65534 has no permission to perform this operation')
        return obj

    @staticmethod
    def secrets(settings, setting_name):
        '''As the daemon answers: the secrets of a setting the connection has; an error
        when it holds none (no secret agent runs here) and for a setting it lacks, e.g.
        the security setting of an open network.'''
        name = str(setting_name)
        if name not in settings:
            raise _error('Settings.Connection.SettingNotFound',
                         f"Connection didn't have requested setting '{name}'.")
        values = settings[name]
        kept = {}
        for key in SECRET_KEYS.get(name, ()):
            if key not in values:
                continue
            flags_key = 'wep-key-flags' if key.startswith('wep-key') else (
                'psk-flags' if key == 'psk' else key + '-flags')
            # Secrets kept by an agent (flag 1) or never saved (flag 4) are not handed out.
            if int(values.get(flags_key, 0)) & 5:
                continue
            kept[key] = values[key]
        if not kept:
            # Nothing saved for it and no secret agent to ask: the daemon's answer.
            raise _error('AgentManager.NoSecrets', 'No agents were available for this request.')
        # Every setting of the connection is named, empty but for the one asked for.
        answer = {str(other): dbus.Dictionary({}, signature='sv') for other in settings}
        answer[name] = dbus.Dictionary(kept, signature='sv')
        return dbus.Dictionary(answer, signature='sa{sv}')

    def update_connection(self, obj, new_settings):
        new = {str(k): dict(v) for k, v in new_settings.items()}
        verify_connection(new)
        # The daemon keeps the saved secrets only when the update carries none at all;
        # an update with any secret replaces them all, dropping those it leaves out.
        sent_secrets = any(key in new.get(name, {}) for name, keys in SECRET_KEYS.items() for key in keys)
        if not sent_secrets:
            for name, keys in SECRET_KEYS.items():
                for key in keys:
                    if key in obj.nm_settings.get(name, {}) and name in new:
                        new[name][key] = obj.nm_settings[name][key]
        general = new.setdefault('connection', {})
        general.setdefault('uuid', obj.nm_settings['connection'].get('uuid'))
        # The time of the last activation is the daemon's record, not the caller's.
        general.pop('timestamp', None)
        if 'timestamp' in obj.nm_settings['connection']:
            general['timestamp'] = obj.nm_settings['connection']['timestamp']
        obj.nm_settings = new
        obj.EmitSignal(CONNECTION_IFACE, 'Updated', '', [])
        self.refresh_available_connections()

    def delete_connection(self, path):
        for device_path in self.devices:
            if self.active_connection_of(device_path) == path:
                self.disconnect_device(device_path)
        self.connections.remove(path)
        settings_obj = self.settings()
        self.update_list_property(settings_obj, SETTINGS_IFACE, 'Connections', self.connections)
        settings_obj.EmitSignal(SETTINGS_IFACE, 'ConnectionRemoved', 'o', [path])
        obj = dbusmock.get_object(path)
        obj.EmitSignal(CONNECTION_IFACE, 'Removed', '', [])
        self.mock.object_manager_emit_removed(path)
        self.mock.RemoveObject(path)
        self.refresh_available_connections()

    def refresh_available_connections(self):
        for device_path in self.devices:
            device = dbusmock.get_object(device_path)
            name = device.props[DEVICE_IFACE]['Interface']
            usable = [p for p in self.connections
                      if dbusmock.get_object(p).nm_settings['connection'].get('type') == '802-11-wireless'
                      and dbusmock.get_object(p).nm_settings['connection'].get('interface-name', name) in ('', name)]
            self.update_list_property(device, DEVICE_IFACE, 'AvailableConnections', usable)

    # ----- activation
    def access_point_for(self, device_path, ssid):
        '''The first access point in the device's reach that broadcasts the SSID, or None.'''
        for candidate in dbusmock.get_object(device_path).props[WIRELESS_IFACE]['AccessPoints']:
            if bytes(dbusmock.get_object(candidate).props[AP_IFACE]['Ssid']) == ssid:
                return str(candidate)
        return None

    def active_connection_of(self, device_path):
        active = str(dbusmock.get_object(device_path).props[DEVICE_IFACE]['ActiveConnection'])
        if active == '/':
            return None
        return str(dbusmock.get_object(active).props[ACTIVE_IFACE]['Connection'])

    def activate(self, connection_path, device_path, specific_object='/', immediate=False):
        connection_path = str(connection_path)
        if connection_path not in self.connections:
            raise _error('UnknownConnection', f'Connection {connection_path} does not exist')
        settings = dbusmock.get_object(connection_path).nm_settings
        if str(device_path) in ('', '/'):
            bound = settings['connection'].get('interface-name')
            device_path = self.device_by_interface(bound) if bound else (self.devices[0] if self.devices else None)
        device_path = str(device_path) if device_path else None
        if device_path not in self.devices:
            raise _error('UnknownDevice', 'No suitable device found for this connection')
        device = dbusmock.get_object(device_path)
        if int(device.props[DEVICE_IFACE]['State']) <= STATE_UNAVAILABLE:
            raise _error('UnknownDevice', f'Device {device.props[DEVICE_IFACE]["Interface"]} is not available')
        if self.active_connection_of(device_path):
            self.disconnect_device(device_path)

        ssid = _connection_ssid(settings)
        ap_path = self.access_point_for(device_path, ssid)
        if ap_path is None and immediate:
            raise ValueError(f'scenario: connection {settings["connection"].get("id")} is active '
                             f'but no access point in reach of its device broadcasts its SSID')
        key_refused = ap_path in self.network_keys and _offered_key(settings) != self.network_keys[ap_path]
        if key_refused and immediate:
            raise ValueError(f'scenario: connection {settings["connection"].get("id")} is active '
                             f'but its key is not the one its network accepts')
        self.active_count += 1
        active_path = f'/org/freedesktop/NetworkManager/ActiveConnection/{self.active_count}'
        self.mock.AddObject(active_path, ACTIVE_IFACE, {
            'Connection': dbus.ObjectPath(connection_path),
            'SpecificObject': dbus.ObjectPath((ap_path or '/') if str(specific_object) in ('', '/') else specific_object),
            'Id': dbus.String(settings['connection'].get('id', '')),
            'Uuid': dbus.String(settings['connection'].get('uuid', '')),
            'Type': dbus.String(settings['connection'].get('type', '802-11-wireless')),
            'Devices': dbus.Array([dbus.ObjectPath(device_path)], signature='o'),
            'State': dbus.UInt32(ACTIVE_ACTIVATING),
            'StateFlags': dbus.UInt32(0),
            'Default': True,
            'Default6': False,
            'Vpn': False,
            'Ip4Config': dbus.ObjectPath('/'),
            'Ip6Config': dbus.ObjectPath('/'),
            'Dhcp4Config': dbus.ObjectPath('/'),
            'Dhcp6Config': dbus.ObjectPath('/'),
            'Master': dbus.ObjectPath('/'),
        }, [])
        self.mock.object_manager_emit_added(active_path)
        self.update_props(device, DEVICE_IFACE, {'ActiveConnection': dbus.ObjectPath(active_path)})
        self.update_props(device, WIRELESS_IFACE, {'ActiveAccessPoint': dbus.ObjectPath(ap_path or '/')})
        manager = self.manager()
        actives = list(manager.props[MANAGER_IFACE]['ActiveConnections']) + [dbus.ObjectPath(active_path)]
        self.update_list_property(manager, MANAGER_IFACE, 'ActiveConnections', actives)
        self.update_props(manager, MANAGER_IFACE, {'ActivatingConnection': dbus.ObjectPath(active_path)})
        # The answer comes at once; the device then passes through its states as the
        # association, the key exchange and the address configuration take their time.
        self.set_device_state(device_path, STATE_PREPARE, REASON_NONE)
        if ap_path is None:
            # The daemon accepts the request, looks for the network for a while and gives
            # up: the device fails and is disconnected, the active connection ends.
            self.later(device_path, self.activation_ms, self.activation_failed, device_path, active_path,
                       REASON_SSID_NOT_FOUND)
            return dbus.ObjectPath(active_path)
        if key_refused:
            # The access point refuses the key in the handshake; the daemon asks the
            # secret agents for another, none answers, and the activation fails.
            self.later(device_path, self.activation_ms // 3, self.activation_step, device_path, active_path,
                       connection_path, STATE_CONFIG, 0)
            self.later(device_path, 2 * self.activation_ms // 3, self.activation_step, device_path, active_path,
                       connection_path, STATE_NEED_AUTH, 0)
            self.later(device_path, self.activation_ms, self.activation_failed, device_path, active_path,
                       REASON_NO_SECRETS)
            return dbus.ObjectPath(active_path)
        number = self.active_count
        steps = [(STATE_CONFIG, self.activation_ms // 3), (STATE_IP_CONFIG, 2 * self.activation_ms // 3),
                 (STATE_ACTIVATED, self.activation_ms)]
        if immediate or self.activation_ms <= 0:
            for state, _ in steps:
                self.activation_step(device_path, active_path, connection_path, state, number)
        else:
            for state, delay in steps:
                self.later(device_path, delay, self.activation_step, device_path, active_path, connection_path,
                           state, number)
        return dbus.ObjectPath(active_path)

    def later(self, device_path, delay_ms, function, *arguments):
        '''A timed change on a device, dropped when the device's state is changed otherwise.'''
        def run():
            ids.remove(source)
            function(*arguments)
            return False
        ids = self.pending.setdefault(device_path, [])
        source = GLib.timeout_add(max(0, int(delay_ms)), run)
        ids.append(source)

    def cancel_pending(self, device_path):
        for source in self.pending.pop(device_path, []):
            GLib.source_remove(source)

    def activation_failed(self, device_path, active_path, reason):
        if str(dbusmock.get_object(device_path).props[DEVICE_IFACE]['ActiveConnection']) != active_path:
            return
        active = dbusmock.get_object(active_path)
        self.update_props(active, ACTIVE_IFACE, {'State': dbus.UInt32(ACTIVE_DEACTIVATED)})
        active.EmitSignal(ACTIVE_IFACE, 'StateChanged', 'uu',
                          [dbus.UInt32(ACTIVE_DEACTIVATED), dbus.UInt32(ACTIVE_REASON_DEVICE_DISCONNECTED)])
        self.set_device_state(device_path, STATE_FAILED, reason)
        self.disconnect_device(device_path, STATE_DISCONNECTED, reason)

    def activation_step(self, device_path, active_path, connection_path, state, number):
        if str(dbusmock.get_object(device_path).props[DEVICE_IFACE]['ActiveConnection']) != active_path:
            return
        self.set_device_state(device_path, state, REASON_NONE)
        if state != STATE_ACTIVATED:
            return
        # Only a connection that got through counts as connected on the device before.
        self.activated.setdefault(device_path, {})[connection_path] = number
        active = dbusmock.get_object(active_path)
        self.update_props(active, ACTIVE_IFACE, {'State': dbus.UInt32(ACTIVE_ACTIVATED)})
        active.EmitSignal(ACTIVE_IFACE, 'StateChanged', 'uu', [dbus.UInt32(ACTIVE_ACTIVATED), dbus.UInt32(0)])
        if connection_path in self.connections:
            connection = dbusmock.get_object(connection_path)
            # The daemon records when a connection was last connected.
            connection.nm_settings['connection']['timestamp'] = dbus.UInt64(int(time.time()))
        manager = self.manager()
        self.update_props(manager, MANAGER_IFACE, {'ActivatingConnection': dbus.ObjectPath('/'),
                                                   'PrimaryConnection': dbus.ObjectPath(active_path),
                                                   'PrimaryConnectionType': dbus.String('802-11-wireless')})
        self.refresh_connectivity()

    def refresh_connectivity(self):
        connected = any(int(dbusmock.get_object(p).props[DEVICE_IFACE]['State']) == STATE_ACTIVATED
                        for p in self.devices)
        connectivity = self.connectivity if connected else CONNECTIVITY['none']
        if not connected:
            nm_state = NM_STATE_DISCONNECTED
        elif connectivity in (CONNECTIVITY['full'], CONNECTIVITY['unknown']):
            nm_state = NM_STATE_CONNECTED_GLOBAL
        else:
            nm_state = NM_STATE_CONNECTED_SITE
        manager = self.manager()
        values = {}
        if int(manager.props[MANAGER_IFACE].get('Connectivity', -1)) != connectivity:
            values['Connectivity'] = dbus.UInt32(connectivity)
        if int(manager.props[MANAGER_IFACE].get('State', -1)) != nm_state:
            values['State'] = dbus.UInt32(nm_state)
        if values:
            self.update_props(manager, MANAGER_IFACE, values)
            if 'State' in values:
                manager.EmitSignal(MANAGER_IFACE, 'StateChanged', 'u', [dbus.UInt32(nm_state)])
        return connectivity

    def check_connectivity(self):
        return dbus.UInt32(self.refresh_connectivity())

    def disconnect_device(self, device_path, state=STATE_DISCONNECTED, reason=REASON_USER_REQUESTED):
        self.cancel_pending(device_path)
        device = dbusmock.get_object(device_path)
        active = str(device.props[DEVICE_IFACE]['ActiveConnection'])
        if active != '/':
            self.update_props(device, DEVICE_IFACE, {'ActiveConnection': dbus.ObjectPath('/')})
            self.update_props(device, WIRELESS_IFACE, {'ActiveAccessPoint': dbus.ObjectPath('/')})
            manager = self.manager()
            actives = [p for p in manager.props[MANAGER_IFACE]['ActiveConnections'] if str(p) != active]
            self.update_list_property(manager, MANAGER_IFACE, 'ActiveConnections', actives)
            self.mock.object_manager_emit_removed(active)
            self.mock.RemoveObject(active)
        elif state == STATE_DISCONNECTED and int(device.props[DEVICE_IFACE]['State']) == STATE_DISCONNECTED:
            raise _error('Device.NotActive', 'This device is not active')
        self.set_device_state(device_path, state, reason)
        manager = self.manager()
        if str(manager.props[MANAGER_IFACE].get('PrimaryConnection', '/')) == active:
            self.update_props(manager, MANAGER_IFACE, {'PrimaryConnection': dbus.ObjectPath('/'),
                                                       'PrimaryConnectionType': dbus.String('')})
        if str(manager.props[MANAGER_IFACE].get('ActivatingConnection', '/')) == active:
            self.update_props(manager, MANAGER_IFACE, {'ActivatingConnection': dbus.ObjectPath('/')})
        self.refresh_connectivity()

    def deactivate(self, active_path):
        for device_path in self.devices:
            if str(dbusmock.get_object(device_path).props[DEVICE_IFACE]['ActiveConnection']) == str(active_path):
                self.disconnect_device(device_path)
                return
        raise _error('ConnectionNotActive', 'The connection was not active')

    def set_wireless_enabled(self, enabled):
        manager = self.manager()
        turned_on = enabled and not self.wireless_enabled()
        self.update_props(manager, MANAGER_IFACE, {'WirelessEnabled': dbus.Boolean(enabled)})
        for device_path in self.devices:
            if not enabled:
                self.disconnect_device(device_path, STATE_UNAVAILABLE, REASON_RADIO_OFF)
            elif turned_on:
                # The radio takes a moment to come back, and the daemon a moment more
                # before it reconnects by itself.
                self.later(device_path, self.radio_on_ms, self.radio_back, device_path)

    def radio_back(self, device_path):
        if not self.wireless_enabled():
            return
        self.set_device_state(device_path, STATE_DISCONNECTED, REASON_NONE)
        self.later(device_path, self.autoconnect_ms, self.autoconnect, device_path)

    def autoconnect(self, device_path):
        '''What NetworkManager does once a device is available again: of the connections
        set to connect automatically that may use the device, whose network it sees and
        that have connected on it before (in this run, or by the scenario's timestamp), it
        activates the one with the highest autoconnect priority (scenario "reconnect":
        "priority"), or the one connected most recently ("recent"); with "none", none.'''
        if self.reconnect == 'none' or self.active_connection_of(device_path):
            return
        device = dbusmock.get_object(device_path)
        if int(device.props[DEVICE_IFACE]['State']) != STATE_DISCONNECTED:
            return
        name = str(device.props[DEVICE_IFACE]['Interface'])
        candidates = []
        for connection_path in self.connections:
            if connection_path in self.unreadable:
                continue
            settings = dbusmock.get_object(connection_path).nm_settings
            general = settings['connection']
            # Only a network some access point in reach broadcasts.
            if not bool(general.get('autoconnect', True)) \
                    or self.access_point_for(device_path, _connection_ssid(settings)) is None:
                continue
            if str(general.get('interface-name', name)) not in ('', name):
                continue
            here = self.activated.get(device_path, {}).get(connection_path, 0)
            if not here and connection_path in self.scenario_timestamps:
                here = -1  # connected before the scenario began
            if not here:
                continue
            if any(self.active_connection_of(other) == connection_path for other in self.devices):
                continue
            recency = (here > 0, here if here > 0 else self.scenario_timestamps[connection_path])
            priority = int(general.get('autoconnect-priority', 0)) if self.reconnect == 'priority' else 0
            candidates.append((priority, recency, connection_path))
        if candidates:
            self.activate(max(candidates)[2], device_path)

    def manager_property_set(self, obj, iface, name, value):
        if str(iface) == MANAGER_IFACE and str(name) == 'WirelessEnabled':
            self.set_wireless_enabled(bool(value))
            return
        obj_props = obj.props.get(str(iface), {})
        if str(name) not in obj_props:
            raise dbus.exceptions.DBusException('no such property ' + str(name),
                                                name='org.freedesktop.DBus.Error.UnknownProperty')
        self.update_props(obj, str(iface), {str(name): value})

    # ----- read-back
    def state(self):
        devices = []
        for path in self.devices:
            device = dbusmock.get_object(path)
            connection = self.active_connection_of(path)
            devices.append({
                'path': path,
                'interface': str(device.props[DEVICE_IFACE]['Interface']),
                'state': int(device.props[DEVICE_IFACE]['State']),
                'state_reason': int(device.props[DEVICE_IFACE]['StateReason'][1]),
                'active_connection': connection,
                'active_id': str(dbusmock.get_object(connection).nm_settings['connection'].get('id')) if connection else None,
                'scan_requests': self.scan_requests[path],
                'last_scan': int(device.props[WIRELESS_IFACE]['LastScan']),
            })
        connections = []
        for path in self.connections:
            connections.append({'path': path, 'settings': _plain(dbusmock.get_object(path).nm_settings),
                                'readable': path not in self.unreadable})
        return json.dumps({
            'wireless_enabled': self.wireless_enabled(),
            'connectivity': int(self.manager().props[MANAGER_IFACE].get('Connectivity', 0)),
            # False while a timed change (activation, the radio's return, a reconnection) is under way.
            'settled': not any(self.pending.values()),
            'devices': devices,
            'connections': connections,
        }, ensure_ascii=False)


def _connection_settings(desc):
    '''A scenario connection as NetworkManager settings, secrets included.'''
    ssid = _ssid_bytes(desc.get('ssid', desc.get('id')), desc.get('ssid_hex'))
    connection = {
        'id': dbus.String(desc['id']),
        'uuid': dbus.String(desc.get('uuid', str(uuid.uuid5(uuid.NAMESPACE_URL, 'tolvane-sim:' + desc['id'])))),
        'type': dbus.String('802-11-wireless'),
        'autoconnect': dbus.Boolean(desc.get('autoconnect', True)),
    }
    if 'interface' in desc:
        connection['interface-name'] = dbus.String(desc['interface'])
    if 'timestamp' in desc:
        connection['timestamp'] = dbus.UInt64(desc['timestamp'])
    if 'autoconnect_priority' in desc:
        connection['autoconnect-priority'] = dbus.Int32(desc['autoconnect_priority'])
    if 'permissions' in desc:
        connection['permissions'] = dbus.Array(desc['permissions'], signature='s')
    settings = {
        'connection': connection,
        '802-11-wireless': {'ssid': dbus.ByteArray(ssid), 'mode': dbus.String(desc.get('mode', 'infrastructure'))},
    }
    key_mgmt = desc.get('key_mgmt')
    if key_mgmt:
        security = {'key-mgmt': dbus.String(key_mgmt)}
        if 'psk' in desc:
            security['psk'] = dbus.String(desc['psk'])
        if 'psk_flags' in desc:
            security['psk-flags'] = dbus.UInt32(desc['psk_flags'])
        for i in range(4):
            if f'wep_key{i}' in desc:
                security[f'wep-key{i}'] = dbus.String(desc[f'wep_key{i}'])
        if key_mgmt == 'none':
            security['wep-tx-keyidx'] = dbus.UInt32(desc.get('wep_tx_keyidx', 0))
        if 'wep_key_type' in desc:
            security['wep-key-type'] = dbus.UInt32(desc['wep_key_type'])
        if 'auth_alg' in desc:
            security['auth-alg'] = dbus.String(desc['auth_alg'])
        settings['802-11-wireless-security'] = security
        settings['802-11-wireless']['security'] = dbus.String('802-11-wireless-security')
    if 'eap' in desc:
        dot1x = {'eap': dbus.Array(desc['eap'], signature='s')}
        for field, key in (('identity', 'identity'), ('password', 'password'), ('phase2_auth', 'phase2-auth')):
            if field in desc:
                dot1x[key] = dbus.String(desc[field])
        settings['802-1x'] = dot1x
    return settings


def load(mock, parameters):
    with open(parameters['scenario'], encoding='utf-8') as scenario_file:
        scenario = json.load(scenario_file)
    nm_template.load(mock, {
        'Version': '1.42.4',
        'WirelessEnabled': dbus.Boolean(scenario.get('wireless_enabled', True)),
        'Connectivity': dbus.UInt32(CONNECTIVITY['none']),
        'State': dbus.UInt32(NM_STATE_DISCONNECTED),
    })
    sim = Simulation(mock, scenario)
    mock.simulation = sim

    manager = sim.manager()
    manager.AddProperties(MANAGER_IFACE, {
        'AllDevices': dbus.Array([], signature='o'),
        'Capabilities': dbus.Array([], signature='u'),
        'Checkpoints': dbus.Array([], signature='o'),
        'PrimaryConnection': dbus.ObjectPath('/'),
        'PrimaryConnectionType': dbus.String(''),
        'ActivatingConnection': dbus.ObjectPath('/'),
        'Metered': dbus.UInt32(0),
        'ConnectivityCheckAvailable': False,
        'ConnectivityCheckEnabled': False,
        'ConnectivityCheckUri': dbus.String(''),
        'GlobalDnsConfiguration': dbus.Dictionary({}, signature='sv'),
        'RadioFlags': dbus.UInt32(1),
    })
    manager.AddMethods(MANAGER_IFACE, [
        ('GetDevices', '', 'ao', lambda obj: dbus.Array(sim.devices, signature='o')),
        ('GetAllDevices', '', 'ao', lambda obj: dbus.Array(sim.devices, signature='o')),
        ('ActivateConnection', 'ooo', 'o', lambda obj, conn, dev, specific: sim.activate(conn, dev, specific)),
        ('DeactivateConnection', 'o', '', lambda obj, active: sim.deactivate(active)),
        ('CheckConnectivity', '', 'u', lambda obj: sim.check_connectivity()),
        ('AddAndActivateConnection', 'a{sa{sv}}oo', 'oo',
         lambda obj, settings, dev, specific: (lambda conn: (conn, sim.activate(conn, dev, specific)))(
             sim.add_connection(settings))),
    ])
    manager.AddMethods(PROPERTIES_IFACE, [
        ('Set', 'ssv', '', lambda obj, iface, name, value: sim.manager_property_set(obj, iface, name, value)),
    ])
    settings_obj = sim.settings()
    settings_obj.AddMethods(SETTINGS_IFACE, [
        ('ListConnections', '', 'ao', lambda obj: dbus.Array(sim.connections, signature='o')),
        ('AddConnection', 'a{sa{sv}}', 'o', lambda obj, settings: sim.add_connection(settings)),
        ('AddConnectionUnsaved', 'a{sa{sv}}', 'o', lambda obj, settings: sim.add_connection(settings)),
        ('AddConnection2', 'a{sa{sv}}ua{sv}', 'oa{sv}',
         lambda obj, settings, flags, args: (sim.add_connection(settings), dbus.Dictionary({}, signature='sv'))),
        ('GetConnectionByUuid', 's', 'o', lambda obj, conn_uuid: next(
            (dbus.ObjectPath(p) for p in sim.connections
             if str(dbusmock.get_object(p).nm_settings['connection'].get('uuid')) == conn_uuid),
            None) or (_ for _ in ()).throw(_error('Settings.InvalidConnection', 'No connection with that UUID'))),
    ])
    mock.AddMethods(SIM_IFACE, [
        ('GetState', '', 's', lambda obj: sim.state()),
        ('SetScanBehaviour', 'ss', '', lambda obj, name, behaviour: sim.scan_behaviour.__setitem__(
            sim.device_by_interface(name), behaviour)),
    ])

    for index, desc in enumerate(scenario.get('devices', [])):
        sim.add_device(desc, index)
    for desc in scenario.get('connections', []):
        path = sim.add_connection(_connection_settings(desc), readable=desc.get('readable', True), history=True)
        if desc.get('timestamp'):
            sim.scenario_timestamps[str(path)] = int(desc['timestamp'])
    for desc in scenario.get('devices', []):
        if desc.get('active'):
            device = sim.device_by_interface(desc.get('interface'))
            # Connected before we look: no time passes.
            sim.activate(sim.connection_by_id(desc['active']), device, immediate=True)
    sim.refresh_connectivity()
