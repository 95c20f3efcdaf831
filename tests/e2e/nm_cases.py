#!/usr/bin/python3
'''End-to-end cases of a NetworkManager that takes its time or goes away: the window
keeps painting while NetworkManager is slow to answer, and a system bus that goes
away during a restart ends in the final box like any other failed call.

    nm_cases.py CASE BIN_DIR SOURCE_DIR OUTPUT_DIR

TOLVANE_CLIPBOARD_TEXT names the helper that prints the X clipboard (the final box
copies its text there on Ctrl+C).
'''

import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import CONFIRM_OK, DONE_CAPTION, MAIN_SIZE, check, run_cases, wait_for  # noqa: E402
from e2e_cases import (ask_restart, OFFICE_ROW, close_message_box, close_window,  # noqa: E402
                       start, type_password)
from startup_cases import clipboard_text, skin_share  # noqa: E402

TYPED_KEY = 'office-key-42'
OFFICE = 'Office-5G'
SURVEY_CUT = '[ERROR]: The survey of the Wi-Fi networks did not end within 15 seconds; the rest was skipped\n'
SURVEY_BOUND_S = 15
# Starting the program and reading its log on a busy machine.
SLACK_S = 8
RESTART_TIMEOUT = 120  # seven commands, their pauses and the 40 s the check may take
# The runner's entry for each command that ran, whatever its exit code.
COMMAND_RAN = '[INFO]: Return=1, dwExitCode='


def commands_run(log):
    return log.count(COMMAND_RAN)


class HostileNetworkManager:
    '''tests/nm/hostile_nm.py in one of its modes on a private bus set up like the system bus.'''

    def __init__(self, case, mode):
        here = os.path.dirname(os.path.abspath(__file__))
        self.service_script = os.path.join(here, '..', 'nm', 'hostile_nm.py')
        self.config = os.path.join(case.source_dir, 'sim', 'system-bus.conf')
        self.mode = mode
        self.workdir = case.workdir
        self.daemon = self.service = None
        self.address = None

    def start(self):
        self.daemon = subprocess.Popen(['dbus-daemon', '--config-file=' + self.config, '--nofork', '--nopidfile',
                                        '--print-address=1'], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL, text=True)
        self.address = self.daemon.stdout.readline().strip()
        check(self.address, 'the private bus did not start')
        self.service = subprocess.Popen(['/usr/bin/python3', self.service_script, 'serve', self.mode, self.address],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=open(os.path.join(self.workdir, 'hostile-nm.err'), 'ab'), text=True)
        check(self.service.stdout.readline().strip() == 'ready', 'the hostile NetworkManager did not start')
        return self

    def stop(self):
        for process in (self.service, self.daemon):
            if process is not None and process.poll() is None:
                process.kill()
                process.wait()


def hostile_network_manager(case, mode):
    nm = HostileNetworkManager(case, mode)
    case._cleanup.append(nm.stop)
    return nm.start()


def window_is(case, window, x, y):
    info = case.desktop.info(window)
    return info and (info['x'], info['y']) == (x, y)


def move_and_wait(case, window, x, y):
    case.desktop.xdotool('windowmove', '--sync', window, x, y)
    wait_for(lambda: window_is(case, window, x, y), 10, f'the window at {x}, {y}')


