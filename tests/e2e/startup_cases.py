#!/usr/bin/python3
'''End-to-end cases of the start and of the restart's result: the window shows at
once over a slow scan and takes no input until its inventory is done; a second start
raises the first window; each way the chosen network comes back (or does not) after
a restart ends in its own log lines and final box.

    startup_cases.py CASE BIN_DIR SOURCE_DIR OUTPUT_DIR

TOLVANE_CLIPBOARD_TEXT names the helper that prints the X clipboard (the final box
copies its text there on Ctrl+C).
'''

import json
import os
import subprocess
import sys
import time

import dbus

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import (BANNER, CONFIRM_CAPTION, CONFIRM_OK, DONE_CAPTION, MAIN_SIZE, MINIMIZE_BUTTON,  # noqa: E402
                     PICKER_ARROW, PICKER_TEXT, RESTART_BUTTON, PASSWORD_FIELD, check, run_cases, wait_for)
from e2e_cases import (ask_restart, OFFICE_ROW, RESTART_TIMEOUT, choose_row_by_keyboard, close_message_box,  # noqa: E402
                       close_window, confirm_and_wait_for_the_end, open_picker_by_keyboard,
                       open_picker_by_mouse, password_bullets, picker_text_pixels, runner_entries,
                       start, type_password, window_takes_input)

SKIN = (175, 199, 223)
ATTEMPTED = 'Wi-Fi の再起動を試みました'
RAISED = '[INFO]: Tolvane is already running; its window was raised\n'
TYPED_KEY = 'office-key-42'


def default_scenario(case):
    with open(os.path.join(case.source_dir, 'sim', 'scenarios', 'default.json'), encoding='utf-8') as source:
        return json.load(source)


def skin_share(case, window):
    '''The share of the window's pixels, on a coarse grid, that show the skin's blue.'''
    rows = case.desktop.pixels(window, (0, 0) + MAIN_SIZE)
    seen = [pixel for row in rows[::8] for pixel in row[::8]]
    return sum(1 for pixel in seen if all(abs(a - b) <= 6 for a, b in zip(pixel, SKIN))) / len(seen)


# ----- the window over a slow scan

SCAN_TOO_LONG = '[ERROR]: The scan did not complete within 10 seconds'


def end_held_scan(sim, device='/org/freedesktop/NetworkManager/Devices/1'):
    '''Ends the scan the simulation holds (scan "never"), as NetworkManager ends one:
    the device's LastScan moves on and says so.'''
    now = int(time.clock_gettime(time.CLOCK_BOOTTIME) * 1000)
    sim._object(device).UpdateProperties('org.freedesktop.NetworkManager.Device.Wireless',
                                         {'LastScan': dbus.Int64(now)}, dbus_interface='org.freedesktop.DBus.Mock')


def confirmation_or_list(case, program):
    return case.desktop.window_named(CONFIRM_CAPTION) or program.drop_list()


