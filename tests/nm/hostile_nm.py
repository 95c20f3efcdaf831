#!/usr/bin/python3
'''A hostile NetworkManager on a private bus: it owns NetworkManager's name but answers
in the wrong shapes, never answers, or leaves. Run as a service:

    hostile_nm.py serve MODE ADDRESS

Every call answered wrong:
  ass      a{ss} where a{sv} belongs, as for ao, s for v
  aas      aas where ao belongs, strings where numbers belong
  silent   no reply ever
  leave    drops off the bus at the first call

A NetworkManager that answers well (one Wi-Fi device, wlan0, activated on "Home", the
one saved connection) but for one thing:
  devices-au, devices-at   the device list (Devices, GetDevices) is a list of numbers
  devices-empty            there are no devices
  devices-100k             100,000 devices are listed; all but the first are not there
  devices-silent           10 devices are listed, and none of them ever answers
  connectivity-string      CheckConnectivity answers the string "4"
  objects-5000             5,000 access points in reach (all "Home") and 5,000 saved
                           connections listed; all but the first connection are not there
  slow                     every answer comes after 2.5 s
'''

import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NM = 'org.freedesktop.NetworkManager'
PROPS = 'org.freedesktop.DBus.Properties'
MANAGER = '/org/freedesktop/NetworkManager'
DEVICE = '/org/freedesktop/NetworkManager/Devices/1'
SETTINGS = '/org/freedesktop/NetworkManager/Settings'
CONNECTION = '/org/freedesktop/NetworkManager/Settings/1'


class Hostile(dbus.service.Object):
    '''Every method of every path answers through answer(); the mode decides how.'''

    def __init__(self, bus, path, mode):
        super().__init__(bus, path)
        self.mode = mode

    def answer(self, good, bad, reply, error):
        if self.mode == 'silent':
            return  # the reply never comes
        if self.mode == 'leave':
            os._exit(0)  # gone, with the call unanswered
        reply(bad)

    # ObjectManager
    @dbus.service.method('org.freedesktop.DBus.ObjectManager',
                         async_callbacks=('reply', 'error'))
    def GetManagedObjects(self, reply, error):
        if self.mode == 'ass':
            value = dbus.Dictionary({dbus.ObjectPath(DEVICE): {'org.freedesktop.NetworkManager.Device':
                                                               {'DeviceType': '2'}}}, signature='oa{sa{ss}}')
        else:
            value = dbus.Dictionary({
                dbus.ObjectPath(MANAGER): {NM: {'Devices': dbus.Array([['/a', '/b']] * 1000, signature='as')}},
                dbus.ObjectPath(DEVICE): {
                    'org.freedesktop.NetworkManager.Device': {'DeviceType': 'wifi', 'Interface': dbus.UInt32(3),
                                                              'State': 'up'},
                    'org.freedesktop.NetworkManager.Device.Wireless': {
                        'AccessPoints': dbus.Array([['/x']], signature='as')}},
                dbus.ObjectPath(SETTINGS): {'org.freedesktop.NetworkManager.Settings': {
                    'Connections': dbus.Array([['/c']], signature='as')}},
            }, signature='oa{sa{sv}}')
        self.answer(None, value, lambda v: reply(v), error)

    # No out_signature anywhere: dbus-python then takes each reply's signature from the
    # value sent, so one method can answer in whatever shape the mode calls for.
    @dbus.service.method(PROPS, in_signature='s', async_callbacks=('reply', 'error'),
                         byte_arrays=True)
    def GetAll(self, interface, reply, error):
        if self.mode == 'ass':
            value = dbus.Dictionary({'Devices': DEVICE, 'DeviceType': '2', 'Interface': 'wlan0'}, signature='ss')
        else:
            value = dbus.Dictionary({'Devices': dbus.Array([[DEVICE]] * 1000, signature='as'),
                                     'Connections': dbus.Array([[CONNECTION]], signature='as'),
                                     'DeviceType': 'wifi', 'Interface': dbus.UInt32(1), 'State': 'up',
                                     'ActiveConnection': 'none', 'WirelessEnabled': 'yes',
                                     'AccessPoints': dbus.Array([['/x']], signature='as')}, signature='sv')
        self.answer(None, value, lambda v: reply(v), error)

    @dbus.service.method(PROPS, in_signature='ss', async_callbacks=('reply', 'error'))
    def Get(self, interface, name, reply, error):
        self.answer(None, 'up' if self.mode == 'ass' else dbus.Array([['x']], signature='as'), reply, error)

    @dbus.service.method(PROPS, in_signature='ssv', async_callbacks=('reply', 'error'))
    def Set(self, interface, name, value, reply, error):
        self.answer(None, 'refused' if self.mode == 'ass' else dbus.UInt32(7), reply, error)

    # Manager
    @dbus.service.method(NM, async_callbacks=('reply', 'error'))
    def GetDevices(self, reply, error):
        value = dbus.Array([DEVICE], signature='s') if self.mode == 'ass' else \
            dbus.Array([[DEVICE]] * 1000, signature='as')
        self.answer(None, value, reply, error)

    @dbus.service.method(NM, in_signature='ooo', async_callbacks=('reply', 'error'))
    def ActivateConnection(self, connection, device, specific, reply, error):
        self.answer(None, 'active', reply, error)

    @dbus.service.method(NM, async_callbacks=('reply', 'error'))
    def CheckConnectivity(self, reply, error):
        self.answer(None, 'full', reply, error)

    # Device
    @dbus.service.method('org.freedesktop.NetworkManager.Device',
                         async_callbacks=('reply', 'error'))
    def Disconnect(self, reply, error):
        self.answer(None, 'done', reply, error)

    @dbus.service.method('org.freedesktop.NetworkManager.Device.Wireless', in_signature='a{sv}',
                         async_callbacks=('reply', 'error'))
    def RequestScan(self, options, reply, error):
        self.answer(None, 'scanning', reply, error)

    # Settings
    @dbus.service.method('org.freedesktop.NetworkManager.Settings',
                         async_callbacks=('reply', 'error'))
    def ListConnections(self, reply, error):
        value = dbus.Array([CONNECTION], signature='s') if self.mode == 'ass' else \
            dbus.Array([[CONNECTION]] * 1000, signature='as')
        self.answer(None, value, reply, error)

    @dbus.service.method('org.freedesktop.NetworkManager.Settings', in_signature='a{sa{sv}}',
                         async_callbacks=('reply', 'error'))
    def AddConnection(self, settings, reply, error):
        self.answer(None, 'added', reply, error)

    @dbus.service.method('org.freedesktop.NetworkManager.Settings.Connection',
                         async_callbacks=('reply', 'error'))
    def GetSettings(self, reply, error):
        value = dbus.Dictionary({'connection': {'id': 'Home'}}, signature='sa{ss}')
        self.answer(None, value, reply, error)

    @dbus.service.method('org.freedesktop.NetworkManager.Settings.Connection', in_signature='s',
                         async_callbacks=('reply', 'error'))
    def GetSecrets(self, name, reply, error):
        value = dbus.Dictionary({name: {'psk': 'x'}}, signature='sa{ss}')
        self.answer(None, value, reply, error)


