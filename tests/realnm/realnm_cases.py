#!/usr/bin/python3
'''The program, the network-command stand-ins and their NetworkManager client against
the real NetworkManager daemon (scripts/real-nm: namespaces of its own, a private
bus set up like the system bus, no Wi-Fi device). What the daemon stores is read back
with its own calls (GetSettings, GetSecrets), as root.

    realnm_cases.py CASE BIN_DIR SOURCE_DIR OUTPUT_DIR

Needs root: the daemon runs in new namespaces.
'''

import hashlib
import os
import pwd
import re
import shutil
import subprocess
import sys
import threading
import time
import uuid

import dbus

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'e2e'))

from harness import BANNER, CLOSE_BUTTON, Failure, _terminate, check, run_cases, wait_for  # noqa: E402

NM = 'org.freedesktop.NetworkManager'
NM_PATH = '/org/freedesktop/NetworkManager'
SETTINGS_PATH = '/org/freedesktop/NetworkManager/Settings'
PROPERTIES = 'org.freedesktop.DBus.Properties'
CONNECTION = 'org.freedesktop.NetworkManager.Settings.Connection'
WIRELESS = '802-11-wireless'
SECURITY = '802-11-wireless-security'
NOBODY = pwd.getpwnam('nobody')
LOOPBACK = 32  # NM_DEVICE_TYPE_LOOPBACK
NO_SECRETS = 'org.freedesktop.NetworkManager.AgentManager.NoSecrets'
# The stand-ins' exit code for a step this user is not allowed to do.
EXIT_ACCESS_DENIED = 5


class RealNetworkManager:
    '''scripts/real-nm, and the daemon's own view of its connections. With polkit, the
    daemon asks the real polkitd, and the run's test users can be given login
    sessions and run programs.'''

    def __init__(self, case, polkit=False):
        self.case = case
        self.script = os.path.join(case.source_dir, 'scripts', 'real-nm')
        self.stderr_path = os.path.join(case.workdir, 'real-nm.err')
        self.process = subprocess.Popen([self.script] + (['--polkit'] if polkit else []),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=open(self.stderr_path, 'wb'), text=True)
        lines = {}
        while 'DBUS_SYSTEM_BUS_ADDRESS' not in lines:
            line = self.process.stdout.readline()
            if not line:
                break
            key, _, value = line.strip().partition('=')
            lines[key] = value
        check('DBUS_SYSTEM_BUS_ADDRESS' in lines, f'scripts/real-nm did not start:\n{self.log_tail()}')
        self.address = lines['DBUS_SYSTEM_BUS_ADDRESS']
        self.root = lines['REAL_NM_ROOT']
        self.admin_password = lines.get('REAL_NM_ADMIN_PASSWORD')
        self.bus = dbus.bus.BusConnection(self.address)
        case._cleanup.append(self.stop)

    def log_tail(self, lines=30):
        with open(self.stderr_path, encoding='utf-8', errors='replace') as log:
            return ''.join(log.readlines()[-lines:])

    def stop(self):
        if self.bus is not None:
            self.bus.close()
            self.bus = None
        _terminate(self.process, grace=20)
        return self.process.returncode

    def _object(self, path):
        return self.bus.get_object(NM, path)

    def session(self, user, state):
        '''Makes the test user's login session active, inactive, remote or none.'''
        subprocess.run([self.script, 'session', self.root, user, state], check=True, timeout=10)

    def user_command(self, user, argv):
        '''argv run as the test user in its session (if it has one), inside the run.'''
        return [self.script, 'run', self.root, user, '--', *argv]

    def user_env(self, **extra):
        return dict({'PATH': '/usr/bin:/bin', 'DBUS_SYSTEM_BUS_ADDRESS': self.address, 'LANG': 'C.UTF-8'}, **extra)

    def manager_property(self, name):
        return self._object(NM_PATH).Get(NM, name, dbus_interface=PROPERTIES, timeout=10)

    def devices(self):
        '''(interface, device type) of every device the daemon has.'''
        found = []
        for path in self._object(NM_PATH).GetAllDevices(dbus_interface=NM, timeout=10):
            device = self._object(path)
            found.append((str(device.Get(NM + '.Device', 'Interface', dbus_interface=PROPERTIES)),
                          int(device.Get(NM + '.Device', 'DeviceType', dbus_interface=PROPERTIES))))
        return found

    def add(self, settings):
        return self._object(SETTINGS_PATH).AddConnection(settings, dbus_interface=NM + '.Settings', timeout=10)

    def connections(self):
        '''{id: path} of the saved Wi-Fi connections (the daemon keeps one of its own
        for the loopback interface).'''
        paths = self._object(SETTINGS_PATH).ListConnections(dbus_interface=NM + '.Settings', timeout=10)
        found = {}
        for path in paths:
            general = self.settings(path)['connection']
            if general['type'] == WIRELESS:
                found[str(general['id'])] = str(path)
        return found

    def settings(self, path):
        return self._object(path).GetSettings(dbus_interface=CONNECTION, timeout=10)

    def secrets(self, path, setting=SECURITY):
        '''What the daemon itself holds as the connection's secrets (asked as root).'''
        try:
            return self._object(path).GetSecrets(setting, dbus_interface=CONNECTION, timeout=10).get(setting, {})
        except dbus.exceptions.DBusException as error:
            # The daemon's answer for a setting that holds no secret at all.
            if error.get_dbus_name() == NO_SECRETS:
                return {}
            raise AssertionError(f'GetSecrets({setting}) on {path} failed: {error}')

    def records(self):
        '''Every saved Wi-Fi connection's settings with its secrets, as plain values.'''
        paths = self._object(SETTINGS_PATH).ListConnections(dbus_interface=NM + '.Settings', timeout=10)
        found = []
        for path in paths:
            if self.settings(path)['connection']['type'] == WIRELESS:
                found.append(self._merged(path))
        return found

    def record_for_ssid(self, ssid):
        '''The saved connection for these SSID bytes, or None.'''
        return next((record for record in self.records() if bytes(record[WIRELESS]['ssid']) == ssid), None)

    def record(self, conn_id):
        '''The connection's settings with its secrets merged in, as plain Python values.'''
        path = self.connections().get(conn_id)
        if path is None:
            return None
        return self._merged(path)

    def _merged(self, path):
        merged = {name: dict(values) for name, values in self.settings(path).items()}
        if SECURITY in merged:
            merged[SECURITY].update(self.secrets(path))
        if '802-1x' in merged:
            merged['802-1x'].update(self.secrets(path, '802-1x'))
        return plain(merged)