def window_during_slow_scan(case):
    '''The window is on the screen, painted, while the scan runs (the simulation holds
    it until the case ends it); clicks and keys meanwhile do nothing, then and
    afterwards; once the inventory is done the same input does act.'''
    content = default_scenario(case)
    content['devices'][0]['scan'] = 'never'
    sim = case.sim(case.scenario('held-scan.json', content))
    program = case.program()
    started = time.monotonic()
    program.start(sim.address)
    main = program.wait_main()
    wait_for(lambda: skin_share(case, main) > 0.5, 30, 'the skin painted in the window')
    shown_after = time.monotonic() - started
    case.shoot('painted-during-scan', main)
    wait_for(lambda: 'Interface State[0]' in program.this_run_log(), 30, 'the inventory to wait for the scan')
    log = program.this_run_log()
    check('  Num Entries: ' not in log and SCAN_TOO_LONG not in log,
          f'the window was painted after {shown_after:.1f} s, but not while the scan ran:\n{log[-800:]}')
    case.step(f'painted {shown_after:.1f} s after the start, while the scan ran')

    # What a user does at a window that looks ready.
    case.desktop.click(main, PASSWORD_FIELD)
    case.desktop.type('abc')
    case.desktop.click(main, PICKER_ARROW)
    case.desktop.key('F4')
    case.desktop.click(main, RESTART_BUTTON)
    log = program.this_run_log()
    check('  Num Entries: ' not in log and SCAN_TOO_LONG not in log,
          f'the scan ended before the input was made:\n{log[-800:]}')
    end_held_scan(sim)

    # The inventory ends with the first selection: the first network in the picker.
    wait_for(lambda: picker_text_pixels(case, program) > 0, 30, 'the first network in the picker')
    log = program.this_run_log()
    check(SCAN_TOO_LONG not in log, f'the scan was not ended by its end but by the wait\'s limit:\n{log[-800:]}')
    # Input is handled in order: once later input has been handled, so has the early one.
    shown = window_takes_input(case, program, unless=lambda: confirmation_or_list(case, program))
    case.shoot('after-scan', main)
    check(program.drop_list() is None, 'a click made during the scan opened the drop-down list')
    check(case.desktop.window_named(CONFIRM_CAPTION) is None, 'a click made during the scan asked for a restart')
    check(shown is None, 'input made during the scan acted afterwards')
    check(password_bullets(case, program) == 0, 'keys typed during the scan reached the password field')

    case.step('the same input once the inventory is done does act')
    drop_list = open_picker_by_mouse(case, program)
    case.desktop.key('Escape')
    case.desktop.wait_gone(drop_list, 10, 'the drop-down list to close on Escape')
    case.desktop.click(main, PICKER_TEXT)
    drop_list = open_picker_by_keyboard(case, program, 'F4')
    case.desktop.key('Escape')
    case.desktop.wait_gone(drop_list, 10, 'the drop-down list to close on Escape')
    # Typed last (a close of the list recalls the chosen network's saved key), and a key
    # the network takes, so the restart button asks to confirm rather than refusing it.
    case.desktop.click(main, PASSWORD_FIELD)
    case.desktop.type('abcdefgh')
    wait_for(lambda: password_bullets(case, program) == 8, 10, 'eight bullets in the password field')
    case.desktop.click(main, RESTART_BUTTON)
    dialog = case.desktop.wait_window_named(CONFIRM_CAPTION)
    case.desktop.activate(dialog)
    case.desktop.key('Escape')
    case.desktop.wait_gone(dialog, 10, 'the confirmation to close on Escape')

    type_password(case, program, TYPED_KEY)
    close_window(case, program)


def interface_gone_during_scan(case):
    '''The interface goes away while its scan runs (one that would never end): the wait
    ends at once, with an Error entry saying why, and the window takes input.'''
    content = default_scenario(case)
    content['devices'][0]['scan'] = 'never'
    sim = case.sim(case.scenario('scan-never.json', content))
    program = case.program()
    program.start(sim.address)
    program.wait_main()
    # The scan request comes once the program listens to the device.
    wait_for(lambda: sim.state()['devices'][0]['scan_requests'] >= 1, 30, 'the scan to be requested')
    manager = sim._object('/org/freedesktop/NetworkManager')
    manager.EmitSignal('org.freedesktop.NetworkManager', 'DeviceRemoved', 'o',
                       ['/org/freedesktop/NetworkManager/Devices/1'], dbus_interface='org.freedesktop.DBus.Mock')
    gone = '[ERROR]: The interface disappeared while the scan was running; reading the last results\n'
    wait_for(lambda: gone in program.this_run_log(), 30, 'the wait to end on the interface going away')
    wait_for(lambda: picker_text_pixels(case, program) > 0, 15, 'the first network in the picker')
    window_takes_input(case, program)
    log = program.this_run_log()
    check('did not complete within' not in log, f'the wait ran to its bound:\n{log[-800:]}')
    type_password(case, program, TYPED_KEY)
    close_window(case, program)


# ----- one window per user

def second_start_raises(case):
    '''A second start brings the minimised window back and ends; a crashed run's lock
    and socket do not keep the next start from opening its window.'''
    sim = case.sim('default.json')
    case.desktop.start_window_manager()
    program = case.program()
    main = start(case, program, sim)
    case.desktop.click(main, MINIMIZE_BUTTON)
    wait_for(lambda: case.desktop.wm_state(main) == 'Iconic', 10, 'the window to be minimised')

    first = program.process
    program.start(sim.address)
    second = program.process
    try:
        code = second.wait(30)
    except subprocess.TimeoutExpired:
        code = None
    program.process = first
    check(code == 0, f'the second start did not end by itself (exit {code})')
    wait_for(lambda: case.desktop.wm_state(main) == 'Normal' and case.desktop.info(main)['viewable'], 10,
             'the first window to come back')
    case.shoot('raised')
    check(first.poll() is None, 'the second start ended the first')
    mains = [w for w in case.desktop.program_windows()
             if (info := case.desktop.info(w)) and (info['width'], info['height']) == MAIN_SIZE]
    check(mains == [main], f'main windows on the screen: {mains}')
    check(program.this_run_log().endswith(RAISED), f'the second start logged:\n{program.this_run_log()}')

    case.step('a crashed run leaves its lock and socket behind')
    first.kill()
    first.wait()
    leftovers = os.listdir(program.runtime)
    check(any(name.endswith('.socket') for name in leftovers), f'no socket was left behind: {leftovers}')
    start(case, program, sim)
    check(RAISED not in program.this_run_log(), 'the start after the crash took itself for a second one')
    close_window(case, program)


