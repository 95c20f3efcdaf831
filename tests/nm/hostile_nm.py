#!/usr/bin/python3
'''A hostile NetworkManager on a private bus: it owns NetworkManager's name but answers
in the wrong shapes, never answers, or leaves. Run as a service:

    hostile_nm.py serve MODE ADDRESS

MODE: ass (a{ss} where a{sv} belongs, as for ao, s for v), aas (aas where ao belongs,
strings where numbers belong), silent (no reply ever), leave (drops off the bus at the
first call).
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


def serve(mode, address):
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(address)
    name = dbus.service.BusName(NM, bus)
    objects = [Hostile(name, path, mode) for path in
               ('/org/freedesktop', MANAGER, DEVICE, SETTINGS, CONNECTION)]
    print('ready', flush=True)
    GLib.MainLoop().run()
    del objects


if __name__ == '__main__':
    if len(sys.argv) == 4 and sys.argv[1] == 'serve':
        serve(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
