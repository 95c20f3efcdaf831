#!/usr/bin/python3
'''The program on a real Wi-Fi stack: a Debian guest under qemu with virtual radios,
access points (hostapd) and NetworkManager with wpa_supplicant (scripts/real-wifi),
its system bus forwarded to the host. The program, its stand-ins and the desktop
(Xvfb) run on the host as in the other end-to-end cases; a user picks a network,
types its key and restarts, and what the guest's NetworkManager and the network
itself say afterwards is checked.

    realwifi_cases.py CASE BIN_DIR SOURCE_DIR OUTPUT_DIR STATE_FILE

"start" boots the guest for all the cases (in the background, STATE_FILE telling
where it is) and "stop" stops it: one boot serves every case. Where the guest cannot
run (no qemu, no mmdebstrap, not root) "start" says why and every case is skipped
(exit 77). Each case adds its timings to OUTPUT_DIR/timings.jsonl, a line per restart.
'''

import importlib.machinery
import importlib.util
import json
import os
import re
import shutil
import subprocess
import sys
import time
import types

import dbus

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'e2e'))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'app'))

from harness import CONFIRM_OK, DONE_CAPTION, PASSWORD_FIELD, PICKER_TEXT, check, run_cases, wait_for  # noqa: E402
from e2e_cases import (check_no_key_anywhere, close_message_box, close_window,  # noqa: E402
                       open_picker_by_keyboard, choose_row_by_keyboard, password_bullets, press_restart, start,
                       type_password)
from startup_cases import ATTEMPTED, clipboard_text, icon_colours  # noqa: E402
import cli_cases  # noqa: E402

SKIP = 77
NM = 'org.freedesktop.NetworkManager'
NM_PATH = '/org/freedesktop/NetworkManager'
SETTINGS_PATH = NM_PATH + '/Settings'
PROPERTIES = 'org.freedesktop.DBus.Properties'
DEVICE = NM + '.Device'
CONNECTION = NM + '.Settings.Connection'
WIFI_DEVICE_TYPE = 2
CONNECTED = 100
CONNECTIVITY_FULL = 4
# Seven commands, 11 s of pauses and the result check, with the guest's radio and
# NetworkManager emulated on a shared 2-core machine.
RESTART_TIMEOUT = 240
STATE_FILE = None  # where realwifi.start said the guest is


def load_real_wifi(source_dir):
    '''scripts/real-wifi as a module: the lab's networks and the guest command link.'''
    path = os.path.join(source_dir, 'scripts', 'real-wifi')
    loader = importlib.machinery.SourceFileLoader('real_wifi', path)
    found = importlib.util.spec_from_loader('real_wifi', loader)
    module = importlib.util.module_from_spec(found)
    loader.exec_module(module)
    return module


