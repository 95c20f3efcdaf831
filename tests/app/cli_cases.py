#!/usr/bin/python3
'''The command line, as scripts and support people use it: --help and --version with
no display and no bus, and `tolvane --restart` against the simulated Wi-Fi
environment, one case per exit status and per bad input, the key on standard input
only, the same log as the window's restart, and the one-per-user lock.

    cli_cases.py CASE BIN_DIR SOURCE_DIR OUTPUT_DIR

Each case copies the program folder (its own log, store, runtime folder and home) and
starts its own simulated NetworkManager on a private bus; the window cases also their
own X server. TOLVANE_VERSION is the version the program should report.
'''

import json
import os
import socket
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'e2e'))

import harness  # noqa: E402
from harness import BANNER, DONE_CAPTION, Case, Program, check, run_cases, wait_for  # noqa: E402
from e2e_cases import (OFFICE_ROW, choose_row_by_keyboard, close_message_box, close_window,  # noqa: E402
                       comparable, confirm_and_wait_for_the_end, open_picker_by_keyboard, press_restart,
                       processes_showing, start, store_rows, type_password, check_log_well_formed)

ATTEMPTED = 'Wi-Fi の再起動を試みました'
NOT_ALLOWED = 'このユーザーには Wi-Fi の再起動が許可されていません。'
USAGE = 'Usage: tolvane '
RESTART_TIMEOUT = 120  # seven commands, 11 s of pauses and up to 35 s of result check, on a busy machine
RUNNER_ENTRY = '[INFO]: Return='


# ----- running the program from the command line

class NoDesktop:
    '''What harness.Program takes from a desktop, for the cases that need none: the
    environment, without a display or any bus.'''

    def __init__(self):
        self.env = {key: value for key, value in os.environ.items()
                    if key not in ('DISPLAY', 'WAYLAND_DISPLAY', 'DBUS_SYSTEM_BUS_ADDRESS',
                                   'DBUS_SESSION_BUS_ADDRESS')}


class ConsoleCase(Case):
    '''A case without an X server.'''

    def __enter__(self):
        self.desktop = NoDesktop()
        return self

    def __exit__(self, kind, error, trace):
        self.desktop = None  # nothing to take a picture of
        return super().__exit__(kind, error, trace)


class Result:
    def __init__(self, code, out, err, log):
        self.code = code
        self.out = out
        self.err = err
        self.log = log

    def __str__(self):
        return f'exit {self.code}\n--- stdout\n{self.out}--- stderr (end)\n{self.err[-1500:]}'


def command_env(program, sim):
    env = dict(program.desktop.env, XDG_CONFIG_HOME=program.config_home, HOME=program.home,
               XDG_RUNTIME_DIR=program.runtime, LANG='C.UTF-8')
    if sim is not None:
        env['DBUS_SYSTEM_BUS_ADDRESS'] = sim.address
    return env


def launch(program, sim, argv, key=None):
    '''Starts the program with arguments; the key, if any, goes to its standard input.'''
    program.runs += 1
    program.stdout_path = os.path.join(program.workdir, f'program-{program.runs}.out')
    program.stderr_path = os.path.join(program.workdir, f'program-{program.runs}.err')
    process = subprocess.Popen([os.path.join(program.folder, 'tolvane'), *argv], env=command_env(program, sim),
                               stdin=subprocess.PIPE, stdout=open(program.stdout_path, 'wb'),
                               stderr=open(program.stderr_path, 'wb'))
    if key is not None:
        process.stdin.write(key.encode() if isinstance(key, str) else key)
    process.stdin.close()
    return process


def finish(program, process, timeout=RESTART_TIMEOUT):
    try:
        code = process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        check(False, f'the program did not end within {timeout} s')

    def read(path):
        with open(path, encoding='utf-8', errors='replace') as stream:
            return stream.read()
    return Result(code, read(program.stdout_path), read(program.stderr_path), program.this_run_log())


def run(program, sim, argv, key=None):
    return finish(program, launch(program, sim, argv, key))


def step_lines(out):
    return [line for line in out.splitlines() if line.startswith('Step ')]


def default_scenario(case):
    with open(os.path.join(case.source_dir, 'sim', 'scenarios', 'default.json'), encoding='utf-8') as source:
        return json.load(source)


def entries(log):
    '''The log's entries without their timestamps.'''
    return [line[21:] for line in log.splitlines() if line[:1].isdigit()]


