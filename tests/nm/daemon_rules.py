#!/usr/bin/python3
'''What NetworkManager refuses and keeps, as one table of D-Bus calls: AddConnection
with invalid keys or security the other settings do not allow (the error name), Update
dropping secrets it is not sent, GetSecrets on settings with and without secrets, a
caller's connection.timestamp ignored, the activation of a network no access point in
reach broadcasts failing; and what it brings up by itself and what holds that back:
a device's Disconnect, DeactivateConnection, an activation that fails for want of
secrets, an update that brings them. Runs against the simulation by default, or against
the real daemon with --bus ADDRESS (with a Wi-Fi device for the activation row, and
with --device IFACE, a software device it manages, for the autoconnect rows), so the
simulation can be checked against what it stands in for.
'''

import argparse
import json
import os
import sys
import time

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from netsh_table import (CONNECTION_IFACE, EAP, NM, PSK, SECURITY, SETTINGS_IFACE, SETTINGS_PATH, WEP,  # noqa: E402
                         daemon_bus, wifi)

INVALID = 'org.freedesktop.NetworkManager.Settings.Connection.InvalidProperty'
MISSING_SETTING = 'org.freedesktop.NetworkManager.Settings.Connection.MissingSetting'
NOT_FOUND = 'org.freedesktop.NetworkManager.Settings.Connection.SettingNotFound'
NO_SECRETS = 'org.freedesktop.NetworkManager.AgentManager.NoSecrets'
MANAGER_PATH = '/org/freedesktop/NetworkManager'
DEVICE_IFACE = NM + '.Device'
ACTIVE_IFACE = NM + '.Connection.Active'
PROPERTIES_IFACE = 'org.freedesktop.DBus.Properties'
NOT_ACTIVE = NM + '.Device.NotActive'
ACTIVATED, FAILED = 100, 120
REASON_NO_SECRETS = 7

# The simulation for this table: a Wi-Fi device that sees the networks the autoconnect
# rows connect to, each taking one key. It brings connections up by itself in the
# daemon's order (priority, then the most recent).
SCENARIO = {
    'activation_ms': 300,
    'autoconnect_ms': 100,
    'reconnect': 'priority',
    'devices': [{'interface': 'wlan0', 'access_points': [
        {'ssid': f'Rules {name}', 'security': 'wpa2-psk', 'key': 'rules-key-1'} for name in 'ABC']}],
}

# (name, settings, the error name or None when accepted)
ADD_ROWS = [
    ('psk 8', wifi('R', 'R', PSK('12345678')), None),
    ('psk 7', wifi('R', 'R', PSK('1234567')), INVALID),
    ('psk 63', wifi('R', 'R', PSK('x' * 63)), None),
    ('psk 64 not hex', wifi('R', 'R', PSK('x' * 64)), INVALID),
    ('psk 64 hex', wifi('R', 'R', PSK('ab' * 32)), None),
    ('psk 65', wifi('R', 'R', PSK('x' * 65)), INVALID),
    ('wep key 5', wifi('R', 'R', dict(WEP, **{'wep-key0': 'abcde'})), None),
    ('wep key 6', wifi('R', 'R', dict(WEP, **{'wep-key0': 'abcdef'})), INVALID),
    ('wep key 10 not hex', wifi('R', 'R', dict(WEP, **{'wep-key0': 'abcdefghij'})), INVALID),
    ('wpa-psk with shared auth', wifi('R', 'R', dict(PSK('12345678'), **{'auth-alg': 'shared'})), INVALID),
    ('wpa-eap without 802-1x', wifi('R', 'R', {'key-mgmt': 'wpa-eap'}), MISSING_SETTING),
    ('wpa-eap with 802-1x', wifi('R', 'R', {'key-mgmt': 'wpa-eap'}, EAP), None),
]


def call_error(function, *arguments):
    try:
        return None, function(*arguments)
    except dbus.exceptions.DBusException as error:
        return error.get_dbus_name(), None