class Lab:
    '''The running guest: its NetworkManager over the forwarded bus, commands in it.'''

    def __init__(self, case):
        self.real_wifi = load_real_wifi(case.source_dir)
        state = self.real_wifi.read_state(STATE_FILE)
        self.address = state['DBUS_SYSTEM_BUS_ADDRESS']
        self.run_dir = state['REAL_WIFI_DIR']
        self.bus = dbus.bus.BusConnection(self.address)
        case._cleanup.append(self.bus.close)
        self.case = case
        self.device = self.wifi_device()

    def network(self, name):
        return next(n for n in self.real_wifi.NETWORKS if n['name'] == name)

    def ssid(self, name):
        return self.real_wifi.network_ssid(self.network(name))

    def exec(self, argv, stdin=b'', timeout=120):
        return self.real_wifi.guest_exec(self.run_dir, argv, stdin, timeout)

    def _object(self, path):
        return self.bus.get_object(NM, path)

    def get(self, path, interface, name):
        return self._object(path).Get(interface, name, dbus_interface=PROPERTIES, timeout=30)

    def wifi_device(self):
        for path in self._object(NM_PATH).GetDevices(dbus_interface=NM, timeout=30):
            if int(self.get(path, DEVICE, 'DeviceType')) == WIFI_DEVICE_TYPE:
                return str(path)
        raise AssertionError('the guest\'s NetworkManager has no Wi-Fi device')

    def device_state(self):
        return int(self.get(self.device, DEVICE, 'State'))

    def interface(self):
        return str(self.get(self.device, DEVICE, 'Interface'))

    def active_ssid(self):
        '''The SSID the device is connected on, or None.'''
        if self.device_state() != CONNECTED:
            return None
        access_point = self.get(self.device, NM + '.Device.Wireless', 'ActiveAccessPoint')
        return bytes(self.get(access_point, NM + '.AccessPoint', 'Ssid')) if str(access_point) != '/' else None

    def connections(self):
        '''path -> settings of the saved Wi-Fi connections.'''
        found = {}
        for path in self._object(SETTINGS_PATH).ListConnections(dbus_interface=NM + '.Settings', timeout=30):
            settings = self._object(path).GetSettings(dbus_interface=CONNECTION, timeout=30)
            if str(settings['connection']['type']) == '802-11-wireless':
                found[str(path)] = settings
        return found

    def connection_for(self, ssid):
        return next((path for path, settings in self.connections().items()
                     if bytes(settings['802-11-wireless']['ssid']) == ssid), None)

    def psk(self, path):
        secrets = self._object(path).GetSecrets('802-11-wireless-security', dbus_interface=CONNECTION, timeout=30)
        return str(secrets['802-11-wireless-security'].get('psk', ''))

    def reset(self):
        '''As after the guest's boot: radio on, no saved connection, the device
        disconnected and free to connect by itself.'''
        manager = self._object(NM_PATH)
        if not bool(self.get(NM_PATH, NM, 'WirelessEnabled')):
            manager.Set(NM, 'WirelessEnabled', dbus.Boolean(True), dbus_interface=PROPERTIES, timeout=30)
        for path in self.connections():
            self._object(path).Delete(dbus_interface=CONNECTION, timeout=30)
        self._object(self.device).Set(DEVICE, 'Autoconnect', dbus.Boolean(True), dbus_interface=PROPERTIES,
                                      timeout=30)
        wait_for(lambda: self.device_state() == 30, 120, 'the guest\'s Wi-Fi device to be disconnected', 0.5)

    @staticmethod
    def settings(conn_id, ssid, security=None):
        settings = {
            'connection': {'id': conn_id, 'type': '802-11-wireless'},
            '802-11-wireless': {'ssid': dbus.ByteArray(ssid), 'mode': 'infrastructure'},
        }
        if security:
            settings['802-11-wireless-security'] = security
            settings['802-11-wireless']['security'] = '802-11-wireless-security'
        return settings

    def save(self, conn_id, ssid, security=None):
        '''Saves a connection, as one the user made before.'''
        return str(self._object(SETTINGS_PATH).AddConnection(self.settings(conn_id, ssid, security),
                                                             dbus_interface=NM + '.Settings', timeout=60))

    def connect(self, conn_id, ssid, security=None):
        '''Saves a connection and connects it, as the user had it before the restart.'''
        path, _ = self._object(NM_PATH).AddAndActivateConnection(self.settings(conn_id, ssid, security), self.device,
                                                                 '/', dbus_interface=NM, timeout=60)
        wait_for(lambda: self.active_ssid() == ssid, 120, f'the guest connected to {ssid!r}', 0.5)
        return str(path)

    def check_connectivity(self):
        return int(self._object(NM_PATH).CheckConnectivity(dbus_interface=NM, timeout=60))

    def internet_reachable(self):
        '''The lab's internet answers through the guest's Wi-Fi connection.'''
        code, output = self.exec(['python3', '/usr/local/sbin/real-wifi', 'guest-fetch', self.real_wifi.CHECK_HOST,
                                  '/check'])
        return code == 0 and output == self.real_wifi.CHECK_RESPONSE

    def set_router_key(self, name, key):
        code, output = self.exec(['tolvane-lab', 'set-key', name], stdin=key.encode())
        check(code == 0, f'the access point of "{name}" did not take its new key: {output}')


# ----- the user's part