# ----- the table of restarts

OFFICE = 'Office-5G'
TYPED_KEY = 'office-key-42'


def office_ap_key(content, key):
    for device in content['devices']:
        for access_point in device['access_points']:
            if access_point['ssid'] == OFFICE:
                access_point['key'] = key


def refusing_netsh(program):
    '''netsh answering every command as when NetworkManager refuses it: the stand-ins'
    exit code for a refusal.'''
    path = os.path.join(program.folder, 'netsh')
    os.remove(path)
    with open(path, 'w', encoding='utf-8') as script:
        script.write('#!/bin/sh\necho "NetworkManager refused: not authorised."\nexit 5\n')
    os.chmod(path, 0o755)


class Row:
    def __init__(self, argv, code, key=None, scenario='default.json', change=None, box=None, error=None,
                 prepare=None, after=None, steps=7):
        self.argv = argv            # arguments after the program's name
        self.code = code            # the exit status
        self.key = key              # what goes to standard input
        self.scenario = scenario    # under sim/scenarios
        self.change = change        # changes the scenario's content
        self.box = box              # the final box's second line; None: no restart runs at all
        self.steps = steps          # 7, or 0 when the restart ends before its first command
        self.error = error          # on standard error when nothing runs
        self.prepare = prepare      # changes the program folder before the run
        self.after = after          # further checks: after(sim, program, result)


def psk_is(conn_id, key):
    def after(sim, program, result):
        check(sim.psk(conn_id) == key, f'the connection "{conn_id}" holds {sim.psk(conn_id)!r}, not {key!r}')
    return after


ROWS = {
    # 0: back, and the internet reachable or its state unknown
    'back_with_typed_key': Row(['--restart', OFFICE, '--key-stdin'], 0, key=TYPED_KEY + '\n',
                               box=f'「{OFFICE}」に接続しました。', after=psk_is(OFFICE, TYPED_KEY)),
    'back_internet_unknown': Row(['--restart', OFFICE, '--key-stdin'], 0, key=TYPED_KEY,
                                 change=lambda c: c.update(connectivity='unknown'),
                                 box=f'「{OFFICE}」に接続しました。インターネットに接続できるかどうかは分かりません。'),
    'open_network_needs_no_key': Row(['--restart', 'CafeFree'], 0, box='「CafeFree」に接続しました。'),
    'ssid_as_hex': Row(['--ssid-hex', '41004243', '--key-stdin'], 0, key='zero-new-key\r\n', scenario='bytes.json',
                       box='「A\\x00BC」に接続しました。', after=psk_is('zero byte', 'zero-new-key')),
    'ssid_bytes_as_given': Row(['--restart', b'Caf\xe9', '--key-stdin'], 0, key='cafe-new-key', scenario='bytes.json',
                               box='「Caf\\xE9」に接続しました。', after=psk_is('latin-1 cafe', 'cafe-new-key')),
    # 1: not back, or back without the internet
    'wrong_key_not_back': Row(['--restart', OFFICE, '--key-stdin'], 1, key=TYPED_KEY,
                              change=lambda c: office_ap_key(c, 'the office key, not the typed one'),
                              box=f'「{OFFICE}」に接続できませんでした。', after=psk_is(OFFICE, TYPED_KEY)),
    'behind_portal': Row(['--restart', OFFICE, '--key-stdin'], 1, key=TYPED_KEY,
                         change=lambda c: c.update(connectivity='portal'),
                         box=f'「{OFFICE}」に接続しましたが、インターネットに接続できません。'),
    # 5: NetworkManager refused
    'network_manager_refused': Row(['--restart', OFFICE, '--key-stdin'], 5, key=TYPED_KEY,
                                   prepare=refusing_netsh, box=''),
    # NetworkManager's permissions, asked before anything runs, say no to switching the
    # radio (a user without an active local session): the window's refusal box, no step.
    'restart_not_allowed': Row(['--restart', OFFICE, '--key-stdin'], 5, key=TYPED_KEY,
                               change=lambda c: c.update(permissions={'enable-disable-wifi': 'no',
                                                                      'network-control': 'auth',
                                                                      'settings.modify.system': 'auth'}),
                               box=NOT_ALLOWED, steps=0),
    # 2: bad input, nothing done
    'ssid_over_32_bytes': Row(['--restart', 'S' * 33], 2, error='The SSID is 33 bytes long'),
    'ssid_hex_not_bytes': Row(['--ssid-hex', '410'], 2, error='two hexadecimal digits per byte'),
    'ssid_empty': Row(['--restart', ''], 2, error='The SSID is empty'),
    'unknown_option': Row(['--frobnicate'], 2, error="Unknown option 'frobnicate'"),
    'key_without_ssid': Row(['--key-stdin'], 2, key=TYPED_KEY, error='--key-stdin goes with --restart'),
    'ssid_given_twice': Row(['--restart', OFFICE, '--ssid-hex', '41'], 2, error='Give the SSID once'),
    'no_key_saved_or_given': Row(['--restart', OFFICE], 2, error=f'No key is saved for "{OFFICE}"'),
    'wpa_key_too_short': Row(['--restart', OFFICE, '--key-stdin'], 2, key='short\n', error='8 to 63'),
    'wep_key_wrong_length': Row(['--restart', 'OldRouter', '--key-stdin'], 2, key='abc', error='WEP'),
    'key_for_open_network': Row(['--restart', 'CafeFree', '--key-stdin'], 2, key='cafe-key-1',
                                error='is an open network'),
    'key_for_enterprise_network': Row(['--restart', 'CorpNet', '--key-stdin'], 2, key='corp-pass-1',
                                      error='802.1X'),
    'key_input_too_long': Row(['--restart', OFFICE, '--key-stdin'], 2, key='k' * 2000, error='longer than'),
}

