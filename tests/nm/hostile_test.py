#!/usr/bin/python3
'''The inventory and every network-command stand-in against a hostile NetworkManager
(hostile_nm.py): each must end on its own within its bound, by exit rather than by a
signal, with bounded memory, leaving a trace of the failed call on standard error.

    hostile_test.py --bin BUILD/bin --probe BUILD/tests/inventory_probe
'''

import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--bin', required=True)
    parser.add_argument('--probe', required=True)
    options = parser.parse_args()
    options.bin, options.probe = os.path.abspath(options.bin), os.path.abspath(options.probe)
    # A stand-in that loops would run the machine out of memory: cap it well above the
    # bound. AddressSanitizer reserves terabytes of address space for its shadow at
    # start, so under it the cap is left off and the peak-memory check alone bounds it.
    if 'ASAN_OPTIONS' not in os.environ:
        resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))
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
    print(f'{failed} run(s) failed')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