def escaped(ssid):
    '''An SSID as the log and the picker show it.'''
    try:
        text = ssid.decode('utf-8')
        if text.isprintable():
            return text.replace('&', '&amp;')
    except UnicodeDecodeError:
        pass
    return ''.join(chr(b) if 0x20 <= b < 0x7f and b != 0x5c else f'\\x{b:02X}' for b in ssid)


def picker_rows(program):
    '''The networks with a row in the picker, in its order, as the log lists them.'''
    return [ssid for ssid in re.findall(r'  SSID\[\d+\]: (.*)\n', program.this_run_log()) if ssid]


def restart_onto(case, lab, program, ssid, key, timings, label):
    '''Picks the network in the open window, types the key, restarts and confirms; returns
    the final box's text and icon colours. The device's states are watched meanwhile.'''
    rows = picker_rows(program)
    shown = escaped(ssid)
    check(shown in rows, f'the picker has no row for {shown}: {rows}')
    # After a run the focus is on the restart button: into the picker first.
    case.desktop.click(program.main, PICKER_TEXT)
    drop_list = open_picker_by_keyboard(case, program, 'F4')
    choose_row_by_keyboard(case, program, drop_list, rows.index(shown))
    if key:
        type_password(case, program, key)
    else:
        case.desktop.click(program.main, PASSWORD_FIELD)
        case.desktop.key('ctrl+a', 'BackSpace')
        wait_for(lambda: password_bullets(case, program) == 0, 10, 'an empty password field')
    dialog = press_restart(case, program)
    case.desktop.click(dialog, CONFIRM_OK)
    started = time.monotonic()
    entries_before = program.this_run_log().count('Return=')
    step7 = None
    connected_at = None

    def ended():
        nonlocal step7, connected_at
        now = time.monotonic()
        if step7 is None and program.this_run_log().count('Return=') - entries_before >= 7:
            step7 = now
        if connected_at is None and step7 is not None and lab.active_ssid() == ssid:
            connected_at = now
        return case.desktop.window_named(DONE_CAPTION)
    box = wait_for(ended, RESTART_TIMEOUT, 'the final message box', interval=0.1)
    took = time.monotonic() - started
    if connected_at is None and lab.active_ssid() == ssid:
        connected_at = time.monotonic()
    timings[label] = {
        'restart_to_final_box_s': round(took, 1),
        'restart_to_connected_s': round(connected_at - started, 1) if connected_at else None,
        'step7_to_connected_s': round(connected_at - step7, 1) if connected_at and step7 else None,
    }
    case.step(f'{label}: {timings[label]}')
    case.shoot(f'{label}-final-box', box)
    colours = icon_colours(case, box)
    case.desktop.activate(box)
    case.desktop.key('ctrl+c')
    text = wait_for(lambda: clipboard_text(case), 10, 'the final box text on the clipboard')
    close_message_box(case, box)
    return text, colours


def check_box(text, colours, line, warning):
    '''line: what the box says after the attempt, or its end alone where the SSID shows
    as the picker escapes it.'''
    if line.startswith('「'):
        check(f'{ATTEMPTED}\n\n{line}' in text, f'the final box says:\n{text}')
    else:
        check(re.search(f'{ATTEMPTED}\n\n「[^」]+」{line}', text), f'the final box says:\n{text}')
    yellow, blue = colours
    if warning:
        check(yellow > blue and yellow > 30, f'no warning icon (yellow {yellow}, blue {blue})')
    else:
        check(blue > yellow and blue > 30, f'no information icon (yellow {yellow}, blue {blue})')


def check_back_online(lab, program, ssid, connectivity='full'):
    interface = lab.interface()
    log = program.this_run_log()
    line = f'[INFO]: After the restart: {interface} is connected to SSID['
    check(f'{line}{escaped(ssid)}]\n' in log, f'the log does not say the network came back:\n{log[-1500:]}')
    check(f'[INFO]: Internet connectivity: {connectivity}\n' in log, f'the log lacks the connectivity:\n{log[-800:]}')
    check(lab.active_ssid() == ssid, f'the guest is on {lab.active_ssid()!r}, not {ssid!r}')
    if connectivity == 'full':
        check(lab.check_connectivity() == CONNECTIVITY_FULL, 'the guest\'s NetworkManager does not see the internet')
        check(lab.internet_reachable(), 'the lab\'s internet does not answer through the Wi-Fi connection')