def plain(value):
    '''dbus values as plain Python ones, byte arrays as bytes.'''
    if isinstance(value, dbus.Array) and value.signature == 'y':
        return bytes(value)
    if isinstance(value, (dbus.Array, list)):
        return [plain(item) for item in value]
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(key): plain(item) for key, item in value.items()}
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16, dbus.UInt32, dbus.UInt64)):
        return int(value)
    return value


def wifi_connection(conn_id, ssid=None, security=None, extra=None):
    '''An a{sa{sv}} Wi-Fi connection as a client would add it.'''
    settings = {
        'connection': dbus.Dictionary({'id': conn_id, 'type': WIRELESS, 'uuid': str(uuid.uuid4()),
                                       'autoconnect': dbus.Boolean(False)}, signature='sv'),
        WIRELESS: dbus.Dictionary({'ssid': dbus.ByteArray((ssid or conn_id).encode()), 'mode': 'infrastructure'},
                                  signature='sv'),
        'ipv4': dbus.Dictionary({'method': 'auto'}, signature='sv'),
        'ipv6': dbus.Dictionary({'method': 'auto'}, signature='sv'),
    }
    if security is not None:
        settings[SECURITY] = dbus.Dictionary(security, signature='sv')
        settings[WIRELESS]['security'] = SECURITY
    for name, values in (extra or {}).items():
        if name in settings:
            settings[name].update(values)
        else:
            settings[name] = dbus.Dictionary(values, signature='sv')
    return dbus.Dictionary(settings, signature='sa{sv}')


# Qt's D-Bus layer sometimes warns on standard error ("Trying to construct an instance
# of an invalid type") while the stand-ins read the daemon's replies; the one line
# each stand-in prints is its own message, so the Qt warnings are shown, not counted.
QT_WARNING = re.compile(r'^Trying to construct an instance of an invalid type, type id: \d+\n', re.M)
# The client's trace of a failed call on standard error (method, object, error name),
# which tells a refusal from a broken daemon: shown, not counted as the message.
CLIENT_TRACE = re.compile(r'^NetworkManager \S+ on \S+ failed: .*\n', re.M)


def run_as(argv, env, user=None, stdin_text=None):
    '''Runs argv (as root, or as `user`), returning (exit code, output without Qt's
    type warnings).'''
    if user is not None:
        argv = ['setpriv', f'--reuid={user.pw_uid}', f'--regid={user.pw_gid}', '--clear-groups', '--', *argv]
    result = subprocess.run(argv, env=env, input=stdin_text, capture_output=True, text=True, timeout=60)
    output = result.stdout + result.stderr
    warnings = QT_WARNING.findall(output)
    if warnings:
        program = os.path.basename(argv[0] if user is None else argv[5])
        print(f'{program}: Qt warned: {" ".join(line.strip() for line in warnings)}', flush=True)
    for trace in CLIENT_TRACE.findall(output):
        print(f'{os.path.basename(argv[0] if user is None else argv[5])}: {trace.strip()}', flush=True)
    return result.returncode, CLIENT_TRACE.sub('', QT_WARNING.sub('', output))


def netsh_set_key(case, nm, name, key, user=None):
    '''The restart's key step: the key on netsh's standard input, never on its command line.'''
    env = {'PATH': '/usr/bin:/bin', 'DBUS_SYSTEM_BUS_ADDRESS': nm.address, 'LANG': 'C.UTF-8'}
    return run_as([os.path.join(case.bin_dir, 'netsh'), 'wlan', 'set', 'profileparameter', f'name={name}',
                   'keyMaterial=*', 'connectionmode=auto'], env, user, key)


# ----- polkit: the test users' answers and their authentication agent

ADMIN = 'tolvane-admin'
AGENT = os.path.join(HERE, 'auth_agent.py')
PERMISSIONS = 'org.freedesktop.NetworkManager.'
SETTINGS_PERMISSION_DENIED = 'org.freedesktop.NetworkManager.Settings.PermissionDenied'


class AuthAgent:
    '''tests/realnm/auth_agent.py in a test user's session: the person in front of
    the password dialog, who types the administrator's password, never answers, or
    presses Cancel.'''

    def __init__(self, case, nm, user, mode, delay=0):
        self.events = []
        self.stderr_path = os.path.join(case.workdir, f'agent-{user}-{mode}.err')
        self.process = subprocess.Popen(
            nm.user_command(user, ['/usr/bin/python3', AGENT, mode, ADMIN, str(delay)]), env=nm.user_env(),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=open(self.stderr_path, 'wb'), text=True)
        self.process.stdin.write((nm.admin_password if mode == 'password' else '') + '\n')
        self.process.stdin.close()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        case._cleanup.append(self.stop)
        wait_for(lambda: self.kinds() or self.process.poll() is not None, 20, 'the agent to register')
        check(self.kinds() == ['registered'], f'the agent did not register: {self.stderr()}')

    def _read(self):
        for line in self.process.stdout:
            seconds, kind, *rest = line.split()
            self.events.append((float(seconds), kind, ' '.join(rest)))

    def stderr(self):
        with open(self.stderr_path, encoding='utf-8', errors='replace') as text:
            return text.read()

    def kinds(self):
        return [kind for _, kind, _ in list(self.events)]

    def open_dialogs(self):
        kinds = self.kinds()
        return kinds.count('begin') - sum(kinds.count(end) for end in
                                          ('authenticated', 'refused', 'cancelled', 'withdrawn'))

    def stop(self):
        _terminate(self.process)