def main_windows(case):
    return [w for w in case.desktop.program_windows()
            if (info := case.desktop.info(w)) and (info['width'], info['height']) == MAIN_SIZE]


def two_starts_at_once(case):
    '''Two starts at the same moment: one opens the window, the other raises it and
    ends; one window, and the log says which was which.'''
    sim = case.sim('default.json')
    program = case.program()
    program.start(sim.address)
    first = program.process
    program.start(sim.address)
    second = program.process
    ended = wait_for(lambda: [p for p in (first, second) if p.poll() is not None], 60, 'one of the two starts to end')
    check(len(ended) == 1, 'both starts ended')
    check(ended[0].returncode == 0, f'the start that gave way ended with {ended[0].returncode}')
    program.process = second if ended[0] is first else first
    main = program.wait_main()
    window_takes_input(case, program)
    check(main_windows(case) == [main], f'main windows on the screen: {main_windows(case)}')
    log = program.log_text()
    check(log.count(BANNER) == 2, f'{log.count(BANNER)} start banners in the log, not 2')
    check(log.count(RAISED) == 1 and 'did not answer' not in log,
          f'the start that gave way did not reach the other:\n{log[-1500:]}')
    type_password(case, program, TYPED_KEY)
    close_window(case, program)


def second_start_during_restart(case):
    '''A second start while the first runs a restart raises its window and ends; the
    restart runs on to its end untouched.'''
    sim = case.sim('default.json')
    program = case.program()
    start(case, program, sim)
    dialog = ask_restart(case, program, OFFICE_ROW, TYPED_KEY)
    case.desktop.click(dialog, CONFIRM_OK)
    wait_for(lambda: runner_entries(program.log_text()) >= 1, RESTART_TIMEOUT, 'the restart\'s first command')

    first, main = program.process, program.main
    program.start(sim.address)
    second = program.process
    program.process, program.main = first, main
    try:
        code = second.wait(60)
    except subprocess.TimeoutExpired:
        code = None
    check(code == 0, f'the second start did not end by itself (exit {code})')
    log = program.log_text()
    check(log.count(RAISED) == 1 and 'did not answer' not in log,
          f'the second start did not reach the running one:\n{log[-1500:]}')
    check(runner_entries(log) < 7, 'the restart was over before the second start came: start it earlier')
    box = wait_for(lambda: case.desktop.window_named(DONE_CAPTION), RESTART_TIMEOUT, 'the final message box')
    check(main_windows(case) == [main], f'main windows on the screen: {main_windows(case)}')
    close_message_box(case, box)
    close_window(case, program)
    check(runner_entries(program.log_text()) == 7,
          f'{runner_entries(program.log_text())} runner entries in the log, not 7')
    check(sim.psk(OFFICE) == TYPED_KEY, f'the restart set {sim.psk(OFFICE)!r}, not the typed key')


# ----- the restart's result

def clipboard_text(case):
    helper = os.environ.get('TOLVANE_CLIPBOARD_TEXT')
    check(helper, 'TOLVANE_CLIPBOARD_TEXT is not set')
    result = subprocess.run([helper, '-platform', 'xcb'], env=case.desktop.env, capture_output=True, timeout=20)
    return result.stdout.decode('utf-8', errors='replace')


def icon_colours(case, box):
    '''Pixels of the box's icon corner: (yellow, blue) counts.'''
    rows = case.desktop.pixels(box, (0, 0, 90, 90))
    pixels = [pixel for row in rows for pixel in row]
    yellow = sum(1 for r, g, b in pixels if r > 190 and g > 140 and b < 90)
    blue = sum(1 for r, g, b in pixels if b > 150 and r < 110 and b - r > 80)
    return yellow, blue