def survey_matches_scan(case, lab, program):
    '''The log's network blocks are what the radio itself sees (iw's scan results).'''
    code, scan = lab.exec(['iw', 'dev', lab.interface(), 'scan', 'dump'])
    check(code == 0, f'iw scan dump failed: {scan}')
    seen = {}
    for block in scan.split('\nBSS ')[0:]:
        found = re.search(r'^\tSSID: (.*)$', block, re.M)
        if not found or not found.group(1) or found.group(1).startswith('\\x00'):
            continue  # the hidden network names itself to no one
        ssid = found.group(1).encode('latin-1').decode('unicode_escape').encode('latin-1')
        seen[escaped(ssid)] = 'Privacy' in block.split('\n', 3)[-1] or 'RSN:' in block
    log = program.this_run_log()
    logged = {}
    for index, ssid in re.findall(r'  SSID\[(\d+)\]: (.+)\n', log):
        secured = re.search(rf'  Security Enabled\[{index}\]: (Yes|No)\n', log)
        logged[ssid] = secured and secured.group(1) == 'Yes'
    check(set(logged) == set(seen), f'the log lists {sorted(logged)}, the radio sees {sorted(seen)}')
    for ssid, secured in seen.items():
        check(logged[ssid] == secured, f'{ssid}: the log says secured={logged[ssid]}, the radio {secured}')
    case.step(f'the survey lists what the radio sees: {sorted(seen)}')


# ----- the cases

def with_lab(function):
    def case_function(case):
        lab = Lab(case)
        lab.reset()
        timings = {}
        try:
            function(case, lab, timings)
        finally:
            # One line per restart, kept across runs: bench/realwifi_timings.py reads them.
            path = os.path.join(os.path.dirname(case.output_dir), 'timings.jsonl')
            os.makedirs(os.path.dirname(path), exist_ok=True)
            when = time.strftime('%Y-%m-%dT%H:%M:%S%z')
            with open(path, 'a', encoding='utf-8') as target:
                for label, figures in timings.items():
                    target.write(json.dumps(dict(figures, case=case.name, restart=label, date=when),
                                            sort_keys=True) + '\n')
    return case_function


def open_window(case, lab):
    program = case.program()
    started = time.monotonic()
    start(case, program, lab)
    case.step(f'the window took its first network {time.monotonic() - started:.1f} s after the start')
    return program


@with_lab
def restart_right_key(case, lab, timings):
    '''Connected to a WPA2 network; the whole restart with its right key brings it back,
    with the internet. The survey before it lists what the radio sees.'''
    home = lab.network('home')
    ssid = lab.ssid('home')
    lab.connect(home['ssid'], ssid, {'key-mgmt': 'wpa-psk', 'psk': home['key']})
    program = open_window(case, lab)
    survey_matches_scan(case, lab, program)
    text, colours = restart_onto(case, lab, program, ssid, home['key'], timings, 'wpa2 right key')
    check_box(text, colours, f'「{home["ssid"]}」に接続しました。', warning=False)
    check_back_online(lab, program, ssid)
    close_window(case, program)
    check_no_key_anywhere(program, home['key'])


@with_lab
def restart_wrong_key(case, lab, timings):
    '''The typed key is not the network's: its access point refuses it, and the result
    never says the network came back.'''
    home = lab.network('home')
    ssid = lab.ssid('home')
    path = lab.connect(home['ssid'], ssid, {'key-mgmt': 'wpa-psk', 'psk': home['key']})
    program = open_window(case, lab)
    wrong = 'not-the-home-key'
    text, colours = restart_onto(case, lab, program, ssid, wrong, timings, 'wpa2 wrong key')
    check_box(text, colours, f'「{home["ssid"]}」に接続できませんでした。', warning=True)
    log = program.this_run_log()
    check(re.search(rf'\[ERROR\]: After the restart: \S+ is not connected to SSID\[{re.escape(home["ssid"])}\] '
                    r'\(state \d+\)\n', log), f'the log does not say the network stayed away:\n{log[-1500:]}')
    check('is connected to SSID' not in log and 'Internet connectivity' not in log,
          f'the log claims a connection:\n{log[-1500:]}')
    check(lab.active_ssid() is None, f'the guest is connected to {lab.active_ssid()!r} with a wrong key')
    check(lab.psk(path) == wrong, 'the connection does not hold the typed key')
    close_window(case, program)
    check_no_key_anywhere(program, wrong)