def permissions_of(nm, user):
    '''GetPermissions as the test user asks it, with gdbus: {action suffix: answer}.'''
    result = subprocess.run(nm.user_command(user, ['gdbus', 'call', '--system', '--dest', NM, '--object-path',
                                                   NM_PATH, '--method', NM + '.GetPermissions']),
                            env=nm.user_env(), capture_output=True, text=True, timeout=30)
    check(result.returncode == 0, f'GetPermissions as {user}: {result.stderr}')
    return {name[len(PERMISSIONS):]: answer for name, answer in re.findall(r"'([^']+)': '([^']+)'", result.stdout)
            if name.startswith(PERMISSIONS)}


def gdbus_as(nm, user, path, method, *arguments, timeout=30):
    '''A NetworkManager method called with gdbus as the test user: (exit code,
    output, seconds taken).'''
    started = time.monotonic()
    result = subprocess.run(nm.user_command(user, ['gdbus', 'call', '--system', '--timeout', str(timeout), '--dest',
                                                   NM, '--object-path', path, '--method', method, *arguments]),
                            env=nm.user_env(), capture_output=True, text=True, timeout=timeout + 30)
    return result.returncode, result.stdout + result.stderr, time.monotonic() - started


# ----- the machine's networking, before and after

def host_snapshot():
    '''Everything of the machine's networking a daemon could change.'''
    def command(*argv):
        text = subprocess.run(argv, capture_output=True, text=True, timeout=30).stdout
        # Address lifetimes count down on their own.
        return re.sub(r'(valid|preferred)_lft \S+', r'\1_lft -', text)

    def files(folder):
        found = {}
        for root, _, names in os.walk(folder):
            for name in sorted(names):
                path = os.path.join(root, name)
                try:
                    with open(path, 'rb') as content:
                        found[path] = hashlib.sha256(content.read()).hexdigest()
                except OSError as error:
                    found[path] = str(error)
        return found

    with open('/etc/resolv.conf', 'rb') as resolv:
        resolv_text = resolv.read()
    return {
        'links': command('ip', '-d', 'link', 'show'),
        'addresses': command('ip', 'address', 'show'),
        'routes4': command('ip', '-4', 'route', 'show', 'table', 'all'),
        'routes6': command('ip', '-6', 'route', 'show', 'table', 'all'),
        'rules': command('ip', 'rule', 'show'),
        'resolv.conf': resolv_text,
        'hostname': os.uname().nodename,
        'etc-nm': files('/etc/NetworkManager'),
        'var-lib-nm': files('/var/lib/NetworkManager'),
    }


def compare_snapshots(before, after, when):
    for key in before:
        check(before[key] == after[key], f'{when}, the machine\'s {key} changed:\nbefore: {before[key]}\nafter: {after[key]}')


def processes_on(address_part):
    '''Processes whose environment names the given bus: what real-nm started.'''
    found = []
    for pid in filter(str.isdigit, os.listdir('/proc')):
        try:
            with open(f'/proc/{pid}/environ', 'rb') as environ:
                if address_part.encode() in environ.read():
                    found.append(int(pid))
        except OSError:
            pass
    return found


# ----- cases

def host_untouched(case):
    before = host_snapshot()
    nm = RealNetworkManager(case)
    version = str(nm.manager_property('Version'))
    check(version.startswith('1.42'), f'NetworkManager {version} answers, not 1.42')
    devices = nm.devices()
    check(devices == [('lo', LOOPBACK)], f'the daemon sees devices besides its own loopback: {devices}')
    check(not nm.manager_property('Startup'), 'the daemon is still starting')
    compare_snapshots(before, host_snapshot(), 'while the daemon runs')
    case.step(f'NetworkManager {version} runs on {nm.address}; the machine is untouched')

    nm.add(wifi_connection('Untouched', security={'key-mgmt': 'wpa-psk', 'psk': 'untouched-key'}))
    check(os.listdir(os.path.join(nm.root, 'etc', 'system-connections')),
          'the connection file did not land in the run\'s own folder')
    check(processes_on(nm.root), 'no process runs on the private bus')
    code = nm.stop()
    check(code == 0, f'scripts/real-nm ended with {code}')
    check(not os.path.exists(nm.root), f'{nm.root} was left behind')
    wait_for(lambda: not processes_on(nm.root), 10, 'the daemon and its bus to end')
    compare_snapshots(before, host_snapshot(), 'after the daemon stopped')
    case.step('stopped: processes and files gone, the machine as before')


def inventory(case):
    '''The whole program at start-up against a daemon without Wi-Fi.'''
    nm = RealNetworkManager(case)
    program = case.program()
    program.start(nm.address)
    program.wait_main(timeout=30)

    def inventory_logged():
        text = program.this_run_log()
        return 'Current Index: 0' in text and text
    log = wait_for(inventory_logged, 20, 'the inventory in the log')
    check('[INFO]: Num Entries: 0\n' in log, f'the log does not count zero interfaces:\n{log}')
    check('[ERROR]' not in log, f'the inventory logged an error:\n{log}')
    case.desktop.click(program.main, CLOSE_BUTTON)
    code = program.wait_exit()
    check(code == 0, f'the program ended with {code}: {program.outputs()}')
    check(BANNER in program.log_text(), 'the log has no start banner')
    case.step('no Wi-Fi interface: counted in the log, the window came up and closed')


