#!/usr/bin/python3
'''The program's parts against a hostile NetworkManager (hostile_nm.py), as two tables.

calls: the inventory and every network-command stand-in against a NetworkManager that
answers every call wrong, never answers, or leaves: each must end on its own within
its bound, by exit rather than by a signal, with bounded memory, leaving a trace of the
failed call on standard error.

bounds: the start-up survey and a whole restart with its result check against a
NetworkManager that answers well but for one thing (a device list of numbers, of no
devices or of 100,000, devices that never answer, a connectivity given as a string,
5,000 access points and connections): the survey ends within its 15 s and the check
within its 40 s, memory stays small, and the log says what was wrong in an Error entry.

    hostile_test.py --bin BUILD/bin --probe BUILD/tests/inventory_probe [--table calls]
    hostile_test.py --bin BUILD/bin --probe BUILD/tests/inventory_probe --table bounds \
                    --restart-probe BUILD/tests/restart_probe --store-library BUILD/bin/libCryptoReg.so
'''

import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUS_CONFIG = os.path.join(HERE, '../../sim/system-bus.conf')
MODES = ('ass', 'aas', 'silent', 'leave')
MAX_RSS_KB = 300 * 1024
# Each stand-in makes a few calls in a row, each bounded by a few seconds; the
# inventory, reading in bulk and waiting for a scan, more.
STANDIN_BOUND_S = 30
INVENTORY_BOUND_S = 60


def commands(options):
    netsh = os.path.join(options.bin, 'netsh')
    return [
        ('inventory', [options.probe], INVENTORY_BOUND_S, None),
        ('netsh disconnect', [netsh, 'wlan', 'disconnect'], STANDIN_BOUND_S, 1),
        ('netsh interface', [netsh, 'interface', 'set', 'interface', 'Wi-Fi', 'disabled'], STANDIN_BOUND_S, 1),
        ('netsh set key', [netsh, 'wlan', 'set', 'profileparameter', 'name=Home', 'keyMaterial=*'],
         STANDIN_BOUND_S, 1),
        ('netsh connect', [netsh, 'wlan', 'connect', 'name=Home'], STANDIN_BOUND_S, 1),
        ('powershell', [os.path.join(options.bin, 'powershell'), 'Restart-NetAdapter', '-Name', 'Wi-Fi'],
         STANDIN_BOUND_S, 1),
    ]


def start(mode):
    daemon = subprocess.Popen(['dbus-daemon', '--config-file=' + BUS_CONFIG, '--nofork', '--nopidfile',
                               '--print-address=1'], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = daemon.stdout.readline().strip()
    service = subprocess.Popen([sys.executable, os.path.join(HERE, 'hostile_nm.py'), 'serve', mode, address],
                               stdout=subprocess.PIPE, text=True)
    if service.stdout.readline().strip() != 'ready':
        sys.exit('the hostile service did not start')
    return daemon, service, address


def run(argv, address, folder):
    '''exit status, seconds, peak memory in KiB, standard output and error.'''
    environment = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address, QT_QPA_PLATFORM='offscreen')
    out_path, err_path = os.path.join(folder, 'out'), os.path.join(folder, 'err')
    began = time.monotonic()
    with open(out_path, 'wb') as out, open(err_path, 'wb') as err:
        process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=out, stderr=err, env=environment, cwd=folder)
        process.stdin.write(b'hostile-key-1')
        process.stdin.close()
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
    with open(out_path, 'rb') as out, open(err_path, 'rb') as err:
        return (process.returncode, time.monotonic() - began, usage.ru_maxrss,
                out.read().decode('utf-8', 'replace'), err.read().decode('utf-8', 'replace'))


def calls_table(options):
    failed = 0
    for mode in MODES:
        for name, argv, bound, code in commands(options):
            daemon, service, address = start(mode)
            try:
                with tempfile.TemporaryDirectory() as folder:
                    # The probe writes its log beside itself: give it its own copy.
                    if name == 'inventory':
                        shutil.copy(argv[0], folder)
                        argv = [os.path.join(folder, os.path.basename(argv[0]))]
                    status, seconds, rss, out, err = run(argv, address, folder)
            finally:
                service.kill()
                daemon.kill()
                service.wait()
                daemon.wait()
            problems = []
            if status < 0:
                problems.append(f'killed by signal {-status}')
            elif code is not None and status != code:
                problems.append(f'exit {status}, expected {code}')
            if seconds > bound:
                problems.append(f'took {seconds:.1f} s, bound {bound} s')
            if rss > MAX_RSS_KB:
                problems.append(f'peak memory {rss // 1024} MiB')
            if code is not None and out.count('\n') != 1:
                problems.append(f'output is not one line: {out!r}')
            if 'NetworkManager' not in err:
                problems.append(f'no trace of the failed call on standard error: {err[-300:]!r}')
            if 'hostile-key-1' in out + err:
                problems.append('the key shows in the output')
            if 'invalid type' in err:
                problems.append(f'Qt warns at exit: {err[-200:]!r}')
            print(f'{"FAIL" if problems else "ok  "} {mode:7} {name:18} {seconds:5.1f} s {rss // 1024:4} MiB '
                  f'{out.strip()[:90]}', flush=True)
            for problem in problems:
                print('       ' + problem)
            failed += bool(problems)
    return failed


