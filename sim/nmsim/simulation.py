'''The scenario's live state, shared by the simulated objects, and its read-back
(org.tolvane.SimulatedWifi.GetState).'''

import json

import dbus
import dbusmock

from .activation import Activation
from .connections import Connections
from .constants import (AP_IFACE, CONNECTIVITY, DEVICE_IFACE, MANAGER_IFACE, MANAGER_OBJ, PROPERTIES_IFACE,
                        SETTINGS_OBJ, WIRELESS_IFACE)
from .devices import Devices
from .rules import PERMISSION_ACTIONS, plain


class Simulation(Devices, Connections, Activation):
    '''The scenario's live state, shared by all the simulated objects.'''

    def __init__(self, mock, scenario):
        self.mock = mock
        self.scenario = scenario
        self.scan_delay_ms = int(scenario.get('scan_delay_ms', 200))
        self.devices = []          # device paths in order
        self.scan_behaviour = {}   # device path -> complete | refuse | never | leave
        self.left_bus = False      # NetworkManager has left the bus on purpose
        self.scan_requests = {}    # device path -> count
        self.scan_ssid_requests = {}  # device path -> the SSIDs its last requested scan probed for
        self.scans = {}            # device path -> GLib source ids of the scans under way
        # Right after the radio's return the daemon scans by itself this much later.
        self.first_scan_ms = int(scenario.get('first_scan_ms', 1000))
        self.in_air = {}           # device path -> its access points, listed or not (path None)
        self.ap_objects = 0        # access point objects made so far
        self.ap_names = set()
        self.awaiting_scan = {}    # device path -> (active path, connection path) waiting for a scan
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
        # GetPermissions' answers for the caller (the daemon's polkit answers for one
        # kind of user): yes everywhere unless the scenario says otherwise.
        self.permissions = {action: 'yes' for action in PERMISSION_ACTIONS}
        self.permissions.update(scenario.get('permissions', {}))
        self.scenario_timestamps = {}  # connection path -> when the scenario says it last connected
        self.pending = {}          # device path -> GLib source ids of its timed changes
        self.network_keys = {}     # access point path -> the key its network accepts
        # Connections the daemon will not bring back by itself: deactivated by a user
        # ("user"), or refused for want of secrets ("secrets"), until activated by hand.
        self.autoconnect_blocked = {}  # connection path -> why

    def manager(self):
        return dbusmock.get_object(MANAGER_OBJ)

    def settings(self):
        return dbusmock.get_object(SETTINGS_OBJ)

    def wireless_enabled(self):
        return bool(self.manager().props[MANAGER_IFACE]['WirelessEnabled'])

    @staticmethod
    def update_props(obj, iface, values):
        '''Sets properties and announces them, as NetworkManager does.'''
        for name, value in values.items():
            obj.props.setdefault(iface, {})[name] = value
        obj.EmitSignal(PROPERTIES_IFACE, 'PropertiesChanged', 'sa{sv}as',
                       [iface, dbus.Dictionary(values, signature='sv'), dbus.Array([], signature='s')])

    def update_list_property(self, obj, iface, name, values, signature='o'):
        self.update_props(obj, iface, {name: dbus.Array(values, signature=signature)})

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
                'autoconnect': bool(device.props[DEVICE_IFACE].get('Autoconnect', True)),
                'active_connection': connection,
                'active_id': str(dbusmock.get_object(connection).nm_settings['connection'].get('id')) if connection else None,
                'scan_requests': self.scan_requests[path],
                'last_scan': int(device.props[WIRELESS_IFACE]['LastScan']),
                'scan_ssids': self.scan_ssid_requests.get(path, []),
                'access_points': [plain(dbusmock.get_object(ap).props[AP_IFACE]['Ssid'])
                                  for ap in device.props[WIRELESS_IFACE]['AccessPoints']],
            })
        connections = []
        for path in self.connections:
            connections.append({'path': path, 'settings': plain(dbusmock.get_object(path).nm_settings),
                                'readable': path not in self.unreadable,
                                'autoconnect_blocked': self.autoconnect_blocked.get(path)})
        return json.dumps({
            'wireless_enabled': self.wireless_enabled(),
            'connectivity': int(self.manager().props[MANAGER_IFACE].get('Connectivity', 0)),
            # False while a timed change (activation, the radio's return, a reconnection, a scan) is under way.
            'settled': not any(self.pending.values()) and not any(self.scans.values()),
            'devices': devices,
            'connections': connections,
        }, ensure_ascii=False)