# The key step against the daemon: (label, connection added first or None, the name
# netsh is given, the key, netsh's exit code, what the daemon must hold afterwards as
# (connection id, SSID, key-mgmt, psk or WEP key) or None when it must be unchanged).
# A connection's kind of security never changes: an open or 802.1X network refuses a
# key, a WEP network takes a WEP key.
PSK = {'key-mgmt': 'wpa-psk', 'psk': 'old-psk-key-1'}
KEY_63 = 'k' * 63
KEY_HEX = '0123456789abcdef' * 4
PROFILE_TABLE = [
    ('psk updated', wifi_connection('Home', security=PSK), 'Home', 'new-home-key', 0,
     ('Home', b'Home', 'wpa-psk', 'new-home-key')),
    ('63 characters', wifi_connection('Long', security=PSK), 'Long', KEY_63, 0, ('Long', b'Long', 'wpa-psk', KEY_63)),
    ('64 hex digits', wifi_connection('Hex', security=PSK), 'Hex', KEY_HEX, 0, ('Hex', b'Hex', 'wpa-psk', KEY_HEX)),
    ('7 characters refused', wifi_connection('Short', security=PSK), 'Short', 'seven77', 1, None),
    ('64 non-hex refused', wifi_connection('NotHex', security=PSK), 'NotHex', 'z' * 64, 1, None),
    ('65 characters refused', wifi_connection('TooLong', security=PSK), 'TooLong', 'k' * 65, 1, None),
    ('open network', wifi_connection('Cafe'), 'Cafe', 'cafe-key-2', 1, None),
    ('WEP network', wifi_connection('OldAp', security={'key-mgmt': 'none', 'wep-key0': 'abcde', 'wep-key-type': 1}),
     'OldAp', 'wep13charkey!', 0, ('OldAp', b'OldAp', 'none', 'wep13charkey!')),
    ('WEP key of a wrong length refused',
     wifi_connection('OldAp2', security={'key-mgmt': 'none', 'wep-key0': 'abcde', 'wep-key-type': 1}), 'OldAp2',
     'wep-to-psk-1', 1, None),
    ('SAE network', wifi_connection('Wpa3', security={'key-mgmt': 'sae', 'psk': 'old-sae-key'}), 'Wpa3',
     'new-sae-key', 0, ('Wpa3', b'Wpa3', 'sae', 'new-sae-key')),
    ('802.1X network', wifi_connection('Corp', security={'key-mgmt': 'wpa-eap'},
                                       extra={'802-1x': {'eap': dbus.Array(['peap'], signature='s'),
                                                         'identity': 'alice', 'password': 'eap-secret',
                                                         'phase2-auth': 'mschapv2'}}),
     'Corp', 'corp-psk-key', 1, None),
    ('new connection', None, 'Fresh', 'fresh-key-1', 0, ('Fresh', b'Fresh', 'wpa-psk', 'fresh-key-1')),
    # A connection named like the network but for other SSID bytes is a look-alike: it
    # keeps its own key, and the key goes into a new connection for the SSID itself.
    ('id only, other SSID bytes', wifi_connection('Lobby', ssid='EvilNet', security=PSK), 'Lobby',
     'lobby-key-9', 0, ('Lobby', b'Lobby', 'wpa-psk', 'lobby-key-9')),
    ("another user's private connection",
     wifi_connection('Private', security=PSK,
                     extra={'connection': {'permissions': dbus.Array(['user:daemon:'], signature='s')}}),
     'Private', 'private-key-3', 0, ('Private', b'Private', 'wpa-psk', 'private-key-3')),
]


def profileparameter(case):
    nm = RealNetworkManager(case)
    for label, connection, *_ in PROFILE_TABLE:
        if connection is not None:
            nm.add(connection)
    failures = []
    for label, connection, name, key, want_code, want in PROFILE_TABLE:
        others_before = nm.records()
        # The connection the key belongs in is the one for the SSID bytes, whatever its id.
        before = nm.record_for_ssid(want[1]) if want else nm.record(name)
        code, output = netsh_set_key(case, nm, name, key)
        after = nm.record_for_ssid(want[1]) if want else nm.record(name)
        problems = []
        if code != want_code:
            problems.append(f'netsh exit {code}, wanted {want_code}')
        if output.count('\n') != 1:
            problems.append('netsh did not print exactly one line')
        if key in output:
            problems.append('netsh printed the key')
        if want is None:
            if after != before:
                problems.append('the refused key changed the connection')
        elif after is None:
            problems.append('the daemon has no such connection afterwards')
        else:
            security = after.get(SECURITY, {})
            got = (after['connection']['id'], after[WIRELESS]['ssid'], security.get('key-mgmt'),
                   security.get('psk', security.get('wep-key0')))
            if got != want:
                problems.append(f'the daemon holds {got}, wanted {want}')
            if not after['connection'].get('autoconnect', True):
                problems.append('the connection does not connect automatically')
            if before is not None and after['connection']['uuid'] != before['connection']['uuid']:
                problems.append('a new connection replaced the old one')
        untouched = [record for record in others_before if after is None or
                     record['connection']['uuid'] != after['connection']['uuid']]
        changed = [record['connection']['id'] for record in untouched if record not in nm.records()]
        if changed:
            problems.append(f'netsh changed other connections: {changed}')
        case.step(f'{label}: exit {code}: {output.strip()}' + (' -- ' + '; '.join(problems) if problems else ''))
        if problems:
            failures.append(label)
    check(not failures, f'cases that went wrong: {failures}')
    # One connection per row, and one more beside the look-alike: nothing created twice,
    # nothing lost.
    held = nm.records()
    check(len(held) == len(PROFILE_TABLE) + 1, f'the daemon holds {sorted(r["connection"]["id"] for r in held)}')