# ----- the bounds table

SURVEY_BOUND_S = 15
CHECK_BOUND_S = 40
# What a busy machine adds to a bound: starting the process, reading the log.
SLACK_S = 5
# AddressSanitizer's redzones and quarantine roughly treble what a program holds; a
# memory that grows without bound passes any such figure all the same.
BOUNDS_MAX_RSS_KB = 200 * 1024 * (3 if 'ASAN_OPTIONS' in os.environ else 1)
# A run that goes on past this has lost every bound; it is stopped and fails.
RUN_LIMIT_S = 300
RESTART_SSID = 'Home'
NOT_BACK = '[ERROR]: After the restart: Wi-Fi is not connected to SSID[Home] (state 0)'
BACK = '[INFO]: After the restart: wlan0 is connected to SSID[Home]'
DEVICES_NOT_OBJECTS = "[ERROR]: NetworkManager's list of devices is not a list of objects; no device was read"


def misshapen(method, path, got, expected):
    return (f'[ERROR]: NetworkManager answered {method} on {path} with signature "{got}" instead of '
            f'"{expected}"; the answer was ignored')


SILENT_DEVICES = ('[ERROR]: NetworkManager did not answer GetAll for 10 of 10 objects within 4 seconds; '
                  'they were skipped')
CUT_DEVICES = '[ERROR]: NetworkManager listed 100000 devices; the first 256 were read and the rest skipped'
CUT_ACCESS_POINTS = ('[ERROR]: NetworkManager listed 5000 access points; the first 4096 were read and the rest '
                     'skipped')
CUT_CONNECTIONS = '[ERROR]: NetworkManager listed 5000 connections; the first 4096 were read and the rest skipped'
MANAGER = '/org/freedesktop/NetworkManager'

# mode, the survey's log must hold, the check's log must hold, the final box's line.
BOUND_CASES = [
    ('devices-au',
     [DEVICES_NOT_OBJECTS, '[ERROR]: WlanEnumInterfaces failed with error: 1062'],
     [misshapen('GetDevices', MANAGER, 'au', 'ao'), NOT_BACK], 'に接続できませんでした。'),
    ('devices-at',
     [DEVICES_NOT_OBJECTS, '[ERROR]: WlanEnumInterfaces failed with error: 1062'],
     [misshapen('GetDevices', MANAGER, 'at', 'ao'), NOT_BACK], 'に接続できませんでした。'),
    ('devices-empty', ['[INFO]: Num Entries: 0'], [NOT_BACK], 'に接続できませんでした。'),
    ('devices-100k', [CUT_DEVICES, '[INFO]: Num Entries: 1'],
     [CUT_DEVICES, BACK, '[INFO]: Internet connectivity: full'], 'に接続しました。'),
    ('devices-silent', [SILENT_DEVICES, '[INFO]: Num Entries: 0'], [SILENT_DEVICES, NOT_BACK],
     'に接続できませんでした。'),
    ('connectivity-string', ['[INFO]: Num Entries: 1'],
     [BACK, misshapen('CheckConnectivity', MANAGER, 's', 'u'), '[INFO]: Internet connectivity: unknown'],
     'に接続しました。'),
    ('objects-5000', [CUT_ACCESS_POINTS, CUT_CONNECTIONS, '[INFO]: Num Entries: 1'],
     [BACK, '[INFO]: Internet connectivity: full'], 'に接続しました。'),
]


def run_timed(argv, address, folder, stdin=b''):
    '''Runs argv to its end (stopped after RUN_LIMIT_S): exit status, seconds, peak
    memory in KiB, each output line with the seconds since the start when it came, and
    standard error.'''
    environment = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address, QT_QPA_PLATFORM='offscreen',
                       XDG_CONFIG_HOME=os.path.join(folder, 'config'), HOME=folder)
    environment.pop('DBUS_SESSION_BUS_ADDRESS', None)  # no desktop keyring of the developer's
    err_path = os.path.join(folder, 'err')
    lines = []
    began = time.monotonic()
    with open(err_path, 'wb') as err:
        process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err,
                                   env=environment, cwd=folder)
        process.stdin.write(stdin)
        process.stdin.close()

        def read():
            for line in process.stdout:
                lines.append((time.monotonic() - began, line.decode('utf-8', 'replace').rstrip('\n')))
        reader = threading.Thread(target=read)
        reader.start()
        stopper = threading.Timer(RUN_LIMIT_S, process.kill)
        stopper.start()
        _, status, usage = os.wait4(process.pid, 0)
        stopper.cancel()
        reader.join()
        process.returncode = os.waitstatus_to_exitcode(status)
    with open(err_path, 'rb') as err:
        return (process.returncode, time.monotonic() - began, usage.ru_maxrss, lines,
                err.read().decode('utf-8', 'replace'))