def secrets_of(bus, path, name):
    connection = dbus.Interface(bus.get_object(NM, path), CONNECTION_IFACE)
    error, secrets = call_error(connection.GetSecrets, name)
    # The daemon names every setting of the connection in its answer, empty but for
    # the one asked for: the empty ones are compared apart (see setting_names_of).
    return error or {str(k): {str(a): str(b) for a, b in v.items()} for k, v in secrets.items() if v}


def setting_names_of(bus, path, name):
    connection = dbus.Interface(bus.get_object(NM, path), CONNECTION_IFACE)
    return sorted(str(k) for k in connection.GetSecrets(name)), sorted(str(k) for k in connection.GetSettings())


def run(bus, simulated, link):
    settings = dbus.Interface(bus.get_object(NM, SETTINGS_PATH), SETTINGS_IFACE)
    failures = []

    def check(name, actual, expected):
        print(('ok   ' if actual == expected else 'FAIL ') + name)
        if actual != expected:
            failures.append(name)
            print(f'     {actual!r}, expected {expected!r}')

    for name, connection, expected in ADD_ROWS:
        error, path = call_error(settings.AddConnection, connection)
        check('AddConnection: ' + name, error, expected)
        if path:
            dbus.Interface(bus.get_object(NM, path), CONNECTION_IFACE).Delete()

    # GetSecrets: the setting's secrets, every other setting named and empty; an error
    # for a setting without secrets (no agent can supply any) and for a missing one.
    wep = settings.AddConnection(wifi('Wep', 'Wep', WEP))
    open_path = settings.AddConnection(wifi('Open', 'Open'))
    try:
        check('GetSecrets: wep', secrets_of(bus, wep, SECURITY),
              {SECURITY: {'wep-key0': '0123456789', 'wep-key1': 'fedcba9876'}})
        names, settings_names = setting_names_of(bus, wep, SECURITY)
        check('GetSecrets: names every setting', names, settings_names)
        check('GetSecrets: a setting without secrets', secrets_of(bus, wep, 'connection'), NO_SECRETS)
        check('GetSecrets: the security of an open network', secrets_of(bus, open_path, SECURITY), NOT_FOUND)
        # An update carrying one secret drops the others.
        connection = dbus.Interface(bus.get_object(NM, wep), CONNECTION_IFACE)
        current = connection.GetSettings()
        current[SECURITY]['wep-key0'] = 'abcde'
        connection.Update(current)
        check('Update with one secret drops the rest', secrets_of(bus, wep, SECURITY), {SECURITY: {'wep-key0': 'abcde'}})
        # An update carrying none keeps them all.
        connection.Update(connection.GetSettings())
        check('Update without secrets keeps them', secrets_of(bus, wep, SECURITY), {SECURITY: {'wep-key0': 'abcde'}})
    finally:
        for path in (wep, open_path):
            dbus.Interface(bus.get_object(NM, path), CONNECTION_IFACE).Delete()
    check_timestamps(bus, settings, check)
    check_default_values(bus, settings, check)
    check_activation_out_of_reach(bus, settings, check, simulated)
    check_autoconnect(bus, settings, check, link)
    return failures


def timestamp_of(bus, path):
    general = dbus.Interface(bus.get_object(NM, path), CONNECTION_IFACE).GetSettings()['connection']
    return int(general.get('timestamp', 0))


def check_timestamps(bus, settings, check):
    '''The time of the last activation is the daemon's: a caller's is ignored.'''
    stamped = wifi('Stamped', 'Stamped', PSK('12345678'))
    stamped['connection']['timestamp'] = dbus.UInt64(1000)
    path = settings.AddConnection(stamped)
    try:
        check('AddConnection ignores a timestamp', timestamp_of(bus, path), 0)
        connection = dbus.Interface(bus.get_object(NM, path), CONNECTION_IFACE)
        current = connection.GetSettings()
        current['connection']['timestamp'] = dbus.UInt64(2000)
        connection.Update(current)
        check('Update ignores a timestamp', timestamp_of(bus, path), 0)
    finally:
        dbus.Interface(bus.get_object(NM, path), CONNECTION_IFACE).Delete()