def no_rights(case):
    '''A user without rights: the daemon refuses, the stand-ins say so, nothing changes.'''
    nm = RealNetworkManager(case)
    nm.add(wifi_connection('Home', security=PSK))
    nm.add(wifi_connection('Mine', security=PSK,
                           extra={'connection': {'permissions': dbus.Array(['user:nobody:'], signature='s')}}))
    before = {conn_id: nm.record(conn_id) for conn_id in ('Home', 'Mine')}
    radio_before = bool(nm.manager_property('WirelessEnabled'))
    for name in ('Home', 'Mine', 'Fresh'):
        code, output = netsh_set_key(case, nm, name, 'nobody-key-1', user=NOBODY)
        case.step(f'netsh as nobody on "{name}": exit {code}: {output.strip()}')
        check(code == EXIT_ACCESS_DENIED, f'netsh as nobody on "{name}" ended with {code}')
        check(output.count('\n') == 1 and re.search(r'not allowed for this user', output, re.I),
              f'netsh as nobody did not say it lacks the rights: {output!r}')
    env = {'DBUS_SYSTEM_BUS_ADDRESS': nm.address, 'LANG': 'C.UTF-8'}
    code, output = run_as([os.environ['NM_RADIO_PROBE'], 'off'], env, NOBODY)
    case.step(f'radio off as nobody: exit {code}: {output.strip()}')
    check(code == 1 and re.search(r'not authori[sz]ed|permission', output, re.I),
          f'switching the radio as nobody: exit {code}: {output!r}')
    check(bool(nm.manager_property('WirelessEnabled')) == radio_before, 'the radio switched for nobody')
    for conn_id, record in before.items():
        check(nm.record(conn_id) == record, f'"{conn_id}" changed for nobody')
    check(sorted(nm.connections()) == ['Home', 'Mine'], f'nobody created a connection: {sorted(nm.connections())}')


def radio_switch(case):
    '''The radio switch through the stand-ins' client, read back from the daemon and
    from the state file it keeps across restarts.'''
    nm = RealNetworkManager(case)
    env = {'DBUS_SYSTEM_BUS_ADDRESS': nm.address, 'LANG': 'C.UTF-8'}
    state_file = os.path.join(nm.root, 'var-lib', 'NetworkManager.state')
    check(bool(nm.manager_property('WirelessEnabled')), 'the radio starts switched off')
    for wanted, value in (('off', False), ('on', True), ('on', True)):
        code, output = run_as([os.environ['NM_RADIO_PROBE'], wanted], env)
        check(code == 0, f'radio {wanted}: exit {code}: {output}')
        wait_for(lambda: bool(nm.manager_property('WirelessEnabled')) == value, 5, f'WirelessEnabled={value}')
        wait_for(lambda: os.path.isfile(state_file) and
                 f'WirelessEnabled={str(value).lower()}' in open(state_file, encoding='utf-8').read(),
                 5, f'WirelessEnabled={value} in the daemon\'s state file')
        case.step(f'radio {wanted}: the daemon says WirelessEnabled={value}')
    # The adapter commands look for the Wi-Fi device first; there is none here.
    code, output = run_as([os.path.join(case.bin_dir, 'netsh'), 'interface', 'set', 'interface', 'Wi-Fi',
                           'disable'], dict(env, PATH='/usr/bin:/bin'))
    case.step(f'netsh interface set interface Wi-Fi disable: exit {code}: {output.strip()}')
    check(code == 1 and 'Wi-Fi' in output and output.count('\n') == 1, f'unexpected answer: {output!r}')
    check(bool(nm.manager_property('WirelessEnabled')), 'a failed adapter command switched the radio')


# The veth pair the autoconnect rules run on, inside the daemon's network namespace.
RULES_LINK = ('rules0', 'rules1')
ETHERNET = 1  # NM_DEVICE_TYPE_ETHERNET


def add_veth(nm, names):
    '''A veth pair in the daemon's network namespace, both ends up (so each has a
    carrier); the daemon manages them as Ethernet devices. Returns once it has taken
    the first end as a disconnected device.'''
    with open(os.path.join(nm.root, 'holder.pid'), encoding='utf-8') as note:
        holder = note.read().strip()
    inside = ['nsenter', f'--target={holder}', '--net', '--', 'ip', 'link']
    subprocess.run(inside + ['add', names[0], 'type', 'veth', 'peer', 'name', names[1]], check=True, timeout=30)
    for name in names:
        subprocess.run(inside + ['set', name, 'up'], check=True, timeout=30)

    def disconnected():
        for path in nm._object(NM_PATH).GetDevices(dbus_interface=NM, timeout=10):
            device = nm._object(path)
            if str(device.Get(NM + '.Device', 'Interface', dbus_interface=PROPERTIES)) == names[0]:
                return int(device.Get(NM + '.Device', 'State', dbus_interface=PROPERTIES)) == 30
        return False
    wait_for(disconnected, 30, f'the daemon to manage {names[0]}')


