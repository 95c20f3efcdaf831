'''Loading a scenario file: the template's objects, the methods the simulation adds to
them, and the scenario's devices, connections and active connections.'''

import json
import uuid

import dbus
import dbusmock
from dbusmock.templates import networkmanager as nm_template

from .constants import (CONNECTIVITY, MANAGER_IFACE, NM_STATE_DISCONNECTED, PROPERTIES_IFACE, SETTINGS_IFACE,
                        SIM_IFACE)
from .rules import error, ssid_bytes
from .simulation import Simulation


def connection_settings(desc):
    '''A scenario connection as NetworkManager settings, secrets included.'''
    ssid = ssid_bytes(desc.get('ssid', desc.get('id')), desc.get('ssid_hex'))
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


def _add_methods(sim):
    '''What the template's objects lack of the daemon's interface, and the simulation's own.'''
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
        ('ActivateConnection', 'ooo', 'o',
         lambda obj, conn, dev, specific: sim.allowed('activate', sim.activate)(conn, dev, specific)),
        ('DeactivateConnection', 'o', '', lambda obj, active: sim.deactivate(active)),
        ('CheckConnectivity', '', 'u', lambda obj: sim.allowed('connectivity', sim.check_connectivity)()),
        ('GetPermissions', '', 'a{ss}', lambda obj: dbus.Dictionary(
            {'org.freedesktop.NetworkManager.' + action: answer for action, answer in sim.permissions.items()},
            signature='ss')),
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
        ('AddConnection', 'a{sa{sv}}', 'o', lambda obj, settings: sim.allowed('settings', sim.add_connection)(settings)),
        ('AddConnectionUnsaved', 'a{sa{sv}}', 'o', lambda obj, settings: sim.add_connection(settings)),
        ('AddConnection2', 'a{sa{sv}}ua{sv}', 'oa{sv}',
         lambda obj, settings, flags, args: (sim.add_connection(settings), dbus.Dictionary({}, signature='sv'))),
        ('GetConnectionByUuid', 's', 'o', lambda obj, conn_uuid: next(
            (dbus.ObjectPath(p) for p in sim.connections
             if str(dbusmock.get_object(p).nm_settings['connection'].get('uuid')) == conn_uuid),
            None) or (_ for _ in ()).throw(error('Settings.InvalidConnection', 'No connection with that UUID'))),
    ])
    sim.mock.AddMethods(SIM_IFACE, [
        ('GetState', '', 's', lambda obj: sim.state()),
        ('SetScanBehaviour', 'ss', '', lambda obj, name, behaviour: sim.scan_behaviour.__setitem__(
            sim.device_by_interface(name), behaviour)),
    ])


def load(mock, parameters):
    '''The template's load(): parameters["scenario"] names the scenario file.'''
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
    _add_methods(sim)

    for index, desc in enumerate(scenario.get('devices', [])):
        sim.add_device(desc, index)
    for desc in scenario.get('connections', []):
        path = sim.add_connection(connection_settings(desc), readable=desc.get('readable', True), history=True)
        if desc.get('timestamp'):
            sim.scenario_timestamps[str(path)] = int(desc['timestamp'])
    for desc in scenario.get('devices', []):
        if desc.get('active'):
            device = sim.device_by_interface(desc.get('interface'))
            # Connected before we look: no time passes.
            sim.activate(sim.connection_by_id(desc['active']), device, immediate=True)
    sim.refresh_connectivity()