# Rows turned away by the arguments alone: nothing is logged at all.
ARGUMENT_ROWS = {'ssid_over_32_bytes', 'ssid_hex_not_bytes', 'ssid_empty', 'unknown_option', 'key_without_ssid',
                 'ssid_given_twice'}


def run_row(case, name):
    row = ROWS[name]
    content = default_scenario(case) if row.scenario == 'default.json' else None
    if row.change:
        row.change(content)
    scenario = case.scenario('scenario.json', content) if content is not None else row.scenario
    sim = case.sim(scenario)
    program = case.program()
    if row.prepare:
        row.prepare(program)
    before = sim.state()
    result = run(program, sim, row.argv, row.key)
    case.step(f"exit {result.code}; standard output:\n{result.out}")
    check(result.code == row.code, f'exit status {result.code}, not {row.code}:\n{result}')
    check_log_well_formed(program.log_text() or '\n')

    if row.box is None:
        check(result.out == '', f'standard output is not empty:\n{result}')
        check(RUNNER_ENTRY not in result.log, f'a command ran:\n{result.log[-1500:]}')
        check(comparable(sim.state()) == comparable(before), 'NetworkManager was changed')
        check(store_rows(program) == 0, 'something was saved in the password store')
        # The reason is the last line, after the log's own copy on standard error.
        lines = result.err.splitlines()
        check(lines and row.error in lines[-1 if name not in ARGUMENT_ROWS else 0],
              f'standard error does not say {row.error!r}:\n{result}')
        if name in ARGUMENT_ROWS:
            # One line naming the mistake, then the usage line.
            check(len(lines) == 2 and lines[0].startswith('tolvane: ') and lines[1].startswith(USAGE),
                  f'not one line and the usage line:\n{result.err}')
            check(program.log_text() == '', 'a mistake on the command line was logged')
        else:
            check(f'[ERROR]: The restart from the command line was not started: ' in result.log,
                  f'the log does not say why nothing ran:\n{result.log[-800:]}')
    elif row.steps == 0:
        # Turned away by the permissions: the box's lines and nothing else, as from the window.
        check(step_lines(result.out) == [], f'a step ran:\n{result}')
        check(RUNNER_ENTRY not in result.log, f'a command ran:\n{result.log[-1500:]}')
        lines = result.out.splitlines()
        check(lines[:1] == [row.box] and lines[-1].startswith('（NetworkManager: '),
              f'standard output is not the refusal box:\n{result}')
        check('[INFO]: NetworkManager permissions: network-control=auth, enable-disable-wifi=no, '
              'settings.modify.system=auth\n' in result.log and
              '[ERROR]: The restart is not allowed for this user' in result.log,
              f'the log does not show the permissions and the refusal:\n{result.log[-1500:]}')
        check(comparable(sim.state()) == comparable(before), 'NetworkManager was changed')
        check(store_rows(program) == 0, 'something was saved in the password store')
    else:
        steps = step_lines(result.out)
        check(len(steps) == 7 and all(line.startswith(f'Step {n}/7: ') for n, line in enumerate(steps, 1)),
              f'not seven step lines:\n{result.out}')
        check('keyMaterial=* ' in steps[3], f'the fourth step does not take its key on standard input: {steps[3]}')
        check(result.log.count(RUNNER_ENTRY) == 7, f'not seven command entries:\n{result.log[-1500:]}')
        tail = result.out.splitlines()[len(steps):]
        check(tail[:1] == [ATTEMPTED], f'the final box\'s first line is missing:\n{result.out}')
        if row.box:
            check(tail[1:] == [row.box], f'the final box says {tail[1:]}, not {row.box!r}')
        if row.code == 5:
            check(all(line.endswith(': exit code 5') for line in steps if 'netsh' in line),
                  f'the refused commands are not shown refused:\n{result.out}')
    if row.key:
        key = row.key.strip() if isinstance(row.key, str) else row.key
        for where, text in (('the log', program.log_text()), ('standard output', result.out),
                            ('standard error', result.err)):
            check(key not in text, f'{where} holds the key')
    if row.after:
        row.after(sim, program, result)