def daemon_rules(case):
    '''The rules the simulation copies from the daemon (key checks, GetSecrets and
    Update, and what it brings up by itself after a Disconnect, a deactivation, a
    failed activation or new secrets), run against the daemon itself, so a difference
    between the two shows. The autoconnect rows need a device: a veth end.'''
    nm = RealNetworkManager(case)
    add_veth(nm, RULES_LINK)
    case.step(f'veth {RULES_LINK[0]}/{RULES_LINK[1]} in the daemon\'s namespace, {RULES_LINK[0]} disconnected')
    rules = os.path.join(case.source_dir, 'tests', 'nm', 'daemon_rules.py')
    result = subprocess.run(['/usr/bin/python3', rules, '--bus', nm.address, '--device', RULES_LINK[0]],
                            capture_output=True, text=True, timeout=150)
    print(result.stdout, end='', flush=True)
    check(result.returncode == 0, f'the daemon answers otherwise than the simulation:\n{result.stdout}{result.stderr}')
    check('skip autoconnect' not in result.stdout and 'ok   failed activation' in result.stdout,
          f'the autoconnect rows did not run:\n{result.stdout}')
    case.step('the daemon answers as the simulation does')


# GetPermissions per kind of user, as Debian's polkit policy and rules answer it:
# (user, login session, {action: answer}) for the actions the restart needs. The
# administrators (sudo) and netdev may change system connections from an active
# local session only; switching the radio needs an active session; network
# control and scans need a session; anything else asks for an administrator.
RESTART_ACTIONS = ('network-control', 'enable-disable-wifi', 'settings.modify.system', 'wifi.scan')
PERMISSION_TABLE = [
    ('tolvane-netdev', 'active', ('yes', 'yes', 'yes', 'yes')),
    ('tolvane-admin', 'active', ('yes', 'yes', 'yes', 'yes')),
    ('tolvane-user', 'active', ('yes', 'yes', 'auth', 'yes')),
    ('tolvane-user', 'inactive', ('yes', 'no', 'auth', 'yes')),
    ('tolvane-netdev', 'inactive', ('yes', 'no', 'auth', 'yes')),
    ('tolvane-user', 'remote', ('auth', 'no', 'auth', 'auth')),
    ('tolvane-netdev', 'remote', ('auth', 'no', 'auth', 'auth')),
    ('tolvane-user', 'none', ('auth', 'no', 'auth', 'auth')),
    ('tolvane-netdev', 'none', ('auth', 'no', 'auth', 'auth')),
]


def permissions(case):
    '''The daemon's GetPermissions through the real polkitd for each kind of user, and
    the same user's answers changing with the session as logind's records change.'''
    nm = RealNetworkManager(case, polkit=True)
    failures = []
    for user, state, wanted in PERMISSION_TABLE:
        nm.session(user, state)
        answers = permissions_of(nm, user)
        got = tuple(answers.get(action) for action in RESTART_ACTIONS)
        case.step(f'{user}, session {state}: ' + ', '.join(f'{a}={g}' for a, g in zip(RESTART_ACTIONS, got)))
        if got != wanted:
            failures.append(f'{user} {state}: {got}, wanted {wanted}')
    check(not failures, 'GetPermissions answered otherwise: ' + '; '.join(failures))
    root = {name[len(PERMISSIONS):]: str(answer) for name, answer in
            nm._object(NM_PATH).GetPermissions(dbus_interface=NM, timeout=10).items()}
    check(all(root[action] == 'yes' for action in RESTART_ACTIONS), f'root is not allowed everything: {root}')


def polkit_agent(case):
    '''The password dialog end to end: NetworkManager asks polkitd, polkitd asks the
    session's agent, the agent's helper checks the administrator's password through
    PAM; a netdev user is never asked, a user without an agent is refused at once.'''
    nm = RealNetworkManager(case, polkit=True)
    path = str(nm.add(wifi_connection('Home', security=PSK)))
    get_secrets = (path, CONNECTION + '.GetSecrets', SECURITY)

    nm.session('tolvane-netdev', 'active')
    netdev_agent = AuthAgent(case, nm, 'tolvane-netdev', 'never')
    code, output, _ = gdbus_as(nm, 'tolvane-netdev', *get_secrets)
    check(code == 0 and PSK['psk'] in output, f'netdev, active: GetSecrets failed: {output}')
    check(netdev_agent.kinds() == ['registered'], f'netdev, active: a dialog came up: {netdev_agent.events}')
    case.step('netdev, active: the key without a dialog')

    nm.session('tolvane-user', 'active')
    code, output, seconds = gdbus_as(nm, 'tolvane-user', *get_secrets)
    check(code != 0 and SETTINGS_PERMISSION_DENIED in output and seconds < 10,
          f'no agent: exit {code} after {seconds:.1f} s: {output}')
    case.step(f'no agent: refused after {seconds:.1f} s: {output.strip()}')

    agent = AuthAgent(case, nm, 'tolvane-user', 'password', delay=1)
    code, output, seconds = gdbus_as(nm, 'tolvane-user', *get_secrets)
    check(code == 0 and PSK['psk'] in output, f'password given: GetSecrets failed: {output}')
    check(agent.kinds() == ['registered', 'begin', 'authenticated'], f'password given: {agent.events}')
    check(agent.events[1][2] == PERMISSIONS + 'settings.modify.system', f'the dialog asked for {agent.events[1]}')
    case.step(f'password given: the key after one dialog, {seconds:.1f} s')
    agent.stop()

    agent = AuthAgent(case, nm, 'tolvane-user', 'cancel', delay=1)
    code, output, seconds = gdbus_as(nm, 'tolvane-user', *get_secrets)
    check(code != 0 and SETTINGS_PERMISSION_DENIED in output, f'Cancel pressed: exit {code}: {output}')
    check(agent.kinds() == ['registered', 'begin', 'cancelled'], f'Cancel pressed: {agent.events}')
    case.step(f'Cancel pressed: refused after {seconds:.1f} s: {output.strip()}')