def read_log(folder):
    try:
        with open(os.path.join(folder, 'wifiLogFile.log'), encoding='utf-8', errors='replace') as log:
            return log.read()
    except FileNotFoundError:
        return ''


def missing_entries(log, expected):
    return [entry for entry in expected if entry + '\n' not in log]


def survey(options, mode, problems):
    '''The start-up survey (the inventory as the window takes it) in its own folder.'''
    daemon, service, address = start(mode)
    try:
        with tempfile.TemporaryDirectory() as folder:
            probe = shutil.copy(options.probe, folder)
            status, seconds, rss, _, err = run_timed([probe], address, folder)
            log = read_log(folder)
    finally:
        stop(daemon, service)
    if status != 0:
        problems.append(f'survey: exit {status}: {err[-300:]!r}')
    if seconds > SURVEY_BOUND_S + SLACK_S:
        problems.append(f'survey: took {seconds:.1f} s, bound {SURVEY_BOUND_S} s')
    if rss > BOUNDS_MAX_RSS_KB:
        problems.append(f'survey: peak memory {rss // 1024} MiB')
    return seconds, rss, log


def restart(options, mode, problems):
    '''A whole restart, the seven commands through the real stand-ins and the result
    check through NetworkManager, in a program folder of its own.'''
    daemon, service, address = start(mode)
    try:
        with tempfile.TemporaryDirectory() as folder:
            probe = shutil.copy(options.restart_probe, folder)
            shutil.copy(options.store_library, folder)
            for stand_in in ('cmd', 'netsh', 'powershell'):
                shutil.copy(os.path.join(options.bin, stand_in), folder)
            status, seconds, rss, lines, err = run_timed([probe, RESTART_SSID, 'hostile-key-1', '--nm-check'],
                                                         address, folder)
            log = read_log(folder)
    finally:
        stop(daemon, service)
    if status != 0:
        problems.append(f'restart: exit {status}: {err[-300:]!r}')
    if rss > BOUNDS_MAX_RSS_KB:
        problems.append(f'restart: peak memory {rss // 1024} MiB')
    began = next((at for at, line in lines if line == 'pos 7'), None)
    first = next((i for i, (_, line) in enumerate(lines) if line.startswith(('message ', 'warning '))), None)
    if began is None or first is None:
        problems.append(f'restart: no check or no final box in {[line for _, line in lines]}')
        return None, rss, log, ''
    # The box's text runs over several lines, up to its caption.
    box_lines = [line for _, line in lines[first:]]
    box = '\n'.join(box_lines[:next((i + 1 for i, line in enumerate(box_lines) if ' | ' in line),
                                     len(box_lines))])
    check_seconds = lines[first][0] - began
    if check_seconds > CHECK_BOUND_S + SLACK_S:
        problems.append(f'restart: the check took {check_seconds:.1f} s, bound {CHECK_BOUND_S} s')
    if 'hostile-key-1' in log + err + ''.join(line for _, line in lines):
        problems.append('restart: the key shows in the log or the output')
    return check_seconds, rss, log, box


def stop(daemon, service):
    service.kill()
    daemon.kill()
    service.wait()
    daemon.wait()


def bounds_table(options):
    failed = 0
    for mode, survey_entries, check_entries, final_line in BOUND_CASES:
        problems = []
        survey_seconds, survey_rss, survey_log = survey(options, mode, problems)
        for entry in missing_entries(survey_log, survey_entries):
            problems.append(f'survey: no entry {entry!r} in the log:\n{survey_log[-1500:]}')
        check_seconds, restart_rss, check_log, box = restart(options, mode, problems)
        for entry in missing_entries(check_log, check_entries):
            problems.append(f'restart: no entry {entry!r} in the log:\n{check_log[-1500:]}')
        if final_line not in box:
            problems.append(f'restart: the final box says {box!r}, not {final_line!r}')
        check_text = '   -  ' if check_seconds is None else f'{check_seconds:5.1f}'
        print(f'{"FAIL" if problems else "ok  "} {mode:20} survey {survey_seconds:5.1f} s {survey_rss // 1024:4} MiB'
              f'   check {check_text} s {restart_rss // 1024:4} MiB', flush=True)
        for problem in problems:
            print('       ' + problem)
        failed += bool(problems)
    return failed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--bin', required=True)
    parser.add_argument('--probe', required=True)
    parser.add_argument('--table', choices=('calls', 'bounds'), default='calls')
    parser.add_argument('--restart-probe')
    parser.add_argument('--store-library')
    options = parser.parse_args()
    options.bin, options.probe = os.path.abspath(options.bin), os.path.abspath(options.probe)
    if options.table == 'bounds' and not (options.restart_probe and options.store_library):
        parser.error('the bounds table needs --restart-probe and --store-library')
    # A program that loops would run the machine out of memory: cap it well above the
    # bound. AddressSanitizer reserves terabytes of address space for its shadow at
    # start, so under it the cap is left off and the peak-memory check alone bounds it.
    if 'ASAN_OPTIONS' not in os.environ:
        resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))
    failed = calls_table(options) if options.table == 'calls' else bounds_table(options)
    print(f'{failed} run(s) failed')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