# ----- cases apart from the table

def saved_key_recalled(case):
    '''A key given once is saved as the window saves it, and a later restart from the
    command line uses it without being given one; the key never shows in any
    process's command line or environment meanwhile.'''
    sim = case.sim('default.json')
    program = case.program()
    process = launch(program, sim, ['--restart', OFFICE, '--key-stdin'], TYPED_KEY + '\n')
    seen = []
    while process.poll() is None:
        seen.extend(processes_showing(TYPED_KEY))
        time.sleep(0.02)
    first = finish(program, process)
    check(first.code == 0, f'the first restart:\n{first}')
    check(not seen, f'the key showed in the command line or environment of {sorted(set(seen))}')
    check(store_rows(program) >= 1, 'the key was not saved')
    check(sim.psk(OFFICE) == TYPED_KEY, 'the key did not reach NetworkManager')

    second = run(program, sim, ['--restart', OFFICE])
    check(second.code == 0, f'the restart with the saved key:\n{second}')
    check(second.out.splitlines()[-1] == f'「{OFFICE}」に接続しました。', f'the second restart:\n{second}')
    check(sim.psk(OFFICE) == TYPED_KEY, 'the recalled key was not the saved one')
    check(TYPED_KEY not in program.log_text() + first.out + first.err + second.out + second.err,
          'the key was written out')


def saved_key_outlived_by_the_network(case):
    '''A key saved for a network whose security has changed since: where it is not
    the kind of key the network takes, a line says so before anything runs; an open
    network takes the empty key instead.'''
    program = case.program()
    saved = 'office-key-4242'  # 15 characters: a WPA key, never a WEP one
    sim = case.sim('default.json')
    first = run(program, sim, ['--restart', OFFICE, '--key-stdin'], saved)
    check(first.code == 0, f'saving the key:\n{first}')
    sim.stop()

    def with_security(security, connection):
        content = default_scenario(case)
        for device in content['devices']:
            for access_point in device['access_points']:
                if access_point['ssid'] == OFFICE:
                    access_point['security'] = security
        content['connections'] = [c for c in content['connections'] if c['id'] != OFFICE] + [connection]
        return case.sim(case.scenario(f'{security}.json', content))

    sim = with_security('wep', {'id': OFFICE, 'ssid': OFFICE, 'key_mgmt': 'none', 'wep_key0': '0123456789'})
    before = sim.state()
    refused = run(program, sim, ['--restart', OFFICE])
    check(refused.code == 2 and refused.out == '', f'the WEP network:\n{refused}')
    check(refused.err.splitlines()[-1].startswith(f'tolvane: The key saved for "{OFFICE}" does not suit the network'),
          f'standard error:\n{refused.err}')
    check(comparable(sim.state()) == comparable(before), 'NetworkManager was changed')
    sim.stop()

    sim = with_security('open', {'id': OFFICE, 'ssid': OFFICE})
    opened = run(program, sim, ['--restart', OFFICE])
    check(opened.code == 0 and opened.out.splitlines()[-1] == f'「{OFFICE}」に接続しました。',
          f'the open network:\n{opened}')
    check(saved not in program.log_text() + first.err + opened.err + refused.err, 'the key was written out')


