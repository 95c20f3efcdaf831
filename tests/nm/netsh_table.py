#!/usr/bin/python3
'''netsh's "set profileparameter" against saved connections of every kind, as one table:
for each row the connections are added over NetworkManager's own D-Bus API, netsh runs
with the key on its standard input (as the restart gives it), and the exit code, the
message and the connections' settings and secrets afterwards are compared.

The table needs only a bus with a NetworkManager on it, so it runs against the
simulation (the default: scripts/sim-wifi on the scenario below) and, with --bus
ADDRESS, against the real daemon (the realnm label runs it so, in namespaces of its
own). There the rows that need more than the daemon (access points in reach of a
Wi-Fi device, for the rows that connect or create a connection from what is in the
air; another user's connection the caller may not read) are skipped and named:

    netsh_table.py --netsh build/bin/netsh [--bus unix:path=/run/dbus/system_bus_socket]
'''

import argparse
import contextlib
import json
import os
import subprocess
import sys
import tempfile
import time

import dbus

NM = 'org.freedesktop.NetworkManager'
SETTINGS_PATH = '/org/freedesktop/NetworkManager/Settings'
SETTINGS_IFACE = 'org.freedesktop.NetworkManager.Settings'
CONNECTION_IFACE = 'org.freedesktop.NetworkManager.Settings.Connection'
SECURITY = '802-11-wireless-security'

# The simulation's world: access points for the new-connection rows, and another
# user's private connection listed before everything else.
SCENARIO = {
    'activation_ms': 0,
    'devices': [{'interface': 'wlan0', 'access_points': [
        {'ssid': 'SaeOnly', 'security': 'wpa3-sae'},
        {'ssid': 'OpenAir', 'security': 'open'},
        {'ssid': 'OweAir', 'security': 'owe'},
        {'ssid': 'Corp', 'security': 'wpa2-eap'},
        {'ssid': 'Mixed', 'security': 'wpa-wpa2-psk'},
        {'ssid': 'Twin', 'security': 'wpa2-psk'},
    ]}],
    'connections': [{'id': 'Private', 'ssid': 'Shared', 'key_mgmt': 'wpa-psk', 'psk': 'not-yours-1',
                     'readable': False}],
}


def wifi(conn_id, ssid, security=None, extra=None):
    '''A saved Wi-Fi connection in D-Bus form.'''
    settings = {
        'connection': {'id': conn_id, 'type': '802-11-wireless'},
        '802-11-wireless': {'ssid': dbus.ByteArray(ssid.encode()), 'mode': 'infrastructure'},
    }
    if security is not None:
        settings[SECURITY] = dict(security)
    for name, values in (extra or {}).items():
        settings.setdefault(name, {}).update(values)
    return settings


PSK = lambda key: {'key-mgmt': 'wpa-psk', 'psk': key}
SAE = lambda key: {'key-mgmt': 'sae', 'psk': key}
WEP = {'key-mgmt': 'none', 'wep-key0': '0123456789', 'wep-key1': 'fedcba9876', 'wep-key-type': dbus.UInt32(1),
       'auth-alg': 'shared', 'wep-tx-keyidx': dbus.UInt32(0)}
OWE = {'key-mgmt': 'owe'}
EAP = {'802-1x': {'eap': dbus.Array(['peap'], signature='s'), 'identity': 'alice', 'password': 'eap-secret-1',
                  'phase2-auth': 'mschapv2'}}

# What a row may need beyond a bus with NetworkManager on it; with --bus such rows are
# skipped.
NEEDS = {
    'air': 'access points in reach of a Wi-Fi device',
    'foreign': "a connection of another user's that the caller may not read",
}