# Properties whose value a reader must assume when GetSettings leaves them out.
DEFAULTED = (('connection', 'autoconnect', dbus.Boolean(True), dbus.Boolean(False)),
             ('connection', 'autoconnect-priority', dbus.Int32(0), dbus.Int32(5)),
             ('802-11-wireless', 'hidden', dbus.Boolean(False), dbus.Boolean(True)),
             (SECURITY, 'wep-tx-keyidx', dbus.UInt32(0), dbus.UInt32(1)))


def check_default_values(bus, settings, check):
    '''GetSettings leaves out a property that holds its default value, even one the
    caller gave; any other value is there.'''
    for row, column in (('at their defaults', 2), ('set otherwise', 3)):
        connection = wifi('Defaults', 'Defaults', WEP)
        for setting, key, *values in DEFAULTED:
            connection[setting][key] = values[column - 2]
        path = settings.AddConnection(connection)
        try:
            current = dbus.Interface(bus.get_object(NM, path), CONNECTION_IFACE).GetSettings()
            present = [f'{setting}.{key}' for setting, key, *_ in DEFAULTED if key in current.get(setting, {})]
            expected = [] if column == 2 else [f'{setting}.{key}' for setting, key, *_ in DEFAULTED]
            check(f'GetSettings: values {row}', present, expected)
        finally:
            dbus.Interface(bus.get_object(NM, path), CONNECTION_IFACE).Delete()


def check_activation_out_of_reach(bus, settings, check, simulated):
    '''Accepted, then failed: the device goes to failed for "SSID not found", then to
    disconnected for no reason of its own (as a real Wi-Fi device does), the active
    connection ends deactivated, never activated.'''
    manager = dbus.Interface(bus.get_object(NM, MANAGER_PATH), NM)
    devices = [d for d in manager.GetDevices()
               if int(bus.get_object(NM, d).Get(DEVICE_IFACE, 'DeviceType',
                                                dbus_interface='org.freedesktop.DBus.Properties')) == 2]
    if not devices:
        # A real daemon on a machine without Wi-Fi has no device to try it on; the
        # simulation always has one.
        if simulated:
            check('activation out of reach: a Wi-Fi device', None, 'a device')
        else:
            print('skip activation out of reach: the daemon has no Wi-Fi device')
        return
    device_states, active_states = [], []
    loop = GLib.MainLoop()

    def device_changed(new, old, reason, path=None):
        if path == str(devices[0]):
            device_states.append((int(new), int(reason)))
            if int(new) == 30 and any(state == 120 for state, _ in device_states):
                loop.quit()

    def active_changed(state, reason, path=None):
        active_states.append((path, int(state), int(reason)))

    receivers = [bus.add_signal_receiver(device_changed, 'StateChanged', DEVICE_IFACE, NM, path_keyword='path'),
                 bus.add_signal_receiver(active_changed, 'StateChanged', ACTIVE_IFACE, NM, path_keyword='path')]
    path = settings.AddConnection(wifi('Nowhere Near', 'Nowhere Near 4711', PSK('12345678')))
    try:
        error, active = call_error(manager.ActivateConnection, path, devices[0], '/')
        check('activation out of reach: accepted', error, None)
        GLib.timeout_add_seconds(90, loop.quit)
        loop.run()
        check('activation out of reach: the device fails for "SSID not found"',
              [s for s in device_states if s[0] in (100, 120, 30)], [(120, 53), (30, 0)])
        check('activation out of reach: the active connection ends deactivated',
              [(state, reason) for p, state, reason in active_states if p == str(active) and state in (2, 4)],
              [(4, 3)])
        check('activation out of reach: no timestamp', timestamp_of(bus, path), 0)
    finally:
        for receiver in receivers:
            receiver.remove()
        dbus.Interface(bus.get_object(NM, path), CONNECTION_IFACE).Delete()


# ----- What the daemon brings up by itself, and what holds that back