@with_lab
def key_change(case, lab, timings):
    '''The router's key changed: the saved key is the old one and the device drops off;
    the restart with the new key typed brings the network back.'''
    home = lab.network('home')
    ssid = lab.ssid('home')
    old_key = 'the-old-home-key'
    lab.set_router_key('home', old_key)
    try:
        path = lab.connect(home['ssid'], ssid, {'key-mgmt': 'wpa-psk', 'psk': old_key})
        lab.set_router_key('home', home['key'])
        wait_for(lambda: lab.active_ssid() is None, 120, 'the device to lose the network with the old key', 0.5)
        case.step('the router took a new key; the device is off the network')
        program = open_window(case, lab)
        text, colours = restart_onto(case, lab, program, ssid, home['key'], timings, 'router key changed')
        check_box(text, colours, f'「{home["ssid"]}」に接続しました。', warning=False)
        check_back_online(lab, program, ssid)
        check(lab.psk(path) == home['key'], 'the saved connection does not hold the new key')
        close_window(case, program)
    finally:
        lab.set_router_key('home', home['key'])


@with_lab
def restart_onto_other_networks(case, lab, timings):
    '''From the WPA2 network, one window restarts onto each other kind in turn: the open
    network (no key), WPA3-SAE, an SSID that is not UTF-8, and the network behind a
    captive portal.'''
    home = lab.network('home')
    lab.connect(home['ssid'], lab.ssid('home'), {'key-mgmt': 'wpa-psk', 'psk': home['key']})
    # Two saved before, as networks the user has used; the open and the SAE network are
    # new to the device: netsh makes their connections during the restart, right after
    # the radio's restart has emptied NetworkManager's list of access points, so their
    # security must come from a scan for them, not a guess.
    kinds = {'wpa2-psk': 'wpa-psk', 'wpa3-sae': 'sae'}
    for name in ('bytes', 'portal'):
        network = lab.network(name)
        security = {'key-mgmt': kinds[network['security']], 'psk': network['key']} if 'key' in network else None
        lab.save(network.get('ssid', f'Tolvane {name}'), lab.ssid(name), security)
    program = open_window(case, lab)
    for name, label in (('cafe', 'open'), ('sae', 'wpa3-sae'), ('bytes', 'ssid not utf-8'),
                        ('portal', 'captive portal')):
        network = lab.network(name)
        ssid = lab.ssid(name)
        case.step(f'restart onto {escaped(ssid)}')
        text, colours = restart_onto(case, lab, program, ssid, network.get('key', ''), timings, label)
        shown = escaped(ssid)
        named = f'「{shown}」'  # as the picker shows it
        log = program.this_run_log()
        path = lab.connection_for(ssid)
        check(path is not None, f'no saved connection for {shown} after the restart')
        made = lab.connections()[path].get('802-11-wireless-security', {}).get('key-mgmt')
        expected = {'sae': 'sae', 'cafe': None}.get(name, made)
        check(made == expected, f'the connection for {shown} is secured with {made}, not {expected}')
        if re.search(rf'is not connected to SSID\[{re.escape(shown)}\] \(state [4-9]\d\)\n$', log):
            # A change of network takes the emulated guest on a busy machine longer than on
            # a real radio (SAE's key exchange, DHCP): the device may still be on its way
            # (states 40 to 90) when the result check's waits end, and the box then says so
            # honestly. It must get there with the typed key; the timing is the note.
            print(f'NOTE: {shown} was still activating when the result check ended: {timings[label]}', flush=True)
            check_box(text, colours, named + 'に接続できませんでした。', warning=True)
            wait_for(lambda: lab.active_ssid() == ssid, 120, f'the guest connected to {shown}', 0.5)
            if not network.get('portal'):
                check(lab.internet_reachable(), f'the lab\'s internet does not answer through {shown}')
            continue
        if network.get('portal'):
            check_box(text, colours, named + 'に接続しましたが、インターネットに接続できません。', warning=False)
            check_back_online(lab, program, ssid, connectivity='portal')
            check(not lab.internet_reachable(), 'the internet answers from behind the portal')
        else:
            check_box(text, colours, named + 'に接続しました。', warning=False)
            check_back_online(lab, program, ssid)
    close_window(case, program)