# Each row: what is saved, the ids connected once each in this order (the daemon
# records when a connection last connected; a caller cannot set it), the SSID and key
# netsh gets, the exit code, a piece of the message, and afterwards per connection id
# the values it holds (secrets included; None: the value is absent) or None for a
# connection that must not exist; with 'created', the values of the one connection
# netsh must have made (for a new connection whose id a saved one has too).
ROWS = [
    dict(name='psk', saved=[wifi('Home', 'Home', PSK('old-home-key'))], ssid='Home', key='new-home-key',
         code=0, says='updated successfully',
         after={'Home': {'802-11-wireless-security.key-mgmt': 'wpa-psk',
                         '802-11-wireless-security.psk': 'new-home-key', 'connection.autoconnect': True}}),
    dict(name='sae', saved=[wifi('Lab', 'Lab', SAE('old-lab-key'))], ssid='Lab', key='new-lab-key',
         code=0, says='updated successfully',
         after={'Lab': {'802-11-wireless-security.key-mgmt': 'sae', '802-11-wireless-security.psk': 'new-lab-key'}}),
    dict(name='wep keeps its kind and its other keys', saved=[wifi('Old', 'Old', WEP)], ssid='Old', key='abcde',
         code=0, says='updated successfully',
         after={'Old': {'802-11-wireless-security.key-mgmt': 'none', '802-11-wireless-security.wep-key0': 'abcde',
                        '802-11-wireless-security.wep-key-type': 1, '802-11-wireless-security.auth-alg': 'shared',
                        '802-11-wireless-security.wep-key1': 'fedcba9876', '802-11-wireless-security.psk': None}}),
    dict(name='wep 26 hex', saved=[wifi('Old', 'Old', WEP)], ssid='Old', key='0123456789abcdef0123456789',
         code=0, says='updated successfully',
         after={'Old': {'802-11-wireless-security.wep-key0': '0123456789abcdef0123456789'}}),
    dict(name='wep 13 characters', saved=[wifi('Old', 'Old', WEP)], ssid='Old', key='thirteen-char',
         code=0, says='updated successfully', after={'Old': {'802-11-wireless-security.wep-key0': 'thirteen-char'}}),
    dict(name='wep 10 characters, not hex', saved=[wifi('Old', 'Old', WEP)], ssid='Old', key='ten-chars!',
         code=1, says='WEP key must', after={'Old': {'802-11-wireless-security.wep-key0': '0123456789'}}),
    dict(name='wep empty', saved=[wifi('Old', 'Old', WEP)], ssid='Old', key='', code=1, says='WEP key must',
         after={'Old': {'802-11-wireless-security.wep-key0': '0123456789'}}),
    dict(name='wep wrong length', saved=[wifi('Old', 'Old', WEP)], ssid='Old', key='abcdef', code=1,
         says='WEP key must be',
         after={'Old': {'802-11-wireless-security.wep-key0': '0123456789', '802-11-wireless-security.psk': None}}),
    dict(name='open, empty key', saved=[wifi('Cafe', 'Cafe')], ssid='Cafe', key='', code=0, says='open network',
         after={'Cafe': {'802-11-wireless-security.key-mgmt': None}}),
    dict(name='open, a key', saved=[wifi('Cafe', 'Cafe')], ssid='Cafe', key='some-key-1', code=1,
         says='open network', after={'Cafe': {'802-11-wireless-security.key-mgmt': None}}),
    dict(name='owe, empty key', saved=[wifi('Owe', 'Owe', OWE)], ssid='Owe', key='', code=0, says='open network',
         after={'Owe': {'802-11-wireless-security.key-mgmt': 'owe', '802-11-wireless-security.psk': None}}),
    dict(name='owe, a key', saved=[wifi('Owe', 'Owe', OWE)], ssid='Owe', key='some-key-1', code=1,
         says='open network', after={'Owe': {'802-11-wireless-security.key-mgmt': 'owe'}}),
    dict(name='802.1x', saved=[wifi('Corp', 'Corp', {'key-mgmt': 'wpa-eap'}, EAP)], ssid='Corp', key='some-key-1',
         code=1, says='802.1X',
         after={'Corp': {'802-11-wireless-security.key-mgmt': 'wpa-eap', '802-1x.password': 'eap-secret-1',
                         '802-11-wireless-security.psk': None}}),
    dict(name='id differs from the SSID', saved=[wifi('Auto Home', 'Home', PSK('old-home-key'))], ssid='Home',
         key='new-home-key', code=0, says='updated successfully',
         after={'Auto Home': {'802-11-wireless-security.psk': 'new-home-key'}, 'Home': None}),
    dict(name='two for one SSID: the most recent',
         saved=[wifi('Twin', 'Twin', PSK('twin-key-a')), wifi('Twin 1', 'Twin', PSK('twin-key-b'))],
         connect=['Twin', 'Twin 1'], needs='air', ssid='Twin', key='twin-key-new', code=0,
         says='updated successfully',
         after={'Twin': {'802-11-wireless-security.psk': 'twin-key-a'},
                'Twin 1': {'802-11-wireless-security.psk': 'twin-key-new'}}),
    dict(name='two for one SSID, never connected: the id equal to it',
         saved=[wifi('Twin 1', 'Twin', PSK('twin-key-b')), wifi('Twin', 'Twin', PSK('twin-key-a'))],
         ssid='Twin', key='twin-key-new', code=0, says='updated successfully',
         after={'Twin': {'802-11-wireless-security.psk': 'twin-key-new'},
                'Twin 1': {'802-11-wireless-security.psk': 'twin-key-b'}}),
    # A connection merely named like the SSID joins another network: its key stays, and
    # the SSID gets a connection of its own, as when none is saved.
    dict(name='id only, other SSID bytes', saved=[wifi('Lobby', 'EvilNet', PSK('evil-key-123'))], ssid='Lobby',
         key='lobby-key-456', code=0, says='created',
         after={'Lobby': {'802-11-wireless.ssid': 'EvilNet', '802-11-wireless-security.psk': 'evil-key-123'}},
         created={'802-11-wireless.ssid': 'Lobby', '802-11-wireless-security.psk': 'lobby-key-456'}),
    dict(name="another user's connection is skipped", saved=[wifi('Shared', 'Shared', PSK('my-own-key-1'))],
         needs='foreign', ssid='Shared', key='my-new-key-2', code=0, says='updated successfully',
         after={'Shared': {'802-11-wireless-security.psk': 'my-new-key-2'}}),
    dict(name='new: SAE-only in reach', saved=[], needs='air', ssid='SaeOnly', key='sae-pass-1', code=0, says='created',
         after={'SaeOnly': {'802-11-wireless-security.key-mgmt': 'sae', '802-11-wireless-security.psk': 'sae-pass-1'}}),
    dict(name='new: PSK in reach', saved=[], needs='air', ssid='Mixed', key='mixed-pass-1', code=0, says='created',
         after={'Mixed': {'802-11-wireless-security.key-mgmt': 'wpa-psk'}}),
    dict(name='new: open, empty key', saved=[], needs='air', ssid='OpenAir', key='', code=0, says='created',
         after={'OpenAir': {'802-11-wireless-security.key-mgmt': None, '802-11-wireless.ssid': 'OpenAir'}}),
    dict(name='new: open, a key', saved=[], needs='air', ssid='OpenAir', key='some-key-1', code=1, says='open network',
         after={'OpenAir': None}),
    dict(name='new: 802.1x', saved=[], needs='air', ssid='Corp', key='some-key-1', code=1, says='802.1X', after={'Corp': None}),
    dict(name='new: none in reach', saved=[], ssid='Nowhere', key='far-away-1', code=0, says='created',
         after={'Nowhere': {'802-11-wireless-security.key-mgmt': 'wpa-psk',
                            '802-11-wireless-security.psk': 'far-away-1'}}),
]