class Link:
    """The device the autoconnect rows use and connections that can come up on it.
    The rules are the daemon's device and connection policy, the same for every kind of
    device, so the real daemon shows them on a software device of its own (a veth end)
    and the simulation on its Wi-Fi device. Connections are added not to connect by
    themselves (the daemon would bring a new one up at once), are given a history by
    being activated by hand, and are set to connect by themselves afterwards."""

    def __init__(self, bus, settings, device):
        self.bus = bus
        self.settings = settings
        self.device = device
        self.manager = dbus.Interface(bus.get_object(NM, MANAGER_PATH), NM)
        self.states = []  # (state, reason) of the device, as its signals tell them
        self.receiver = bus.add_signal_receiver(self._changed, 'StateChanged', DEVICE_IFACE, NM,
                                                path=str(device))
        self.made = []

    def _changed(self, new, old, reason):
        self.states.append((int(new), int(reason)))

    def close(self):
        self.receiver.remove()

    def device_property(self, name):
        return self.bus.get_object(NM, self.device).Get(DEVICE_IFACE, name, dbus_interface=PROPERTIES_IFACE)

    def set_autoconnect(self, allowed):
        self.bus.get_object(NM, self.device).Set(DEVICE_IFACE, 'Autoconnect', dbus.Boolean(allowed),
                                                 dbus_interface=PROPERTIES_IFACE)

    def disconnect(self):
        return call_error(dbus.Interface(self.bus.get_object(NM, self.device), DEVICE_IFACE).Disconnect)[0]

    def active(self):
        """(the connection active on the device or None, the device's state)."""
        active = str(self.device_property('ActiveConnection'))
        connection = None
        if active != '/':
            try:
                connection = str(self.bus.get_object(NM, active).Get(ACTIVE_IFACE, 'Connection',
                                                                     dbus_interface=PROPERTIES_IFACE))
            except dbus.exceptions.DBusException:
                pass  # gone meanwhile
        return connection, int(self.device_property('State'))

    def wait(self, what, predicate, seconds=60):
        """Runs the main loop (so signals arrive) until predicate holds."""
        context = GLib.MainContext.default()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            while context.pending():
                context.iteration(False)
            if predicate():
                return True
            context.iteration(False) or time.sleep(0.02)
        print(f'     gave up waiting for {what}: device at {self.active()}, states {self.states}')
        return False

    def connected(self, path):
        return lambda: self.active() == (path, ACTIVATED)

    def activate(self, path):
        self.manager.ActivateConnection(path, self.device, '/')

    def bring_up(self, path):
        """Activated by hand to its end: the connection has been connected on the device."""
        self.activate(path)
        return self.wait('an activation by hand', self.connected(path))

    def update(self, path, changes):
        connection = dbus.Interface(self.bus.get_object(NM, path), CONNECTION_IFACE)
        current = connection.GetSettings()
        for setting, values in changes.items():
            current.setdefault(setting, dbus.Dictionary({}, signature='sv')).update(values)
        connection.Update(current)

    def let_connect_by_itself(self, *paths):
        for path in paths:
            self.update(path, {'connection': {'autoconnect': dbus.Boolean(True)}})

    def add(self, settings):
        path = self.settings.AddConnection(settings)
        self.made.append(path)
        return path

    def clean(self):
        """No connection of the row's left, the device free to connect by itself."""
        for path in self.made:
            call_error(dbus.Interface(self.bus.get_object(NM, path), CONNECTION_IFACE).Delete)
        self.made = []
        if not bool(self.device_property('Autoconnect')):
            self.set_autoconnect(True)
        self.wait('the device to be free', lambda: self.active() == (None, 30))
        self.states = []


class SimulatedWifiLink(Link):
    """The simulation's Wi-Fi device, on the networks of this table's scenario."""

    def connection(self, name, priority=0):
        return self.add(wifi(name, f'Rules {name}', PSK('rules-key-1'),
                             {'connection': {'autoconnect': dbus.Boolean(False),
                                             'autoconnect-priority': dbus.Int32(priority)}}))

    def refused_connection(self, name, priority=0):
        """One the network refuses for its key, which had connected before (the
        simulation brings back only a connection that has)."""
        path = self.connection(name, priority)
        self.bring_up(path)
        self.update(path, {SECURITY: {'psk': 'wrong-key-22'}})
        return path

    def secrets(self):
        return {SECURITY: {'psk': 'rules-key-1'}}