# ----- the restart as each kind of user: the restart probe (the window's handler with
# the real runner, the stand-ins and NetworkManager's GetPermissions; the window's
# calls printed) run as a test user in a login session, against the daemon with polkit

NOTE = 'パスワードの保存には管理者のパスワードが必要です。確認の画面が表示されたら入力してください。'
NOT_ALLOWED = 'このユーザーには Wi-Fi の再起動が許可されていません。'
ATTEMPTED = 'Wi-Fi の再起動を試みました'
NEW_KEY = 'new-home-key-9'
PERMISSIONS_ENTRY = '[INFO]: NetworkManager permissions: '


def run_restart_probe(case, nm, user, timeout):
    """One restart of "Home" with NEW_KEY as the user: (what the window received, one
    call a line, texts with their own line feeds; the run's log; seconds taken)."""
    uid = pwd_of(nm, user)
    home = os.path.join(nm.root, 'home', user)
    # The probe, its store library and the stand-ins in a folder of the user's own, where
    # the probe finds the stand-ins first and writes its log.
    folder = os.path.join(home, 'bin')
    os.makedirs(folder, exist_ok=True)
    shutil.copy(os.environ['RESTART_PROBE'], folder)
    for name in ('libCryptoReg.so', 'netsh', 'cmd', 'powershell'):
        shutil.copy(os.path.join(case.bin_dir, name), folder)
    for path in [folder] + [os.path.join(folder, name) for name in os.listdir(folder)]:
        os.chown(path, uid, uid)
    env = nm.user_env(HOME=home, XDG_CONFIG_HOME=os.path.join(home, 'config'), QT_QPA_PLATFORM='offscreen')
    started = time.monotonic()
    result = subprocess.run(nm.user_command(user, [os.path.join(folder, 'restart_probe'), 'Home', NEW_KEY,
                                                   '--fake-clock', '--permissions']),
                            env=env, capture_output=True, text=True, timeout=timeout)
    seconds = time.monotonic() - started
    log_path = os.path.join(folder, 'wifiLogFile.log')
    check(os.path.exists(log_path), f'the probe wrote no log (exit {result.returncode}): {result.stderr}')
    with open(log_path, encoding='utf-8') as log:
        text = log.read()
    check(NEW_KEY not in text and NEW_KEY not in result.stdout + result.stderr,
          f'the key showed in the log or the output of {user} (uid {uid})')
    return result.stdout, text, seconds


def pwd_of(nm, user):
    with open(os.path.join(nm.root, 'accounts', 'passwd'), encoding='utf-8') as passwd:
        for line in passwd:
            fields = line.split(':')
            if fields[0] == user:
                return int(fields[2])
    raise Failure(f'{user} is not a test user')


# (case, user, login session, the agent's behaviour (mode, delay) or None, what the run
# shows: how the confirmation came or the refusal box, whether NetworkManager holds
# the new key afterwards, the dialogs the agent saw, the key step's exit code and
# a piece of its output line, and a piece of the final box).
RESTART_TABLE = {
    'restart_netdev_active': ('tolvane-netdev', 'active', ('never', 0), 'confirm Home', True, [], 0,
                              'is updated successfully', 'message ' + ATTEMPTED + '\n\n「Home」に接続しました。'),
    'restart_password_given': ('tolvane-user', 'active', ('password', 2), 'confirm Home / ' + NOTE, True,
                               ['begin', 'authenticated'], 0, 'is updated successfully',
                               'message ' + ATTEMPTED + '\n\n「Home」に接続しました。'),
    'restart_never_answered': ('tolvane-user', 'active', ('never', 0), 'confirm Home / ' + NOTE, False,
                               ['begin', 'withdrawn'], EXIT_ACCESS_DENIED, 'within 120 seconds',
                               'warning ' + ATTEMPTED + '\n\n「Home」に接続しましたが、新しいパスワードは保存されていません。\n'
                               '新しいパスワードは、管理者の許可が得られなかったため保存されていません。'),
    'restart_no_agent': ('tolvane-user', 'active', None, 'confirm Home / ' + NOTE, False, None,
                         EXIT_ACCESS_DENIED, 'no password dialog',
                         'warning ' + ATTEMPTED + '\n\n「Home」に接続しましたが、新しいパスワードは保存されていません。\n'
                         '新しいパスワードは、管理者の許可が得られなかったため保存されていません。'),
    'restart_inactive': ('tolvane-user', 'inactive', ('never', 0), 'warning ' + NOT_ALLOWED, False, [], None, None,
                         None),
    'restart_no_session': ('tolvane-user', 'none', None, 'warning ' + NOT_ALLOWED, False, None, None, None, None),
}