# The key rules, through netsh against a WPA-PSK connection: accepted keys are saved
# as they are, refused ones change nothing.
KEY_ROWS = [
    ('', False), ('1234567', False), ('12345678', True), ('x' * 63, True), ('x' * 64, False),
    ('0123456789abcdefABCDEF0123456789abcdef0123456789abcdef0123456789', True), ('g' * 64, False),
    ('パスワード', True),  # 15 bytes: the daemon counts bytes
    ('鍵', False),  # 3 bytes
]


def secrets_of(connection, name):
    '''The setting's saved secrets; none where NetworkManager holds none for it (it
    answers NoSecrets then, as no secret agent runs here).'''
    try:
        return connection.GetSecrets(name).get(name, {})
    except dbus.exceptions.DBusException as error:
        if error.get_dbus_name() == 'org.freedesktop.NetworkManager.AgentManager.NoSecrets':
            return {}
        raise


def connections(bus):
    '''path -> (id, flattened settings with secrets), of every connection this user can read.'''
    settings_obj = dbus.Interface(bus.get_object(NM, SETTINGS_PATH), SETTINGS_IFACE)
    result = {}
    for path in settings_obj.ListConnections():
        connection = dbus.Interface(bus.get_object(NM, path), CONNECTION_IFACE)
        try:
            settings = connection.GetSettings()
        except dbus.exceptions.DBusException:
            continue
        for name in (SECURITY, '802-1x'):
            if name in settings:
                for key, value in secrets_of(connection, name).items():
                    settings[name][key] = value
        flat = {}
        for name, values in settings.items():
            for key, value in values.items():
                if isinstance(value, dbus.Array) and value.signature == 'y':
                    value = bytes(value).decode('utf-8', 'replace')
                elif isinstance(value, dbus.Boolean):
                    value = bool(value)
                elif isinstance(value, (dbus.UInt32, dbus.Int32, dbus.UInt64)):
                    value = int(value)
                elif isinstance(value, dbus.String):
                    value = str(value)
                flat[f'{name}.{key}'] = value
        # GetSettings leaves out what holds its default value; a reader assumes it.
        flat.setdefault('connection.autoconnect', True)
        flat.setdefault('connection.autoconnect-priority', 0)
        result[str(path)] = (str(settings['connection']['id']), flat)
    return result