def run_restart(case, content, ssid_row=OFFICE_ROW):
    '''Starts over the scenario, restarts onto the chosen row with a typed key and
    returns (program, sim, log of the run, final box text, icon colours).'''
    sim = case.sim(case.scenario('restart.json', content))
    program = case.program()
    start(case, program, sim)
    dialog = ask_restart(case, program, ssid_row, TYPED_KEY)
    box, took = confirm_and_wait_for_the_end(case, program, sim, dialog)
    case.step(f'the final box came after {took:.1f} s')
    case.shoot('final-box', box)
    check(case.desktop.transient_for(box) == program.main, 'the final box does not belong to the window')
    colours = icon_colours(case, box)
    case.desktop.activate(box)
    case.desktop.key('ctrl+c')
    text = wait_for(lambda: clipboard_text(case), 10, 'the final box text on the clipboard')
    close_message_box(case, box)
    close_window(case, program)
    return program, sim, program.this_run_log(), text, colours


def check_result(case, log, text, colours, lines, absent, box_line, warning):
    for line in lines:
        check(line in log, f'the log lacks {line!r}:\n{log[-1500:]}')
    for line in absent:
        check(line not in log, f'the log holds {line!r}:\n{log[-1500:]}')
    check(f'{ATTEMPTED}\n\n{box_line}' in text, f'the final box says:\n{text}')
    check(DONE_CAPTION in text, f'the final box lost its caption:\n{text}')
    yellow, blue = colours
    if warning:
        check(yellow > blue and yellow > 30, f'no warning icon (yellow {yellow}, blue {blue})')
    else:
        check(blue > yellow and blue > 30, f'no information icon (yellow {yellow}, blue {blue})')


OFFICE = 'Office-5G'
CONNECTED = f'[INFO]: After the restart: wlan0 is connected to SSID[{OFFICE}]\n'
AGAIN = f'[INFO]: Connecting wlan0 to SSID[{OFFICE}] again\n'


def restart_back_by_itself(case):
    content = default_scenario(case)
    _, _, log, text, colours = run_restart(case, content)
    check_result(case, log, text, colours, [CONNECTED, '[INFO]: Internet connectivity: full\n'], [AGAIN],
                 f'「{OFFICE}」に接続しました。', warning=False)


def restart_back_after_reconnect(case):
    content = default_scenario(case)
    # After the radio returns nothing connects by itself; activating takes a while.
    content['reconnect'] = 'none'
    content['activation_ms'] = 1500
    _, _, log, text, colours = run_restart(case, content)
    check_result(case, log, text, colours, [AGAIN, CONNECTED, '[INFO]: Internet connectivity: full\n'], [],
                 f'「{OFFICE}」に接続しました。', warning=False)
    check(log.index(AGAIN) < log.index(CONNECTED), 'connected before the reconnect was asked for')


def restart_never_back(case):
    content = default_scenario(case)
    # The adapter does not come back from the restart: switched on, it stays
    # unavailable, so nothing reconnects and no activation is taken.
    content['reconnect'] = 'none'
    content['radio_on_ms'] = 600000
    _, _, log, text, colours = run_restart(case, content)
    check_result(case, log, text, colours,
                 [AGAIN, f'[ERROR]: After the restart: wlan0 is not connected to SSID[{OFFICE}] (state 20)\n'],
                 [CONNECTED, 'Internet connectivity'], f'「{OFFICE}」に接続できませんでした。', warning=True)


def restart_wrong_key(case):
    '''The typed key is not the network's: its access point refuses it, and the result
    says the network did not come back, never that it did.'''
    content = default_scenario(case)
    for device in content['devices']:
        for access_point in device['access_points']:
            if access_point['ssid'] == OFFICE:
                access_point['key'] = 'the office key, not the typed one'
    _, sim, log, text, colours = run_restart(case, content)
    check_result(case, log, text, colours,
                 [AGAIN, f'[ERROR]: After the restart: wlan0 is not connected to SSID[{OFFICE}] (state 30)\n'],
                 [CONNECTED, 'Internet connectivity'], f'「{OFFICE}」に接続できませんでした。', warning=True)
    check(sim.psk(OFFICE) == TYPED_KEY, f'the connection holds {sim.psk(OFFICE)!r}, not the typed key')