def second_restart_refused(case):
    '''A restart from the command line while another one runs: refused at once with a
    clear line, without touching the first one's work.'''
    sim = case.sim('default.json')
    program = case.program()
    first = launch(program, sim, ['--restart', OFFICE, '--key-stdin'], TYPED_KEY)
    wait_for(lambda: 'Step 1/7' in open(program.stdout_path, encoding='utf-8').read(), 60, 'the first step')
    first_out = program.stdout_path
    second = run(program, sim, ['--restart', 'Home', '--key-stdin'], 'home-key-12')
    check(second.code == 3, f'the second restart was not refused:\n{second}')
    check(second.err.splitlines()[-1].startswith('tolvane: Tolvane is already running'), f'{second}')
    check(second.out == '', f'the second restart printed:\n{second.out}')
    program.stdout_path = first_out
    result = finish(program, first)
    check(result.code == 0, f'the first restart:\n{result}')
    check(sim.psk('Home') != 'home-key-12', 'the refused restart changed the key of Home')


class Listener:
    '''A Unix socket nobody should connect to: a bus address or an X display.'''

    def __init__(self, path):
        self.path = path
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.bind(path)
        self.socket.listen(8)
        self.socket.setblocking(False)

    def connections(self):
        count = 0
        while True:
            try:
                connection, _ = self.socket.accept()
            except BlockingIOError:
                return count
            connection.close()
            count += 1


def help_and_version_without_display_or_bus(case):
    '''--help and --version answer with no display, with the X platform asked for (a
    window would abort without a display), and with both buses pointing at sockets
    that count who connects.'''
    program = case.program()
    system_bus = Listener(os.path.join(case.workdir, 'system-bus'))
    session_bus = Listener(os.path.join(case.workdir, 'session-bus'))
    env = dict(command_env(program, None), QT_QPA_PLATFORM='xcb',
               DBUS_SYSTEM_BUS_ADDRESS=f'unix:path={system_bus.path}',
               DBUS_SESSION_BUS_ADDRESS=f'unix:path={session_bus.path}')
    version = os.environ.get('TOLVANE_VERSION')
    check(version, 'TOLVANE_VERSION is not set')

    def answer(*argv):
        result = subprocess.run([os.path.join(program.folder, 'tolvane'), *argv], env=env, capture_output=True,
                                stdin=subprocess.DEVNULL, timeout=30)
        return result.returncode, result.stdout.decode(), result.stderr.decode()

    for flag in ('--help', '-h'):
        code, out, err = answer(flag)
        check(code == 0 and err == '', f'{flag}: exit {code}, stderr {err!r}')
        check(out.startswith(USAGE) and '--restart SSID' in out and '--key-stdin' in out, f'{flag}:\n{out}')
        for status in ('0 ', '1 ', '2 ', '3 ', '5 '):
            check(f'\n  {status} ' in out, f'{flag} does not explain exit status {status}:\n{out}')
    for flag in ('--version', '-V'):
        code, out, err = answer(flag)
        check(code == 0 and err == '', f'{flag}: exit {code}, stderr {err!r}')
        check(out.splitlines()[0] == f'tolvane {version}', f'{flag}:\n{out}')
        check('Copyright' in out, f'{flag} has no copyright line:\n{out}')
    code, out, err = answer('--frobnicate')
    check(code == 2 and out == '' and err.splitlines()[1].startswith(USAGE), f'a mistake: {code} {err!r}')

    check(system_bus.connections() == 0, 'the system bus was contacted')
    check(session_bus.connections() == 0, 'the session bus was contacted')
    check(program.log_text() == '', 'the log was written to')


# ----- with the window