def run_netsh(netsh, address, ssid, key):
    environment = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address)
    done = subprocess.run([netsh, 'wlan', 'set', 'profileparameter', f'name={ssid}', 'keyMaterial=*',
                           'connectionmode=auto'], input=key.encode(), capture_output=True, env=environment,
                          timeout=60)
    return done.returncode, done.stdout.decode('utf-8', 'replace'), done.stderr.decode('utf-8', 'replace')


def connect_in_turn(bus, paths):
    '''Connects each connection once, in order, each in a later second than the one
    before (the daemon's timestamps count seconds), and disconnects again, so that
    only their recorded times tell them apart.'''
    manager = dbus.Interface(bus.get_object(NM, '/org/freedesktop/NetworkManager'), NM)
    for path in paths:
        active = manager.ActivateConnection(path, '/', '/')
        properties = dbus.Interface(bus.get_object(NM, active), 'org.freedesktop.DBus.Properties')
        deadline = time.monotonic() + 30
        while int(properties.Get(NM + '.Connection.Active', 'State')) != 2:
            if time.monotonic() > deadline:
                raise RuntimeError(f'{path} did not connect')
            time.sleep(0.05)
        connected_at = int(time.time())
        manager.DeactivateConnection(active)
        while int(time.time()) <= connected_at:
            time.sleep(0.05)


def run_row(bus, netsh, address, row):
    '''The row's failures as text; empty when it passes. Leaves no connection behind.'''
    settings_obj = dbus.Interface(bus.get_object(NM, SETTINGS_PATH), SETTINGS_IFACE)
    before = set(str(p) for p in settings_obj.ListConnections())
    failures = []
    try:
        added = {}
        for settings in row['saved']:
            added[settings['connection']['id']] = str(settings_obj.AddConnection(settings))
        connect_in_turn(bus, [added[conn_id] for conn_id in row.get('connect', [])])
        code, output, errors = run_netsh(netsh, address, row['ssid'], row['key'])
        if code != row['code']:
            failures.append(f'exit code {code}, expected {row["code"]}: {output.strip()}')
        if row['says'] not in output or output.count('\n') != 1:
            failures.append(f'message {output!r} does not say {row["says"]!r} in one line')
        if row['key'] and len(row['key']) >= 4 and (row['key'] in output or row['key'] in errors):
            failures.append('the key shows in the output')
        held = connections(bus)
        # A connection the row saved is known by its path, one netsh made by its id.
        made = {conn_id: path for path, (conn_id, _) in held.items()
                if path not in before and path not in added.values()}
        for conn_id, expected in row['after'].items():
            path = added.get(conn_id, made.get(conn_id))
            if expected is None:
                if path is not None:
                    failures.append(f'{conn_id} exists')
                continue
            if path not in held:
                failures.append(f'{conn_id} is missing')
                continue
            for key, value in expected.items():
                actual = held[path][1].get(key)
                if actual != value:
                    failures.append(f'{conn_id} {key} = {actual!r}, expected {value!r}')
        if 'created' in row:
            new = [held[path] for path in held if path not in before and path not in added.values()]
            if len(new) != 1:
                failures.append(f'{len(new)} connections made, expected one')
            for key, value in row['created'].items():
                for conn_id, flat in new:
                    if flat.get(key) != value:
                        failures.append(f'new {conn_id} {key} = {flat.get(key)!r}, expected {value!r}')
    finally:
        for path in settings_obj.ListConnections():
            if str(path) not in before:
                dbus.Interface(bus.get_object(NM, path), CONNECTION_IFACE).Delete()
    return failures