def restart_behind_portal(case):
    content = default_scenario(case)
    content['connectivity'] = 'portal'
    _, _, log, text, colours = run_restart(case, content)
    check_result(case, log, text, colours, [CONNECTED, '[INFO]: Internet connectivity: portal\n'], [AGAIN],
                 f'「{OFFICE}」に接続しましたが、インターネットに接続できません。', warning=False)


# ----- an ordinary desktop user: what NetworkManager does not simply allow

NOT_ALLOWED = 'このユーザーには Wi-Fi の再起動が許可されていません。'


def ordinary_user_start(case):
    """A user whose saved-network changes need an administrator's password: the
    inventory reads no key (it would bring up a password dialog at every start), lists
    the keyed profiles with the key column empty and says why once per interface."""
    content = default_scenario(case)
    content['permissions'] = {'settings.modify.system': 'auth'}
    sim = case.sim(case.scenario('ordinary-user.json', content))
    program = case.program()
    start(case, program, sim)
    log = program.this_run_log()
    check('[INFO]:   SSID[Home] = \n' in log, f'the keyed profile "Home" is not listed without its key:\n{log}')
    check("[INFO]:   Keys not read[0]: reading the saved keys needs an administrator's password\n" in log,
          f'the log does not say why the keys were not read:\n{log}')
    check(log.count('Keys not read[') == 1, 'the reason is not given exactly once for the one interface')
    check(log.index('Keys not read[0]') < log.index('InterfaceGUID[0]'), 'the reason is not with the profiles')
    check('GetSecrets' not in program.outputs(), f'the inventory asked for secrets:\n{program.outputs()}')
    close_window(case, program)


def restart_not_allowed(case):
    """A user without an active local session (the radio switch is "no"): pressing the
    restart button brings a box saying the restart is not allowed and why, instead of
    the confirmation; nothing is saved or run."""
    content = default_scenario(case)
    content['permissions'] = {'enable-disable-wifi': 'no', 'network-control': 'auth',
                              'settings.modify.system': 'auth'}
    sim = case.sim(case.scenario('no-session.json', content))
    program = case.program()
    start(case, program, sim)
    drop_list = open_picker_by_keyboard(case, program, 'F4')
    choose_row_by_keyboard(case, program, drop_list, OFFICE_ROW)
    type_password(case, program, TYPED_KEY)
    case.desktop.click(program.main, RESTART_BUTTON)
    box = case.desktop.wait_window_named(DONE_CAPTION)
    check(case.desktop.window_named('WiFiの再起動を試みますか？') is None, 'the confirmation came up')
    case.shoot('not-allowed', box)
    case.desktop.activate(box)
    case.desktop.key('ctrl+c')
    text = wait_for(lambda: clipboard_text(case), 10, 'the box text on the clipboard')
    check(NOT_ALLOWED in text and 'アクティブなローカル' in text and 'netdev' in text,
          f'the box does not say why:\n{text}')
    yellow, blue = icon_colours(case, box)
    check(yellow > blue and yellow > 30, f'no warning icon (yellow {yellow}, blue {blue})')
    close_message_box(case, box)
    log = program.this_run_log()
    check('[INFO]: NetworkManager permissions: network-control=auth, enable-disable-wifi=no, '
          'settings.modify.system=auth\n' in log, f'the answers are not logged:\n{log[-1500:]}')
    check('[ERROR]: The restart is not allowed for this user' in log, 'the refusal is not logged')
    check('Return=' not in log, f'a command ran:\n{log[-1500:]}')
    check(not os.path.exists(program.store_folder) or not os.listdir(program.store_folder),
          'a password was saved')
    check(sim.state()['wireless_enabled'], 'the radio was switched')
    close_window(case, program)


CASES = {
    'window_during_slow_scan': window_during_slow_scan,
    'interface_gone_during_scan': interface_gone_during_scan,
    'second_start_raises': second_start_raises,
    'two_starts_at_once': two_starts_at_once,
    'second_start_during_restart': second_start_during_restart,
    'restart_back_by_itself': restart_back_by_itself,
    'restart_back_after_reconnect': restart_back_after_reconnect,
    'restart_never_back': restart_never_back,
    'restart_behind_portal': restart_behind_portal,
    'restart_wrong_key': restart_wrong_key,
    'ordinary_user_start': ordinary_user_start,
    'restart_not_allowed': restart_not_allowed,
}

if __name__ == '__main__':
    run_cases(CASES, sys.argv)
