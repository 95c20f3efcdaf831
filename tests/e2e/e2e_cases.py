#!/usr/bin/python3
'''End-to-end cases: the built program in a private X server over the simulated
Wi-Fi environment, used with the mouse and the keyboard as a user would.

    e2e_cases.py CASE BIN_DIR SOURCE_DIR OUTPUT_DIR

A failing case keeps its screenshots, log and output in OUTPUT_DIR/CASE and prints
their paths.
'''

import json
import os
import re
import signal
import sqlite3
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import (ABOUT_BUTTON, CLOSE_BUTTON, CONFIRM_CANCEL, CONFIRM_CAPTION, CONFIRM_OK,  # noqa: E402
                     DONE_CAPTION, ENTRY_LINE, LIST_FIRST_ROW_TOP, LIST_ROW_HEIGHT, LIST_TEXT, MINIMIZE_BUTTON,
                     PASSWORD_FIELD, PASSWORD_RECT, PICKER_ARROW, PICKER_RECT, PICKER_TEXT, PROGRAM_NAME, RESTART_BUTTON,
                     RESTART_RECT, RUNNER_ENTRY, TITLE_LABEL, BANNER, WLAN_ERROR_CAPTION, check, dark_runs, near, run_cases,
                     text_bands, wait_for)

# The default scenario's picker rows, in the order the survey lists them: each SSID
# once for its saved profile and once as seen in the air; the hidden network has no row.
TOM_AND_JERRY_ROW = 8
OFFICE_ROW = 2
# A key with the characters a command line or markup would read for itself.
TYPED_KEY = 'n3w&Key %x "q" 7'
OTHER_KEY = 'Qz9^key|2 <b>'
RESTART_TIMEOUT = 90  # seven commands and 11 s of pauses, on a loaded machine


# The restart button's top edge while the pointer is over it (the hot edge).
HOT_EDGE = (252, 210, 121)


# ----- steps a user takes