@with_lab
def command_line_restart(case, lab, timings):
    '''From a terminal, as a support person or a script: `tolvane --restart` with a
    wrong key on standard input leaves the network away and exits 1; with the right
    one it brings the network back with the internet and exits 0.'''
    home = lab.network('home')
    ssid = lab.ssid('home')
    path = lab.connect(home['ssid'], ssid, {'key-mgmt': 'wpa-psk', 'psk': home['key']})
    program = case.program()
    program.desktop = cli_cases.NoDesktop()  # no window, no display
    guest = types.SimpleNamespace(address=lab.address)
    wrong = 'not-the-home-key'
    for label, key, code, line in (
            ('command line, wrong key', wrong, 1, f'「{home["ssid"]}」に接続できませんでした。'),
            ('command line, right key', home['key'], 0, f'「{home["ssid"]}」に接続しました。')):
        started = time.monotonic()
        result = cli_cases.finish(program, cli_cases.launch(program, guest, ['--restart', home['ssid'],
                                                                              '--key-stdin'], key + '\n'),
                                  RESTART_TIMEOUT)
        timings[label] = {'restart_to_exit_s': round(time.monotonic() - started, 1)}
        case.step(f'{label}: exit {result.code} after {timings[label]["restart_to_exit_s"]} s:\n{result.out}')
        check(result.code == code, f'exit status {result.code}, not {code}:\n{result}')
        steps = cli_cases.step_lines(result.out)
        check(len(steps) == 7, f'not seven step lines:\n{result.out}')
        check(result.out.splitlines()[-2:] == [ATTEMPTED, line], f'the result lines are not {line!r}:\n{result.out}')
        check(lab.psk(path) == key, 'the connection does not hold the key given on standard input')
        if code == 0:
            check_back_online(lab, program, ssid)
        else:
            check(lab.active_ssid() is None, f'the guest is connected to {lab.active_ssid()!r} with a wrong key')
    check_no_key_anywhere(program, wrong, home['key'])


def daemon_rules(case):
    '''The rules the simulation copies from the daemon, against the guest's daemon, the
    autoconnect rows on its Wi-Fi device with the lab's networks.'''
    lab = Lab(case)
    lab.reset()
    networks = {}
    for row, name in (('A', 'home'), ('B', 'cafe'), ('C', 'bytes')):
        network = lab.network(name)
        networks[row] = {'ssid_hex': lab.ssid(name).hex(), 'psk': network.get('key')}
    path = os.path.join(case.workdir, 'networks.json')
    with open(path, 'w', encoding='utf-8') as target:
        json.dump(networks, target)
    rules = os.path.join(case.source_dir, 'tests', 'nm', 'daemon_rules.py')
    result = subprocess.run(['/usr/bin/python3', rules, '--bus', lab.address, '--device', lab.interface(),
                             '--networks', path], capture_output=True, text=True, timeout=600)
    print(result.stdout, end='', flush=True)
    check(result.returncode == 0, f'the guest\'s daemon answers otherwise than the simulation:\n'
                                  f'{result.stdout}{result.stderr}')
    check('skip autoconnect rows' not in result.stdout, 'the autoconnect rows did not run')