def key_rows():
    rows = []
    for key, valid in KEY_ROWS:
        rows.append(dict(name=f'key {key[:12]!r} ({len(key.encode())} bytes)',
                         saved=[wifi('Keyed', 'Keyed', PSK('previous-key'))], ssid='Keyed', key=key,
                         code=0 if valid else 1, says='updated successfully' if valid else 'WPA key must',
                         after={'Keyed': {'802-11-wireless-security.psk': key if valid else 'previous-key'}}))
    return rows


def start_sim(sim_wifi, folder, content=None):
    scenario = os.path.join(folder, 'scenario.json')
    with open(scenario, 'w', encoding='utf-8') as out:
        json.dump(content or SCENARIO, out)
    process = subprocess.Popen([sim_wifi, scenario], stdout=subprocess.PIPE, text=True)
    for line in process.stdout:
        if line.startswith('DBUS_SYSTEM_BUS_ADDRESS='):
            return process, line.strip().split('=', 1)[1]
    sys.exit('the simulation did not start')


@contextlib.contextmanager
def daemon_bus(bus_option, sim_wifi, scenario=None):
    '''The bus named by --bus (a real daemon's), or else a simulation's started for the
    duration (on the scenario given, else this table's).'''
    if bus_option:
        yield bus_option
        return
    with tempfile.TemporaryDirectory() as folder:
        sim, address = start_sim(sim_wifi, folder, scenario)
        try:
            yield address
        finally:
            sim.terminate()
            sim.wait()


def on_air(row, air):
    '''The row with its SSID taken for the real network `air` maps it to, or None when
    the row needs networks that are not there (or, connecting, their keys).'''
    if row.get('needs') != 'air' or row['ssid'] not in air or row.get('connect') or row['saved']:
        return None
    real = air[row['ssid']]
    # A connection netsh makes is named after its SSID.
    after = {(real if conn_id == row['ssid'] else conn_id): (
        {key: (real if key == '802-11-wireless.ssid' else value) for key, value in expected.items()}
        if expected is not None else None) for conn_id, expected in row['after'].items()}
    return dict(row, name=f'{row["name"]} (as {real})', ssid=real, after=after)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--netsh', required=True)
    parser.add_argument('--bus', help='a bus with a real NetworkManager; default: start the simulation')
    parser.add_argument('--sim-wifi', default=os.path.join(os.path.dirname(__file__), '../../scripts/sim-wifi'))
    parser.add_argument('--only', help='run the rows whose name contains this')
    parser.add_argument('--air', action='append', default=[], metavar='NAME=SSID',
                        help="with --bus: the real network in reach that stands for the table's NAME")
    options = parser.parse_args()
    air = dict(pair.split('=', 1) for pair in options.air)
    with daemon_bus(options.bus, options.sim_wifi) as address:
        bus = dbus.bus.BusConnection(address)
        failed = 0
        for row in ROWS + key_rows():
            if options.only and options.only not in row['name']:
                continue
            # A real daemon here has no other user's connection, and Wi-Fi in reach only
            # where --air says which networks stand for the table's.
            if options.bus and on_air(row, air):
                row = on_air(row, air)
            elif options.bus and row.get('needs'):
                print(f'skip {row["name"]} (needs {NEEDS[row["needs"]]})')
                continue
            failures = run_row(bus, options.netsh, address, row)
            print(('FAIL ' if failures else 'ok   ') + row['name'])
            for failure in failures:
                print('     ' + failure)
            failed += bool(failures)
    print(f'{failed} row(s) failed')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