# ----- a NetworkManager that answers well but for one thing

WELL_FORMED = ('devices-au', 'devices-at', 'devices-empty', 'devices-100k', 'devices-silent',
               'connectivity-string', 'objects-5000', 'slow')
DEVICE_IFACE = 'org.freedesktop.NetworkManager.Device'
WIRELESS_IFACE = 'org.freedesktop.NetworkManager.Device.Wireless'
AP_IFACE = 'org.freedesktop.NetworkManager.AccessPoint'
ACTIVE_IFACE = 'org.freedesktop.NetworkManager.Connection.Active'
SETTINGS_IFACE = 'org.freedesktop.NetworkManager.Settings'
CONNECTION_IFACE = 'org.freedesktop.NetworkManager.Settings.Connection'
ACCESS_POINT = '/org/freedesktop/NetworkManager/AccessPoint/1'
ACTIVE = '/org/freedesktop/NetworkManager/ActiveConnection/1'
SLOW_MS = 2500
MANY_OBJECTS = 5000


def device_list(mode):
    '''What Devices and GetDevices answer in this mode.'''
    if mode in ('devices-au', 'devices-at'):
        return dbus.Array([1, 2, 3], signature=mode[-1])
    if mode == 'devices-empty':
        return dbus.Array([], signature='o')
    if mode == 'devices-100k':
        return dbus.Array([DEVICE] + [f'/org/freedesktop/NetworkManager/Devices/{n}' for n in range(2, 100001)],
                          signature='o')
    if mode == 'devices-silent':
        return dbus.Array([f'/org/freedesktop/NetworkManager/Devices/{n}' for n in range(1, 11)], signature='o')
    return dbus.Array([DEVICE], signature='o')