def same_log_as_window(case):
    '''The same restart from the window and from the command line, each on a fresh
    copy of the same simulated machine, writes the same log entries: the banner, the
    inventory, the store's entry, the seven commands and the result lines. Only the
    window says which Qt platform it runs on.'''
    sim = case.sim('default.json')
    window = case.program()
    start(case, window, sim)
    drop_list = open_picker_by_keyboard(case, window, 'F4')
    choose_row_by_keyboard(case, window, drop_list, OFFICE_ROW)
    type_password(case, window, TYPED_KEY)
    dialog = press_restart(case, window)
    box, _ = confirm_and_wait_for_the_end(case, window, sim, dialog)
    close_message_box(case, box)
    close_window(case, window)
    window_entries = [entry for entry in entries(window.this_run_log())
                      if not entry.startswith('[INFO]: Qt platform: ')]
    sim.stop()

    sim = case.sim('default.json')
    # A program folder of its own: its own log and store.
    console = Program(case.bin_dir, os.path.join(case.workdir, 'console'), case.desktop)
    case._cleanup.append(console.kill)
    result = run(console, sim, ['--restart', OFFICE, '--key-stdin'], TYPED_KEY)
    check(result.code == 0, f'the restart from the command line:\n{result}')
    console_entries = entries(result.log)
    check(console_entries[0].startswith(BANNER), 'the log does not start with the banner')
    check(sum(entry.startswith(RUNNER_ENTRY) for entry in window_entries) == 7 and
          f'[INFO]: After the restart: wlan0 is connected to SSID[{OFFICE}]' in window_entries,
          f'the window\'s restart did not run to its end:\n{window.this_run_log()[-1500:]}')
    case.step(f'comparing {len(window_entries)} entries')
    if console_entries != window_entries:
        import difflib
        diff = '\n'.join(difflib.unified_diff(window_entries, console_entries, 'window', 'command line',
                                              lineterm=''))
        check(False, f'the logs differ:\n{diff}')


def refused_while_window_runs(case):
    '''With the window open, a restart from the command line is refused with a clear
    line and changes nothing; the window stays.'''
    sim = case.sim('default.json')
    window = case.program()
    start(case, window, sim)
    before = sim.state()
    process = window.process
    result = run(window, sim, ['--restart', OFFICE, '--key-stdin'], TYPED_KEY)
    window.process = process
    check(result.code == 3, f'not refused:\n{result}')
    check(result.err.splitlines()[-1] ==
          'tolvane: Tolvane is already running (its window or another restart). The restart was not started.',
          f'standard error:\n{result.err}')
    check(result.out == '', f'standard output:\n{result.out}')
    check(RUNNER_ENTRY not in result.log and 'was not started: Tolvane is already running' in result.log,
          f'the log:\n{result.log[-800:]}')
    check(comparable(sim.state()) == comparable(before), 'NetworkManager was changed')
    check(window.process.poll() is None and window.find_main() == window.main, 'the window did not stay')
    check(case.desktop.window_named(DONE_CAPTION) is None, 'a final box opened')
    close_window(case, window)


def window_start_during_restart(case):
    '''A window started while a restart from the command line runs does not open: it
    ends at once, the restart goes on to its end, and its log says someone tried.'''
    sim = case.sim('default.json')
    program = case.program()
    restart = launch(program, sim, ['--restart', OFFICE, '--key-stdin'], TYPED_KEY)
    restart_out = program.stdout_path
    wait_for(lambda: 'Step 1/7' in open(restart_out, encoding='utf-8').read(), 60, 'the first step')
    program.start(sim.address)
    window = program.process
    try:
        code = window.wait(30)
    except subprocess.TimeoutExpired:
        code = None
    check(code == 0, f'the window start did not end by itself (exit {code})')
    check(program.find_main() is None, 'a main window opened')
    program.process = None
    program.stdout_path = restart_out
    result = finish(program, restart)
    check(result.code == 0, f'the restart:\n{result}')
    check(result.out.splitlines()[-1] == f'「{OFFICE}」に接続しました。', f'the restart:\n{result}')
    log = program.log_text()
    check('[INFO]: Another start of Tolvane found this restart from the command line running and ended' in log,
          f'the log does not show the window start:\n{log[-1500:]}')


CONSOLE_CASES = {name: (lambda case, name=name: run_row(case, name)) for name in ROWS}
CONSOLE_CASES.update({
    'saved_key_recalled': saved_key_recalled,
    'saved_key_outlived_by_the_network': saved_key_outlived_by_the_network,
    'second_restart_refused': second_restart_refused,
    'help_and_version_without_display_or_bus': help_and_version_without_display_or_bus,
})
WINDOW_CASES = {
    'same_log_as_window': same_log_as_window,
    'refused_while_window_runs': refused_while_window_runs,
    'window_start_during_restart': window_start_during_restart,
}

if __name__ == '__main__':
    if len(sys.argv) > 1 and sys.argv[1] in CONSOLE_CASES:
        # run_cases makes each case with harness.Case: these need no X server.
        harness.Case = ConsoleCase
        run_cases(CONSOLE_CASES, sys.argv)
    else:
        run_cases(WINDOW_CASES, sys.argv)