class LabWifiLink(Link):
    """A real Wi-Fi device with real networks in reach (the realwifi label's guest):
    --networks names, for the rows' connections A, B and C, a network each with the key
    it takes; C is brought up once with its key and then given a wrong one."""

    def __init__(self, bus, settings, device, networks):
        super().__init__(bus, settings, device)
        self.networks = networks

    def connection(self, name, priority=0):
        network = self.networks[name]
        settings = {
            'connection': {'id': f'Rules {name}', 'type': '802-11-wireless', 'autoconnect': dbus.Boolean(False),
                           'autoconnect-priority': dbus.Int32(priority)},
            '802-11-wireless': {'ssid': dbus.ByteArray(bytes.fromhex(network['ssid_hex'])),
                                'mode': 'infrastructure'},
        }
        if network.get('psk'):
            settings[SECURITY] = {'key-mgmt': 'wpa-psk', 'psk': network['psk']}
            settings['802-11-wireless']['security'] = SECURITY
        return self.add(settings)

    def refused_connection(self, name, priority=0):
        path = self.connection(name, priority)
        self.bring_up(path)
        self.update(path, {SECURITY: {'psk': 'wrong-key-22'}})
        return path

    def secrets(self):
        return {SECURITY: {'psk': self.networks['C']['psk']}}


class WiredLink(Link):
    """A software Ethernet device of the real daemon's: connections bound to it with
    addresses of their own, and one with 802.1X but no password, which no secret
    agent (there is none) can supply."""

    count = 0

    def connection(self, name, priority=0, extra=None):
        WiredLink.count += 1
        interface = str(self.device_property('Interface'))
        settings = {
            'connection': {'id': f'Rules {name}', 'type': '802-3-ethernet', 'interface-name': interface,
                           'autoconnect': dbus.Boolean(False), 'autoconnect-priority': dbus.Int32(priority)},
            '802-3-ethernet': {},
            'ipv4': {'method': 'manual', 'address-data': dbus.Array(
                [{'address': f'10.77.{WiredLink.count}.1', 'prefix': dbus.UInt32(24)}], signature='a{sv}')},
            'ipv6': {'method': 'ignore'},
        }
        settings.update(extra or {})
        return self.add(settings)

    def refused_connection(self, name, priority=0):
        return self.connection(name, priority, {'802-1x': {
            'eap': dbus.Array(['peap'], signature='s'), 'identity': 'alice', 'phase2-auth': 'mschapv2'}})

    def secrets(self):
        return {'802-1x': {'password': 'rules-secret-1'}}


def device_by_interface(bus, manager, name):
    for path in manager.GetDevices():
        if str(bus.get_object(NM, path).Get(DEVICE_IFACE, 'Interface', dbus_interface=PROPERTIES_IFACE)) == name:
            return path
    sys.exit(f'NetworkManager has no device {name}')


def check_autoconnect(bus, settings, check, link):
    if link is None:
        print('skip autoconnect rows: no --device given (a device the daemon manages)')
        return
    for row in (disconnect_rows, deactivate_rows, failed_activation_rows, new_secrets_rows):
        try:
            row(link, check)
        finally:
            link.clean()
    link.close()


def disconnect_rows(link, check):
    """Device.Disconnect keeps the device from connecting by itself (its Autoconnect
    property goes false) and the connection it ends from coming back by itself; the
    device may again once Autoconnect is set or a connection is activated on it by
    hand, the connection only once it is activated by hand."""
    a, b = link.connection('A', priority=5), link.connection('B')
    link.bring_up(b)
    link.bring_up(a)
    link.let_connect_by_itself(a, b)
    check('Disconnect: accepted', link.disconnect(), None)
    link.wait('the device to be disconnected', lambda: link.active() == (None, 30))
    check('Disconnect: the device no longer connects by itself', bool(link.device_property('Autoconnect')), False)
    check('Disconnect: a device not active refuses it', link.disconnect(), NOT_ACTIVE)
    # Both are to connect by themselves and have connected; the one disconnected comes
    # first (the higher priority, the more recent), so the other coming shows it held back.
    link.set_autoconnect(True)
    link.wait('a connection to come up by itself', lambda: link.active()[1] == ACTIVATED)
    check('Disconnect: with Autoconnect set again, the other connection comes, not the one ended',
          link.active(), (b, ACTIVATED))
    link.disconnect()
    link.activate(a)
    link.wait('the activation by hand', link.connected(a))
    check('Disconnect: an activation by hand lets the device connect by itself again',
          (link.active(), bool(link.device_property('Autoconnect'))), ((a, ACTIVATED), True))