def restart_as_user(case):
    user, session, agent_mode, first, saved, dialogs, key_exit, key_output, box = RESTART_TABLE[case.name]
    nm = RealNetworkManager(case, polkit=True)
    nm.add(wifi_connection('Home', security=PSK))
    nm.session(user, session)
    agent = AuthAgent(case, nm, user, agent_mode[0], agent_mode[1]) if agent_mode else None
    answers = permissions_of(nm, user)
    case.step(f'{user}, session {session}: ' + ', '.join(f'{a}={answers.get(a)}' for a in RESTART_ACTIONS[:3]))

    shown, log, seconds = run_restart_probe(case, nm, user, timeout=170)
    case.step(f'ran {seconds:.1f} s; the window got:\n{shown}')
    check(shown.split('\n')[0] == first, f'the run began with {shown.splitlines()[:1]}, not {first!r}')
    expected_entry = PERMISSIONS_ENTRY + ', '.join(f'{a}={answers[a]}' for a in RESTART_ACTIONS[:3]) + '\n'
    check(expected_entry in log, f'the log lacks {expected_entry!r}:\n{log}')
    runner_entries = re.findall(r'\[INFO\]: Return=(\d), dwExitCode=(-?\d+)\n(?:\S+  \[INFO\]: Output: (.*)\n)?', log)
    if box is None:
        # Refused before anything: the box is the whole run; nothing saved, run or changed.
        check(shown.startswith('warning ' + NOT_ALLOWED) and shown.count(' | Wi-Fi再起動') == 1 and
              'confirm' not in shown and 'range' not in shown, f'the refusal is not all the run showed')
        check('アクティブなローカル' in shown and 'netdev' in shown, 'the box does not say what is needed')
        check(not runner_entries, f'commands ran:\n{log}')
        check('[ERROR]: The restart is not allowed for this user' in log, f'the log does not name the refusal:\n{log}')
        check(not os.path.exists(os.path.join(nm.root, 'home', user, 'config', 'Tolvane')),
              'a password was saved')
    else:
        check(len(runner_entries) == 7, f'{len(runner_entries)} commands ran, not 7:\n{log}')
        created, code, output = runner_entries[3]
        check(created == '1' and int(code) == key_exit, f'the key step ended with {code}:\n{log}')
        check(key_output in output, f'the key step\'s output line says {output!r}, not {key_output!r}')
        for step, (_, _, other_output) in enumerate(runner_entries, 1):
            check(other_output, f'step {step} left no output line in the log:\n{log}')
        check(box + ' | Wi-Fi再起動' in shown, f'the final box is not {box!r}')
    record = nm.record('Home')
    held = record[SECURITY]['psk']
    check(held == (NEW_KEY if saved else PSK['psk']), f'NetworkManager holds {held!r} for "Home"')
    if agent is not None:
        kinds = agent.kinds()[1:]
        check(kinds == dialogs, f'the agent saw {agent.events}, not {dialogs}')
        check(agent.open_dialogs() == 0, f'a dialog is still open: {agent.events}')
        if 'withdrawn' in kinds:
            opened = agent.events[1][0]
            closed = agent.events[2][0]
            case.step(f'the dialog was open {closed - opened:.1f} s and withdrawn')
    case.step('NetworkManager holds the ' + ('new' if saved else 'old') + ' key')


def dialog_withdrawn_on_exit(case):
    """The key step stopped while its password dialog is open (the runner's deadline,
    or the program ending): polkit withdraws the dialog within seconds, nothing is
    saved."""
    nm = RealNetworkManager(case, polkit=True)
    nm.add(wifi_connection('Home', security=PSK))
    nm.session('tolvane-user', 'active')
    agent = AuthAgent(case, nm, 'tolvane-user', 'never')
    netsh = subprocess.Popen(
        nm.user_command('tolvane-user', [os.path.join(case.bin_dir, 'netsh'), 'wlan', 'set', 'profileparameter',
                                         'name=Home', 'keyMaterial=*', 'connectionmode=auto']),
        env=nm.user_env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    netsh.stdin.write(NEW_KEY)
    netsh.stdin.close()
    case._cleanup.append(lambda: _terminate(netsh))
    wait_for(lambda: 'begin' in agent.kinds(), 20, 'the password dialog')
    stopped = time.monotonic()
    netsh.terminate()
    netsh.wait(10)
    wait_for(lambda: 'withdrawn' in agent.kinds(), 10, 'the dialog to be withdrawn')
    gone = agent.events[-1][0] - agent.events[1][0]
    case.step(f'netsh stopped; the dialog was withdrawn {time.monotonic() - stopped:.1f} s later '
              f'(open {gone:.1f} s in all)')
    check(time.monotonic() - stopped < 5, 'the dialog outlived the step by more than a few seconds')
    check(nm.record('Home')[SECURITY]['psk'] == PSK['psk'], 'a key was saved')


def netsh_table(case):
    '''The netsh table the integration label runs against the simulation, run against
    the daemon itself: every row that needs no Wi-Fi in reach (nor another user's
    connection) must come out as it does there.'''
    nm = RealNetworkManager(case)
    table = os.path.join(case.source_dir, 'tests', 'nm', 'netsh_table.py')
    result = subprocess.run(['/usr/bin/python3', table, '--bus', nm.address, '--netsh',
                             os.path.join(case.bin_dir, 'netsh')], capture_output=True, text=True, timeout=300)
    print(result.stdout, end='', flush=True)
    check(result.returncode == 0, f'netsh fares otherwise against the daemon:\n{result.stdout}{result.stderr}')
    rows = result.stdout.count('\nok   ') + result.stdout.startswith('ok   ')
    check(rows >= 20, f'only {rows} rows ran against the daemon:\n{result.stdout}')
    case.step(f'{rows} rows of the netsh table come out against the daemon as against the simulation')


# The exit code ctest reads as a skipped test (SKIP_RETURN_CODE).
SKIP = 77

CASES = {
    'host_untouched': host_untouched,
    'inventory': inventory,
    'profileparameter': profileparameter,
    'no_rights': no_rights,
    'radio_switch': radio_switch,
    'daemon_rules': daemon_rules,
    'permissions': permissions,
    'polkit_agent': polkit_agent,
    'dialog_withdrawn_on_exit': dialog_withdrawn_on_exit,
    **{name: restart_as_user for name in RESTART_TABLE},
    'netsh_table': netsh_table,
}

if __name__ == '__main__':
    if os.geteuid() != 0:
        # ctest reads this exit code as "skipped": a developer without root is not failing.
        print('realnm cases need root: the daemon runs in namespaces of its own; skipped', flush=True)
        sys.exit(SKIP)
    run_cases(CASES, sys.argv)
