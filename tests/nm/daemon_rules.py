#!/usr/bin/python3
'''What NetworkManager refuses and keeps, as one table of D-Bus calls: AddConnection
with invalid keys or security the other settings do not allow (the error name), Update
dropping secrets it is not sent, GetSecrets on settings with and without secrets, a
caller's connection.timestamp ignored, the activation of a network no access point in
reach broadcasts failing. Runs against the simulation by default, or against the real
daemon with --bus ADDRESS (with a Wi-Fi device for the activation row), so the
simulation can be checked against what it stands in for.
'''

import argparse
import os
import sys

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


def run(bus, simulated):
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--bus')
    parser.add_argument('--sim-wifi', default=os.path.join(os.path.dirname(__file__), '../../scripts/sim-wifi'))
    options = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    with daemon_bus(options.bus, options.sim_wifi) as address:
        failures = run(dbus.bus.BusConnection(address), simulated=not options.bus)
    print(f'{len(failures)} row(s) failed')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