def cover_and_uncover(case, window):
    '''Puts another program's window over the whole of ours, then takes it away.'''
    info = case.desktop.info(window)
    geometry = f'{MAIN_SIZE[0]}x{MAIN_SIZE[1]}+{info["x"]}+{info["y"]}'
    cover = subprocess.Popen(['xmessage', '-geometry', geometry, '-title', 'tolvane-e2e-cover', 'covering'],
                             env=case.desktop.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    try:
        covering = case.desktop.wait_window_named('tolvane-e2e-cover', 10)
        wait_for(lambda: skin_share(case, window) < 0.2, 10, 'the other window over ours')
    finally:
        cover.kill()
        cover.wait()
    case.desktop.wait_gone(covering, 10, 'the other window to go')


# ----- the window while NetworkManager is slow

def window_paints_while_nm_slow(case):
    '''NetworkManager answers every call, but each after 2.5 s: the survey takes all
    of its 15 s. Meanwhile the window, moved half off the screen and back and then
    uncovered, paints itself again at once; the survey ends by its bound with an Error
    entry, and the window takes input afterwards.'''
    case.desktop.start_window_manager()
    nm = hostile_network_manager(case, 'slow')
    program = case.program()
    started = time.monotonic()
    program.start(nm.address)
    main = program.wait_main(20)
    wait_for(lambda: skin_share(case, main) > 0.5, 10, 'the window painted')
    case.shoot('first-paint', main)

    screen_right = 1024
    move_and_wait(case, main, screen_right - MAIN_SIZE[0] // 3, 120)
    move_and_wait(case, main, 150, 200)
    cover_and_uncover(case, main)
    wait_for(lambda: skin_share(case, main) > 0.5, 3, 'the window painted again after being moved and uncovered')
    repainted_after = time.monotonic() - started
    case.shoot('repainted-while-slow', main)
    log = program.this_run_log()
    check('Num Entries' not in log and SURVEY_CUT not in log,
          f'the survey was over before the window was looked at ({repainted_after:.1f} s):\n{log[-1200:]}')
    case.step(f'painted again {repainted_after:.1f} s after the start, while the survey waited for NetworkManager')

    wait_for(lambda: SURVEY_CUT in program.this_run_log(), SURVEY_BOUND_S + SLACK_S, 'the survey to end by its bound')
    took = time.monotonic() - started
    check(took < SURVEY_BOUND_S + SLACK_S, f'the survey ended {took:.1f} s after the start')
    case.step(f'the survey ended by its bound {took:.1f} s after the start')
    # Once the survey is done the window takes input.
    type_password(case, program, TYPED_KEY)
    close_window(case, program)


# ----- the system bus going away during a restart

def bus_gone_during_restart(case, commands_before):
    '''The simulation and its bus stop once the restart has run `commands_before` of its
    seven commands: the rest fail, the check finds nothing, the final box says the
    network did not come back, and the program goes on.'''
    sim = case.sim('default.json')
    program = case.program()
    start(case, program, sim)
    dialog = ask_restart(case, program, OFFICE_ROW, TYPED_KEY)
    case.desktop.click(dialog, CONFIRM_OK)
    wait_for(lambda: commands_run(program.this_run_log()) >= commands_before, 60,
             f'{commands_before} of the commands to run')
    sim.stop()
    case.step(f'the bus stopped after {commands_before} commands')

    box = wait_for(lambda: check(program.process.poll() is None,
                                 f'the program ended with {program.process.returncode}: '
                                 f'{program.outputs()[-600:]}') or case.desktop.window_named(DONE_CAPTION),
                   RESTART_TIMEOUT, 'the final message box')
    case.shoot('final-box', box)
    case.desktop.activate(box)
    case.desktop.key('ctrl+c')
    text = wait_for(lambda: clipboard_text(case), 10, 'the final box text on the clipboard')
    check(f'「{OFFICE}」に接続できませんでした。' in text, f'the final box says:\n{text}')
    close_message_box(case, box)
    log = program.this_run_log()
    check(f'is not connected to SSID[{OFFICE}]' in log,
          f'the log lacks the check\'s not-connected line:\n{log[-1500:]}')
    check(commands_run(log) == 7, f'{commands_run(log)} of the seven commands were logged')
    check('pending != NULL' not in program.outputs(), 'the bus library complained of a call after the bus went')
    close_window(case, program)


def bus_gone_mid_restart(case):
    bus_gone_during_restart(case, 2)


def bus_gone_before_check(case):
    bus_gone_during_restart(case, 7)


CASES = {
    'window_paints_while_nm_slow': window_paints_while_nm_slow,
    'bus_gone_mid_restart': bus_gone_mid_restart,
    'bus_gone_before_check': bus_gone_before_check,
}

if __name__ == '__main__':
    run_cases(CASES, sys.argv)