def restart_button_hot(case, program):
    x, y, w, _ = RESTART_RECT
    return near(case.desktop.pixels(program.main, (x + w // 4, y + 1, 1, 1))[0][0], HOT_EDGE, 12)


def input_handled(case, program, unless=None, what='the program to handle the input sent so far'):
    '''Returns once the program has handled every input event sent to it before the
    call. The X server hands a client its events in order, so once the restart button
    shows the hot edge of a pointer moved onto it now, everything sent earlier has
    been handled (and painted). The pointer first moves off to the window's title (it
    may rest on the button already, where moving onto it would be no move at all),
    and back there at the end, so that the next call starts afresh. With unless, a
    predicate that stops the wait early (a window the marker cannot reach past, such
    as an open drop-down list, which takes the pointer): its result is returned.'''
    desktop = case.desktop
    x, y, w, h = RESTART_RECT
    for point, hot in ((TITLE_LABEL, False), ((x + w // 2, y + h // 2), True), (TITLE_LABEL, False)):
        desktop.xdotool('mousemove', '--window', program.main, *point)

        def seen():
            if unless is not None:
                found = unless()
                if found:
                    return ('unless', found)
            return restart_button_hot(case, program) == hot and ('marker', None)
        kind, found = wait_for(seen, 15, what)
        if kind == 'unless':
            return found
    return None


def start(case, program, sim):
    program.start(sim.address if sim else None)
    main = program.wait_main()
    # The window shows before its inventory runs and takes input only once the
    # inventory has made its first selection, which puts the first network in the
    # picker and then recalls its saved password (a round trip to the keyring).
    wait_for(lambda: picker_text_pixels(case, program) > 0, 30, 'the first network in the picker')
    window_takes_input(case, program)
    case.step(f'main window {main:#x} is up')
    return main


def window_takes_input(case, program, timeout=30, unless=None):
    '''Waits until the window takes input. Until then it drops every click, key and
    pointer move meant for it, and the restart button shows its hot edge only for a
    pointer move it has taken: the pointer is moved onto the button (from the title)
    again and again until the edge shows, then off it again. As X hands a client its
    events in order, input sent before has then been handled too. With unless, a
    predicate that ends the wait early (a window the pointer cannot reach past): its
    result is returned, else None.'''
    desktop = case.desktop
    x, y, w, h = RESTART_RECT

    def taken():
        desktop.xdotool('mousemove', '--window', program.main, *TITLE_LABEL)
        desktop.xdotool('mousemove', '--window', program.main, x + w // 2, y + h // 2)
        for _ in range(10):
            found = unless() if unless is not None else None
            if found:
                return ('unless', found)
            if restart_button_hot(case, program):
                return ('taken', None)
            time.sleep(0.1)
        return None
    kind, found = wait_for(taken, timeout,
                           'the window to take input (the restart button to show the pointer over it)', interval=0)
    if kind == 'unless':
        return found
    desktop.xdotool('mousemove', '--window', program.main, *TITLE_LABEL)
    wait_for(lambda: not restart_button_hot(case, program), 10, 'the restart button to show the pointer gone')
    return None


def open_picker_by_mouse(case, program):
    case.desktop.click(program.main, PICKER_ARROW)
    return wait_for(program.drop_list, 10, 'the drop-down list to open')


def open_picker_by_keyboard(case, program, key):
    case.desktop.key(key)
    return wait_for(program.drop_list, 10, f'the drop-down list to open on {key}')


def listed_rows(case, drop_list):
    '''How many rows of network text the open list shows.'''
    info = case.desktop.info(drop_list)
    rows = case.desktop.pixels(drop_list, (2, LIST_FIRST_ROW_TOP, info['width'] - 4,
                                           info['height'] - LIST_FIRST_ROW_TOP - 2))
    return text_bands(rows, LIST_TEXT)


def password_bullets(case, program):
    '''Bullets shown in the password field, counted along its middle pixel row.'''
    x, y, w, h = PASSWORD_RECT
    rows = case.desktop.pixels(program.main, (x + 3, y + h // 2, w - 6, 1))
    return dark_runs(rows[0])


def picker_text_pixels(case, program):
    '''Dark pixels in the picker's text part: none when it shows no SSID.'''
    x, y, w, h = PICKER_RECT
    rows = case.desktop.pixels(program.main, (x + 3, y + 3, w - 30, h - 6))
    return sum(1 for row in rows for pixel in row if max(pixel) < 110)


def choose_row_by_mouse(case, program, drop_list, row):
    case.desktop.click(drop_list, (60, LIST_FIRST_ROW_TOP + row * LIST_ROW_HEIGHT + LIST_ROW_HEIGHT // 2),
                       repeat=2)
    case.desktop.wait_gone(drop_list, 10, 'the drop-down list to close after the double click')


def choose_row_by_keyboard(case, program, drop_list, row):
    # The list opens on the first row; the arrow keys walk from there.
    case.desktop.key('Home', *(['Down'] * row), 'Return')
    case.desktop.wait_gone(drop_list, 10, 'the drop-down list to close on Return')
    wait_for(lambda: case.desktop.focused() == program.main, 10, 'the focus back in the window')


def type_password(case, program, text):
    case.desktop.click(program.main, PASSWORD_FIELD)
    case.desktop.key('ctrl+a', 'BackSpace')
    case.desktop.type(text)
    wait_for(lambda: password_bullets(case, program) == len(text), 10,
             f'{len(text)} bullets in the password field')


def press_restart(case, program):
    case.desktop.click(program.main, RESTART_BUTTON)
    dialog = case.desktop.wait_window_named(CONFIRM_CAPTION)
    check(case.desktop.transient_for(dialog) == program.main, 'the confirmation does not belong to the window')
    return dialog


def ask_restart(case, program, row, key, opener='F4'):
    '''What a user does for a restart: opens the picker from the keyboard, chooses a
    row, types the key and presses the button. Returns the confirmation.'''
    drop_list = open_picker_by_keyboard(case, program, opener)
    choose_row_by_keyboard(case, program, drop_list, row)
    type_password(case, program, key)
    return press_restart(case, program)


def processes_showing(secret):
    '''Processes whose command line or environment holds secret.'''
    found = []
    needle = secret.encode()
    for pid in filter(str.isdigit, os.listdir('/proc')):
        for part in ('cmdline', 'environ'):
            try:
                with open(f'/proc/{pid}/{part}', 'rb') as source:
                    if needle in source.read():
                        found.append(f'{pid} ({part})')
            except OSError:
                pass  # ended meanwhile, or not ours to read
    return found


def confirm_and_wait_for_the_end(case, program, sim, dialog, secret=None):
    '''OK in the confirmation; returns the final message box once it is up. With a
    secret, the commands' command lines and environments are watched for it meanwhile.'''
    case.desktop.click(dialog, CONFIRM_OK)
    started = time.monotonic()
    seen = []

    def ended():
        if secret:
            seen.extend(processes_showing(secret))
        return case.desktop.window_named(DONE_CAPTION)
    box = wait_for(ended, RESTART_TIMEOUT, 'the final message box', interval=0.02 if secret else 0.25)
    case.step(f'the restart took {time.monotonic() - started:.1f} s')
    check(not seen, f'the Wi-Fi key showed in the command line or environment of {sorted(set(seen))}')
    check(not (case.desktop.info(dialog) or {}).get('viewable'), 'the confirmation stayed open')
    return box, time.monotonic() - started


def close_message_box(case, box):
    case.desktop.activate(box)
    case.desktop.key('Return')
    case.desktop.wait_gone(box, 10, 'the message box to close on Return')


def close_window(case, program):
    case.desktop.click(program.main, CLOSE_BUTTON)
    code = program.wait_exit()
    check(code == 0, f'the program ended with {code}')


# ----- what is checked afterwards

def runner_entries(log_text):
    return log_text.count(RUNNER_ENTRY)


def check_no_key_anywhere(program, *keys):
    texts = {'the log': program.log_text(), "the program's output": program.outputs()}
    for key in keys:
        for where, text in texts.items():
            for piece in {key, key[:6], key[-6:]}:
                check(piece not in text, f'{where} holds the Wi-Fi key (or the piece "{piece}")')
        for root, _, files in os.walk(program.config_home):
            for name in files:
                with open(os.path.join(root, name), 'rb') as stored:
                    check(key.encode() not in stored.read(), f'{name} holds the Wi-Fi key unenciphered')


def check_log_well_formed(text):
    check(text.endswith('\n'), 'the log ends in the middle of an entry')
    for line in text.splitlines():
        # Entries may run over several lines; every line that starts one is whole.
        if line[:1].isdigit():
            check(ENTRY_LINE.match(line), f'a malformed log line: {line!r}')


def store_rows(program):
    '''Rows in the password store's database, 0 when there is none.'''
    total = 0
    if not os.path.isdir(program.store_folder):
        return 0
    for name in os.listdir(program.store_folder):
        if not name.endswith(('.sqlite', '.db')):
            continue
        with sqlite3.connect(f'file:{os.path.join(program.store_folder, name)}?mode=ro', uri=True) as db:
            check(db.execute('PRAGMA integrity_check').fetchone()[0] == 'ok', f'{name} is damaged')
            for (table,) in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'"):
                total += db.execute(f'SELECT COUNT(*) FROM "{table}"').fetchone()[0]
    return total


def comparable(state):
    '''The sim's state without the scan bookkeeping a window's start leaves behind.'''
    return {
        'wireless_enabled': state['wireless_enabled'],
        'devices': [{k: v for k, v in device.items() if k not in ('scan_requests', 'last_scan')}
                    for device in state['devices']],
        'connections': state['connections'],
    }


# ----- the cases

def restart_and_recall(case):
    '''Pick, type, restart, confirm; then a second run recalls the key by itself.'''
    sim = case.sim('default.json')
    initial = sim.state()
    tom_path = sim.connection('Tom&Jerry 100%', initial)['path']
    program = case.program()
    start(case, program, sim)

    drop_list = open_picker_by_mouse(case, program)
    case.shoot('picker-open')
    rows = listed_rows(case, drop_list)
    check(rows >= 10, f'the open picker shows {rows} rows of networks; the default scenario has 13')
    choose_row_by_mouse(case, program, drop_list, TOM_AND_JERRY_ROW)
    check(password_bullets(case, program) == 0, 'a key nobody saved here shows in the password field')
    type_password(case, program, TYPED_KEY)

    dialog = press_restart(case, program)
    case.shoot('confirmation')
    box, _ = confirm_and_wait_for_the_end(case, program, sim, dialog, secret=TYPED_KEY)
    case.shoot('final-message')
    check(case.desktop.transient_for(box) == program.main, 'the final message does not belong to the window')
    close_message_box(case, box)
    check(program.find_main(), 'the window went away with the message box')
    close_window(case, program)

    log = program.this_run_log()
    check(runner_entries(log) == 7, f'{runner_entries(log)} runner entries in the log, not 7:\n{log[-1500:]}')
    check_no_key_anywhere(program, TYPED_KEY)
    after = sim.state()
    check(sim.psk('Tom&Jerry 100%', after) == TYPED_KEY,
          f'the simulated NetworkManager holds {sim.psk("Tom&Jerry 100%", after)!r} for the chosen network')
    check(sim.connection('Tom&Jerry 100%', after)['settings']['connection'].get('autoconnect') is True,
          'the chosen network does not connect automatically')
    for other in ('Home', 'Office-5G', 'ホームネット'):
        check(sim.psk(other, after) == sim.psk(other, initial), f'the key of "{other}" changed')
    check(after['wireless_enabled'], 'Wi-Fi was left switched off')
    activations = sim.activations()
    check(activations and activations[-1] == tom_path,
          f'the last connection activated was {activations[-1:]} rather than the chosen one {tom_path}')
    # The radio comes back last, and the chosen network, connected most recently, with it.
    check(after['devices'][0]['active_id'] == 'Tom&Jerry 100%',
          f'the device ended on {after["devices"][0]["active_id"]!r} rather than the chosen network')
    sim.stop()

    case.step('second run: the key comes back by itself')
    fresh = case.sim('default.json')
    check(fresh.psk('Tom&Jerry 100%') != TYPED_KEY, 'the fresh simulated environment already knows the key')
    start(case, program, fresh)
    drop_list = open_picker_by_keyboard(case, program, 'F4')
    choose_row_by_keyboard(case, program, drop_list, TOM_AND_JERRY_ROW)
    # The key is looked up as the focus leaves the picker; Tab selects the field's
    # text, End lets the bullets show dark on white again.
    case.desktop.key('Tab', 'End')
    wait_for(lambda: password_bullets(case, program) == len(TYPED_KEY), 10,
             f'the recalled key ({len(TYPED_KEY)} bullets) in the password field')
    case.shoot('recalled')
    dialog = press_restart(case, program)
    box, _ = confirm_and_wait_for_the_end(case, program, fresh, dialog)
    close_message_box(case, box)
    close_window(case, program)

    check(fresh.psk('Tom&Jerry 100%') == TYPED_KEY,
          f'the second run gave {fresh.psk("Tom&Jerry 100%")!r} rather than the recalled key')
    check(fresh.state()['devices'][0]['active_id'] == 'Tom&Jerry 100%',
          'the second run did not end connected to the chosen network')
    log = program.this_run_log()
    check(runner_entries(log) == 7, f'{runner_entries(log)} runner entries in the second run, not 7')
    check_no_key_anywhere(program, TYPED_KEY)


def no_network_manager(case):
    '''Without NetworkManager the error box shows over the window, which then has an empty picker.'''
    sim = case.sim(case.scenario('no-nm.json', {'network_manager': False}))
    program = case.program()
    program.start(sim.address)
    box = case.desktop.wait_window_named(WLAN_ERROR_CAPTION, 30)
    case.shoot('wlan-error')
    main = program.find_main()
    check(main is not None, 'the error box came before the window it belongs to')
    check(case.desktop.transient_for(box) == main, 'the error box does not belong to the window')
    close_message_box(case, box)
    program.wait_main()
    window_takes_input(case, program)
    case.shoot('empty-window')
    check(picker_text_pixels(case, program) == 0, 'the picker shows an SSID with no NetworkManager')

    drop_list = open_picker_by_mouse(case, program)
    case.shoot('empty-picker')
    rows = listed_rows(case, drop_list)
    check(rows == 0, f'the picker lists {rows} rows with no NetworkManager')
    case.desktop.key('Escape')
    case.desktop.wait_gone(drop_list, 10, 'the drop-down list to close on Escape')
    check(program.find_main(), 'Escape in the drop-down list closed the window')
    check('[ERROR]: WlanOpenHandle failed with error' in program.this_run_log(),
          'the failed WlanOpenHandle is not in the log')

    case.step('a restart whose commands all fail')
    case.desktop.click(program.main, PICKER_TEXT)
    case.desktop.type('Home')
    type_password(case, program, OTHER_KEY)
    dialog = press_restart(case, program)
    box, took = confirm_and_wait_for_the_end(case, program, sim, dialog)
    case.shoot('final-message')
    # Six 1-second pauses and a 5-second one, whatever the commands did.
    check(took >= 10.5, f'the restart ended after {took:.1f} s, before its pauses')
    close_message_box(case, box)
    close_window(case, program)
    log = program.this_run_log()
    results = re.findall(r'  \[INFO\]: Return=(-?\d+), dwExitCode=(-?\d+)\n', log)
    check(len(results) == 7, f'{len(results)} runner entries, not 7:\n{log[-1500:]}')
    check(all(code != '0' for _, code in results), f'a command succeeded with no NetworkManager: {results}')
    check_no_key_anywhere(program, OTHER_KEY)


def window_controls(case):
    '''Escape, Cancel in the confirmation, the About box and the minimise button.'''
    sim = case.sim('default.json')
    program = case.program()
    main = start(case, program, sim)
    desktop = case.desktop

    def about_opens_and_closes():
        desktop.click(main, ABOUT_BUTTON)
        about = wait_for(lambda: next((w for w in desktop.windows_named(PROGRAM_NAME) if w != main), None), 10,
                         'the About box')
        check(desktop.transient_for(about) == main, 'the About box does not belong to the window')
        case.shoot('about')
        close_message_box(case, about)
        check(program.find_main() == main, 'closing the About box closed the window')

    case.step('Escape')
    desktop.click(main, TITLE_LABEL)
    desktop.key('Escape')
    desktop.activate(main)
    desktop.key('Escape', 'Escape')
    # Input is handled in order: once the About box answers, the Escapes have been seen.
    about_opens_and_closes()
    check(program.process.poll() is None, 'Escape ended the program')

    case.step('Cancel in the confirmation')
    before = comparable(sim.state())
    log_before = program.log_text()
    type_password(case, program, OTHER_KEY)
    dialog = press_restart(case, program)
    case.shoot('confirmation')
    desktop.click(dialog, CONFIRM_CANCEL)
    desktop.wait_gone(dialog, 10, 'the confirmation to close on Cancel')
    dialog = press_restart(case, program)
    desktop.activate(dialog)
    desktop.key('Escape')
    desktop.wait_gone(dialog, 10, 'the confirmation to close on Escape')
    # A restart shuts user input out for at least 11 s; the About box answering at once
    # shows none began.
    about_opens_and_closes()
    check(runner_entries(program.log_text()) == 0, 'a cancelled restart ran commands')
    # Each press asks NetworkManager what this user may do, and logs the answer; a
    # cancelled restart adds nothing else.
    added = program.log_text()[len(log_before):]
    asked = re.findall(r'^\S+  \[INFO\]: NetworkManager permissions: network-control=yes, '
                       r'enable-disable-wifi=yes, settings.modify.system=yes\n', added, re.M)
    check(program.log_text().startswith(log_before) and len(asked) == 2 and ''.join(asked) == added,
          f'a cancelled restart logged more than the permissions it asked:\n{added}')
    check(comparable(sim.state()) == before, 'a cancelled restart changed the simulated NetworkManager')
    check(store_rows(program) == 0, 'a cancelled restart stored a key')
    check(password_bullets(case, program) == len(OTHER_KEY), 'the typed key was lost on Cancel')

    case.step('minimise')
    # Minimising is the window manager's business: bring one in, as on a desktop.
    desktop.start_window_manager()
    desktop.click(main, MINIMIZE_BUTTON)
    wait_for(lambda: desktop.wm_state(main) == 'Iconic', 10, 'the window to be minimised')
    check(not desktop.info(main)['viewable'], 'the minimised window is still on the screen')
    desktop.activate(main)
    wait_for(lambda: desktop.wm_state(main) == 'Normal' and desktop.info(main)['viewable'], 10,
             'the window to come back')
    check(program.process.poll() is None, 'minimising ended the program')
    close_window(case, program)
    check_no_key_anywhere(program, OTHER_KEY)


def killed_mid_restart(case):
    '''Killed halfway through the commands: the log keeps every entry, the store its key.'''
    sim = case.sim('default.json')
    program = case.program()
    start(case, program, sim)
    dialog = ask_restart(case, program, OFFICE_ROW, OTHER_KEY, opener='Down')
    case.desktop.click(dialog, CONFIRM_OK)

    wait_for(lambda: runner_entries(program.this_run_log()) >= 3, RESTART_TIMEOUT, 'three runner entries',
             interval=0.05)
    program.process.send_signal(signal.SIGKILL)
    program.wait_exit()
    case.step('killed')

    log = program.this_run_log()
    check_log_well_formed(program.log_text())
    written = runner_entries(log)
    check(3 <= written < 7, f'{written} runner entries after the kill')
    with open(program.stderr_path, encoding='utf-8', errors='replace') as stderr:
        mirrored = stderr.read().count('Return=1, dwExitCode=0')
    # Each entry goes to the file before its copy on standard error.
    check(written in (mirrored, mirrored + 1),
          f'standard error showed {mirrored} runner entries but the log holds {written}')
    check(store_rows(program) >= 1, 'the key saved before the commands is not in the store')
    check_no_key_anywhere(program, OTHER_KEY)

    case.step('next run recalls the key')
    # Killed right after the adapter's restart: as on the real daemon, the device lists
    # no network until its first scan has ended. The next run is started once the Wi-Fi
    # shows its networks again, as a user would find it.
    wait_for(lambda: sim.state()['devices'][0]['access_points'], RESTART_TIMEOUT, 'the networks listed again')
    start(case, program, sim)
    drop_list = open_picker_by_keyboard(case, program, 'F4')
    choose_row_by_keyboard(case, program, drop_list, OFFICE_ROW)
    case.desktop.key('Tab', 'End')
    wait_for(lambda: password_bullets(case, program) == len(OTHER_KEY), 10,
             f'the recalled key ({len(OTHER_KEY)} bullets) in the password field')
    close_window(case, program)
    check(runner_entries(program.this_run_log()) == 0, 'the next run ran commands by itself')


def scan_never_ends(case):
    '''A scan that never ends holds the window back only for a bounded time; and
    NetworkManager leaving the bus meanwhile still lets the window open.'''
    with open(os.path.join(case.source_dir, 'sim', 'scenarios', 'default.json'), encoding='utf-8') as source:
        content = json.load(source)
    content['devices'][0]['scan'] = 'never'
    scenario = case.scenario('scan-never.json', content)

    sim = case.sim(scenario)
    program = case.program()
    started = time.monotonic()
    start(case, program, sim)
    case.step(f'the window came after {time.monotonic() - started:.1f} s')
    log = program.this_run_log()
    check('[ERROR]: The scan did not complete' in log, 'the scan that never ended is not in the log')
    drop_list = open_picker_by_mouse(case, program)
    rows = listed_rows(case, drop_list)
    check(rows >= 10, f'after the unfinished scan the picker shows {rows} rows rather than the last results')
    case.desktop.key('Escape')
    case.desktop.wait_gone(drop_list)
    close_window(case, program)

    case.step('NetworkManager leaves while the program waits for the scan')
    program.start(sim.address)
    wait_for(lambda: 'Interface State[0]' in program.this_run_log(), 30, 'the inventory to reach the scan')
    sim.stop()
    program.wait_main(40)
    window_takes_input(case, program)
    case.shoot('window-after-nm-left')
    log = program.this_run_log()
    check('[ERROR]: NetworkManager left the system bus while the scan was running'
          in log.split('Interface State[0]', 1)[1], f'the wait did not end on NetworkManager leaving:\n{log[-800:]}')
    drop_list = open_picker_by_mouse(case, program)
    check(listed_rows(case, drop_list) == 0, 'the picker lists networks NetworkManager never reported')
    case.desktop.key('Escape')
    case.desktop.wait_gone(drop_list)
    close_window(case, program)


def hostile_files(case):
    '''The log cannot be opened and the key store is garbage: the window still works
    and the restart still runs.'''
    sim = case.sim('default.json')
    program = case.program()
    # A folder where the log file should be: no entry can be written.
    os.makedirs(program.log_path)
    os.makedirs(program.store_folder)
    with open(os.path.join(program.store_folder, 'values.sqlite'), 'wb') as store:
        store.write(b'this is not a database\n' * 64)

    start(case, program, sim)
    drop_list = open_picker_by_mouse(case, program)
    check(listed_rows(case, drop_list) >= 10, 'the picker lost its rows to the broken files')
    choose_row_by_mouse(case, program, drop_list, OFFICE_ROW)
    type_password(case, program, OTHER_KEY)
    dialog = press_restart(case, program)
    box, _ = confirm_and_wait_for_the_end(case, program, sim, dialog)
    close_message_box(case, box)
    close_window(case, program)
    check(sim.psk('Office-5G') == OTHER_KEY, 'the restart did not set the typed key with the store broken')
    check(os.path.isdir(program.log_path), 'the log folder was replaced')
    with open(program.stderr_path, encoding='utf-8', errors='replace') as stderr:
        mirrored = stderr.read()
    check(mirrored.count('Return=1, dwExitCode=0') == 7, 'the runner entries are missing on standard error')
    check(OTHER_KEY not in mirrored, 'standard error holds the Wi-Fi key')


ROTATE_SIZE = 10 * 1024 * 1024


def prefill_log(program, size, first_line):
    '''An earlier run's log of size bytes, whole lines, starting with first_line.'''
    line = '2026-01-01.00:00:00  [INFO]: ' + 'x' * 70 + '\n'
    head = f'2026-01-01.00:00:00  [INFO]: {first_line}\n'
    body = line * ((size - len(head) - 1) // len(line))
    with open(program.log_path, 'w', encoding='utf-8') as log:
        log.write(head + body + 'y' * (size - len(head) - len(body) - 1) + '\n')


def log_rotation(case):
    '''The real program rotates its log: over ten mebibytes at start, the log becomes
    the earlier generation (replacing the one before) and a new one begins with the
    banner; an entry that takes it past the limit during the run moves it aside and
    the run goes on in a new log; and where the earlier generation cannot be replaced
    (a folder has its name) the log still never grows past the limit.'''
    sim = case.sim('default.json')
    program = case.program()
    earlier = program.log_path + '.1'

    case.step('over the limit at start')
    prefill_log(program, ROTATE_SIZE + 100, 'the run before, over the limit')
    with open(earlier, 'w', encoding='utf-8') as older:
        older.write('the generation before\n')
    start(case, program, sim)
    close_window(case, program)
    with open(earlier, encoding='utf-8') as moved:
        text = moved.read()
    check(text.startswith('2026-01-01.00:00:00  [INFO]: the run before') and len(text) == ROTATE_SIZE + 100 and
          BANNER not in text, 'the log over the limit did not become the earlier generation whole')
    log = program.log_text()
    check(BANNER in log.split('\n', 1)[0] and log.count(BANNER) == 1,
          f'the new log does not begin with the run\'s banner:\n{log[:300]}')
    check_log_well_formed(log)

    case.step('past the limit during the run')
    prefill_log(program, ROTATE_SIZE - 2000, 'the run before, just under the limit')
    start(case, program, sim)
    close_window(case, program)
    with open(earlier, encoding='utf-8') as moved:
        text = moved.read()
    check(text.startswith('2026-01-01.00:00:00  [INFO]: the run before, just under') and BANNER in text,
          'the log taken past the limit by the run was not moved aside with the run\'s first entries')
    check(len(text) > ROTATE_SIZE, f'the earlier generation holds {len(text)} bytes, not past the limit')
    log = program.log_text()
    check(log and BANNER not in log and ENTRY_LINE.match(log), f'the run did not go on in a new log:\n{log[:300]}')
    check_log_well_formed(text)
    check_log_well_formed(log)
    surveyed = text + log
    check('  Num Entries: ' in surveyed and surveyed.endswith('\n'), 'the run\'s entries are missing')

    case.step('an earlier generation that cannot be replaced')
    os.remove(earlier)
    os.makedirs(os.path.join(earlier, 'kept'))
    prefill_log(program, ROTATE_SIZE + 100, 'the run before, over the limit again')
    start(case, program, sim)
    close_window(case, program)
    check(os.path.isdir(os.path.join(earlier, 'kept')), 'the folder under the earlier generation\'s name was touched')
    size = os.path.getsize(program.log_path)
    check(size < ROTATE_SIZE, f'with the earlier generation in the way the log grew to {size} bytes')
    log = program.log_text()
    check(log.count(BANNER) == 1 and 'the run before' not in log, f'the log did not begin again:\n{log[:300]}')
    check_log_well_formed(log)


CASES = {
    'restart_and_recall': restart_and_recall,
    'no_network_manager': no_network_manager,
    'window_controls': window_controls,
    'killed_mid_restart': killed_mid_restart,
    'scan_never_ends': scan_never_ends,
    'hostile_files': hostile_files,
    'log_rotation': log_rotation,
}

if __name__ == '__main__':
    run_cases(CASES, sys.argv)