def deactivate_rows(link, check):
    """DeactivateConnection ends that connection for good (until it is activated by
    hand), not the device's connecting by itself: another connection comes up at once."""
    a, b = link.connection('A', priority=5), link.connection('B')
    link.bring_up(b)
    link.bring_up(a)
    link.let_connect_by_itself(a, b)
    link.manager.DeactivateConnection(link.device_property('ActiveConnection'))
    link.wait('another connection to come up by itself', link.connected(b), 30)
    check('DeactivateConnection: the device brings up another connection by itself, not the one ended',
          (link.active(), bool(link.device_property('Autoconnect'))), ((b, ACTIVATED), True))


def failed_activation_rows(link, check):
    """An activation that fails for want of secrets: the device is free again and the
    connection active before comes back by itself at once; the refused one, though it
    comes first, is held back."""
    b = link.connection('B')
    refused = link.refused_connection('C', priority=5)
    link.bring_up(b)
    link.let_connect_by_itself(b, refused)
    link.states = []
    error, _ = call_error(link.activate, refused)
    check('failed activation: accepted', error, None)
    link.wait('the connection active before to come back', lambda: (
        (FAILED, REASON_NO_SECRETS) in link.states and link.active() == (b, ACTIVATED)))
    check('failed activation: it fails for want of secrets', (FAILED, REASON_NO_SECRETS) in link.states, True)
    check('failed activation: the connection active before comes back by itself, not the refused one',
          link.active(), (b, ACTIVATED))


def new_secrets_rows(link, check):
    """A connection refused for want of secrets is tried again by itself as soon as an
    update brings secrets."""
    refused = link.refused_connection('C')
    link.states = []
    link.activate(refused)
    link.wait('the activation to fail', lambda: (FAILED, REASON_NO_SECRETS) in link.states
              and link.active() == (None, 30))
    link.let_connect_by_itself(refused)
    link.states = []
    link.update(refused, link.secrets())
    link.wait('the connection to be tried again', lambda: link.active()[0] == refused, 30)
    check('new secrets: an update that brings them has the refused connection tried again at once',
          link.active()[0], refused)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--bus')
    parser.add_argument('--device', help='with --bus: the interface of a device the daemon manages that the '
                                         'autoconnect rows may connect and disconnect (a veth end, or with '
                                         '--networks a Wi-Fi device)')
    parser.add_argument('--networks', help='with --device of a Wi-Fi device: a JSON file naming for A, B and C a '
                                           'network in reach, {"ssid_hex": ..., "psk": ...} (no psk: open); C '
                                           'secured')
    parser.add_argument('--sim-wifi', default=os.path.join(os.path.dirname(__file__), '../../scripts/sim-wifi'))
    options = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    with daemon_bus(options.bus, options.sim_wifi, SCENARIO) as address:
        bus = dbus.bus.BusConnection(address)
        settings = dbus.Interface(bus.get_object(NM, SETTINGS_PATH), SETTINGS_IFACE)
        manager = dbus.Interface(bus.get_object(NM, MANAGER_PATH), NM)
        if not options.bus:
            link = SimulatedWifiLink(bus, settings, device_by_interface(bus, manager, 'wlan0'))
        elif options.device and options.networks:
            with open(options.networks, encoding='utf-8') as networks:
                link = LabWifiLink(bus, settings, device_by_interface(bus, manager, options.device),
                                   json.load(networks))
        elif options.device:
            link = WiredLink(bus, settings, device_by_interface(bus, manager, options.device))
        else:
            link = None
        failures = run(bus, simulated=not options.bus, link=link)
    print(f'{len(failures)} row(s) failed')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