def access_points(mode):
    '''What the Wi-Fi device's AccessPoints answers in this mode.'''
    count = MANY_OBJECTS if mode == 'objects-5000' else 1
    return dbus.Array([ACCESS_POINT] + [f'/org/freedesktop/NetworkManager/AccessPoint/{n}'
                                        for n in range(2, count + 1)], signature='o')


def connections(mode):
    '''What the settings' Connections and ListConnections answer in this mode.'''
    count = MANY_OBJECTS if mode == 'objects-5000' else 1
    return dbus.Array([CONNECTION] + [f'/org/freedesktop/NetworkManager/Settings/{n}'
                                      for n in range(2, count + 1)], signature='o')


class WellFormed(dbus.service.Object):
    '''One object of a NetworkManager that keeps to its API, except for what the mode
    changes; each object answers for the interfaces its path stands for.'''

    def __init__(self, bus, path, mode, devices):
        super().__init__(bus, path)
        self.path = path
        self.mode = mode
        self.devices = devices

    def silent(self):
        return self.mode == 'devices-silent' and self.path.startswith('/org/freedesktop/NetworkManager/Devices/')

    def answer(self, reply, *value):
        if self.silent():
            return  # the reply never comes
        if self.mode == 'slow':
            GLib.timeout_add(SLOW_MS, lambda: reply(*value) and False)
        else:
            reply(*value)

    def properties(self, interface):
        if interface == NM:
            return {'Devices': self.devices, 'WirelessEnabled': True, 'WirelessHardwareEnabled': True,
                    'ActiveConnections': dbus.Array([ACTIVE], signature='o'), 'Connectivity': dbus.UInt32(4),
                    'Version': '1.42.4'}
        if interface == DEVICE_IFACE:
            return {'DeviceType': dbus.UInt32(2), 'Interface': 'wlan0', 'State': dbus.UInt32(100),
                    'ActiveConnection': dbus.ObjectPath(ACTIVE), 'Driver': 'hostile'}
        if interface == WIRELESS_IFACE:
            return {'AccessPoints': access_points(self.mode),
                    'PermHwAddress': '02:00:00:00:0b:ad', 'LastScan': dbus.Int64(1000)}
        if interface == AP_IFACE:
            return {'Ssid': dbus.ByteArray(b'Home'), 'Flags': dbus.UInt32(1), 'WpaFlags': dbus.UInt32(0),
                    'RsnFlags': dbus.UInt32(0x108), 'Mode': dbus.UInt32(2), 'Strength': dbus.Byte(80)}
        if interface == ACTIVE_IFACE:
            return {'Connection': dbus.ObjectPath(CONNECTION), 'State': dbus.UInt32(2),
                    'Devices': dbus.Array([DEVICE], signature='o')}
        if interface == SETTINGS_IFACE:
            return {'Connections': connections(self.mode)}
        return {}

    def interfaces(self):
        return {MANAGER: [NM], DEVICE: [DEVICE_IFACE, WIRELESS_IFACE], ACCESS_POINT: [AP_IFACE],
                ACTIVE: [ACTIVE_IFACE], SETTINGS: [SETTINGS_IFACE]}.get(self.path, [])

    @dbus.service.method('org.freedesktop.DBus.ObjectManager', async_callbacks=('reply', 'error'))
    def GetManagedObjects(self, reply, error):
        tree = {}
        for path in (MANAGER, DEVICE, ACCESS_POINT, ACTIVE, SETTINGS):
            if path == DEVICE and self.mode in ('devices-empty', 'devices-silent'):
                continue
            tree[dbus.ObjectPath(path)] = {interface: dbus.Dictionary(self.properties(interface), signature='sv')
                                           for interface in OBJECTS[path].interfaces()}
        # The access points beyond the first are in the tree only, each like the first.
        for path in access_points(self.mode)[1:]:
            tree[path] = {AP_IFACE: dbus.Dictionary(self.properties(AP_IFACE), signature='sv')}
        self.answer(reply, dbus.Dictionary(tree, signature='oa{sa{sv}}'))

    @dbus.service.method(PROPS, in_signature='s', async_callbacks=('reply', 'error'))
    def GetAll(self, interface, reply, error):
        self.answer(reply, dbus.Dictionary(self.properties(interface), signature='sv'))

    @dbus.service.method(PROPS, in_signature='ss', out_signature='v', async_callbacks=('reply', 'error'))
    def Get(self, interface, name, reply, error):
        self.answer(reply, self.properties(interface)[name])

    @dbus.service.method(PROPS, in_signature='ssv', async_callbacks=('reply', 'error'))
    def Set(self, interface, name, value, reply, error):
        self.answer(reply)

    @dbus.service.method(NM, async_callbacks=('reply', 'error'))
    def GetDevices(self, reply, error):
        self.answer(reply, self.devices)

    @dbus.service.method(NM, in_signature='ooo', async_callbacks=('reply', 'error'))
    def ActivateConnection(self, connection, device, specific, reply, error):
        self.answer(reply, dbus.ObjectPath(ACTIVE))

    @dbus.service.method(NM, async_callbacks=('reply', 'error'))
    def CheckConnectivity(self, reply, error):
        self.answer(reply, dbus.String('4') if self.mode == 'connectivity-string' else dbus.UInt32(4))

    @dbus.service.method(DEVICE_IFACE, async_callbacks=('reply', 'error'))
    def Disconnect(self, reply, error):
        self.answer(reply)

    @dbus.service.method(WIRELESS_IFACE, in_signature='a{sv}', async_callbacks=('reply', 'error'))
    def RequestScan(self, options, reply, error):
        self.answer(reply)
        # The scan is over at once: the inventory waits for no bound.
        self.PropertiesChanged(WIRELESS_IFACE, {'LastScan': dbus.Int64(2000)}, [])

    @dbus.service.signal(PROPS, signature='sa{sv}as')
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    @dbus.service.method(SETTINGS_IFACE, async_callbacks=('reply', 'error'))
    def ListConnections(self, reply, error):
        self.answer(reply, connections(self.mode))

    @dbus.service.method(SETTINGS_IFACE, in_signature='a{sa{sv}}', async_callbacks=('reply', 'error'))
    def AddConnection(self, settings, reply, error):
        self.answer(reply, dbus.ObjectPath(CONNECTION))

    @dbus.service.method(CONNECTION_IFACE, async_callbacks=('reply', 'error'))
    def GetSettings(self, reply, error):
        self.answer(reply, dbus.Dictionary({
            'connection': dbus.Dictionary({'id': 'Home', 'type': '802-11-wireless',
                                           'uuid': '0b5c4a52-76f1-4a6e-9d3c-2d2f1c3e4b5a',
                                           'timestamp': dbus.UInt64(1700000000)}, signature='sv'),
            '802-11-wireless': dbus.Dictionary({'ssid': dbus.ByteArray(b'Home'), 'mode': 'infrastructure',
                                                'security': '802-11-wireless-security'}, signature='sv'),
            '802-11-wireless-security': dbus.Dictionary({'key-mgmt': 'wpa-psk'}, signature='sv'),
        }, signature='sa{sv}'))

    @dbus.service.method(CONNECTION_IFACE, in_signature='s', async_callbacks=('reply', 'error'))
    def GetSecrets(self, name, reply, error):
        self.answer(reply, dbus.Dictionary({name: dbus.Dictionary({'psk': 'hostile-psk'}, signature='sv')},
                                           signature='sa{sv}'))

    @dbus.service.method(CONNECTION_IFACE, in_signature='a{sa{sv}}', async_callbacks=('reply', 'error'))
    def Update(self, settings, reply, error):
        self.answer(reply)


OBJECTS = {}


def serve(mode, address):
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(address)
    name = dbus.service.BusName(NM, bus)
    if mode in WELL_FORMED:
        devices = device_list(mode)
        paths = ['/org/freedesktop', MANAGER, ACCESS_POINT, ACTIVE, SETTINGS, CONNECTION]
        # In the silent mode the listed devices are there, but never answer.
        paths += [str(path) for path in devices] if mode == 'devices-silent' else [DEVICE]
        for path in paths:
            OBJECTS[path] = WellFormed(name, path, mode, devices)
    else:
        for path in ('/org/freedesktop', MANAGER, DEVICE, SETTINGS, CONNECTION):
            OBJECTS[path] = Hostile(name, path, mode)
    print('ready', flush=True)
    GLib.MainLoop().run()


if __name__ == '__main__':
    if len(sys.argv) == 4 and sys.argv[1] == 'serve':
        serve(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