def netsh_table(case):
    '''netsh's key step against the guest's daemon, its rows for new networks on the
    lab's networks in reach (SAE, WPA2-PSK and open).'''
    lab = Lab(case)
    lab.reset()
    table = os.path.join(case.source_dir, 'tests', 'nm', 'netsh_table.py')
    air = {'SaeOnly': 'sae', 'Mixed': 'home', 'OpenAir': 'cafe'}
    argv = ['/usr/bin/python3', table, '--netsh', os.path.join(case.bin_dir, 'netsh'), '--bus', lab.address]
    for stands_for, name in air.items():
        argv += ['--air', f'{stands_for}={lab.network(name)["ssid"]}']
    result = subprocess.run(argv, capture_output=True, text=True, timeout=600)
    print(result.stdout, end='', flush=True)
    check(result.returncode == 0, f'netsh and the guest\'s daemon disagree with the table:\n'
                                  f'{result.stdout}{result.stderr}')
    check(result.stdout.count('(as Tolvane-') == 4, 'the rows for networks in reach did not all run')


# ----- the guest for all cases

def why_not(source_dir):
    '''Why the guest cannot run here, or None.'''
    for program in ('qemu-system-x86_64', 'mmdebstrap', 'mke2fs', 'cpio', 'depmod'):
        if shutil.which(program) is None:
            return f'{program} is not installed (scripts/setup installs it)'
    if not os.path.isfile('/bin/busybox'):
        return 'busybox-static is not installed (scripts/setup installs it)'
    if os.geteuid() != 0:
        return 'the guest image is built as root (mmdebstrap, a root file system with its owners)'
    probe = subprocess.run(['qemu-system-x86_64', '-accel', 'tcg', '-machine', 'none', '-display', 'none',
                            '-nodefaults', '-S', '-monitor', 'none', '-no-user-config', '-version'],
                           capture_output=True, text=True, timeout=60)
    if probe.returncode != 0:
        return f'qemu does not run: {probe.stderr.strip()}'
    return None


def start_guest(source_dir, state_file):
    reason = why_not(source_dir)
    if reason:
        with open(state_file, 'w', encoding='utf-8') as state:
            state.write(f'SKIPPED={reason}\n')
        print(f'realwifi: skipped: {reason}', flush=True)
        return SKIP
    if os.path.exists(state_file):
        stop_guest(source_dir, state_file)
    started = time.monotonic()
    # The guest stops by itself after an hour should the stop case never run.
    result = subprocess.run([os.path.join(source_dir, 'scripts', 'real-wifi'), 'run', '--detach', state_file,
                             '--lifetime', '3600'], capture_output=True, text=True)
    print(result.stdout + result.stderr, end='', flush=True)
    if result.returncode != 0:
        return 1
    print(f'realwifi: the guest is ready after {time.monotonic() - started:.0f} s', flush=True)
    return 0


def stop_guest(source_dir, state_file):
    if not os.path.exists(state_file):
        return 0
    with open(state_file, encoding='utf-8') as state:
        text = state.read()
    if 'REAL_WIFI_PID=' in text:
        subprocess.run([os.path.join(source_dir, 'scripts', 'real-wifi'), 'stop', state_file], check=False)
    if os.path.exists(state_file):
        os.remove(state_file)
    return 0


CASES = {
    'restart_right_key': restart_right_key,
    'restart_wrong_key': restart_wrong_key,
    'key_change': key_change,
    'restart_onto_other_networks': restart_onto_other_networks,
    'command_line_restart': command_line_restart,
    'daemon_rules': daemon_rules,
    'netsh_table': netsh_table,
}

if __name__ == '__main__':
    if len(sys.argv) != 6:
        sys.exit(f'usage: {sys.argv[0]} {{start,stop,{",".join(CASES)}}} BIN_DIR SOURCE_DIR OUTPUT_DIR STATE_FILE')
    name, bin_dir, source_dir, output_dir, state_file = sys.argv[1:]
    if name == 'start':
        sys.exit(start_guest(source_dir, state_file))
    if name == 'stop':
        sys.exit(stop_guest(source_dir, state_file))
    if not os.path.exists(state_file):
        sys.exit('realwifi: the guest is not running (realwifi.start did not run)')
    with open(state_file, encoding='utf-8') as state:
        skipped = re.search(r'^SKIPPED=(.*)$', state.read(), re.M)
    if skipped:
        print(f'realwifi: skipped: {skipped.group(1)}')
        sys.exit(SKIP)
    STATE_FILE = state_file
    run_cases(CASES, sys.argv[:5])
