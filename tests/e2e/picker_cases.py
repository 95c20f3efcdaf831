#!/usr/bin/python3
'''End-to-end cases for the picker and the main window under a real window manager
(openbox), and for SSIDs that are bytes rather than text, driven with xdotool.

    picker_cases.py CASE BIN_DIR SOURCE_DIR OUTPUT_DIR
'''

import json
import os
import re
import sys

import dbus

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import (CLOSE_BUTTON, CONFIRM_CAPTION, CONFIRM_OK, DONE_CAPTION, LIST_FIRST_ROW_TOP, LIST_ROW_HEIGHT,  # noqa: E402
                     LIST_TEXT, PASSWORD_RECT, PICKER_ARROW, PICKER_RECT, PICKER_TEXT, Failure, check, near,
                     run_cases, wait_for)
from e2e_cases import (OTHER_KEY, RESTART_TIMEOUT, TOM_AND_JERRY_ROW, choose_row_by_keyboard,  # noqa: E402
                       close_message_box, close_window, confirm_and_wait_for_the_end, input_handled,
                       listed_rows, open_picker_by_keyboard, password_bullets, press_restart, runner_entries, start)

# The default scenario lists 13 rows: each saved network once with its profile and
# once as seen in the air, the hidden one not at all.
DEFAULT_ROWS = 13
BAR_THICKNESS = 12
TYPED = 'abc'


def openbox_desktop(case):
    case.desktop.start_window_manager()
    return case.desktop


def list_open(program):
    return program.drop_list()


def wait_list_closed(case, program, what):
    wait_for(lambda: program.drop_list() is None, 10, what)
    # A reopening would come from the same input that closed the list: once input
    # sent after it has been handled, the list stays as it is.
    reopened = input_handled(case, program, unless=lambda: program.drop_list(),
                             what=f'the input after {what} to be handled')
    check(reopened is None and program.drop_list() is None, f'the drop-down list opened again after {what}')


def click_arrow(case, program, repeat=1):
    case.desktop.click(program.main, PICKER_ARROW, repeat=repeat)


def text_rows(rows, colour=LIST_TEXT, tolerance=40):
    '''(first, last) pixel rows of each band of text of the given colour.'''
    bands = []
    start = None
    for y, row in enumerate(rows):
        inked = any(near(pixel, colour, tolerance) for pixel in row)
        if inked and start is None:
            start = y
        if not inked and start is not None:
            bands.append((start, y - 1))
            start = None
    if start is not None:
        bands.append((start, len(rows) - 1))
    return bands


def picker_pixels(case, program):
    x, y, w, h = PICKER_RECT
    return case.desktop.pixels(program.main, (x, y, w, h))


def picker_text(case, program):
    '''The picker's text part, inside its frame and left of the drop button.'''
    x, y, w, h = PICKER_RECT
    return case.desktop.pixels(program.main, (x + 3, y + 3, w - 24, h - 6))


def move_main_low(case, program):
    '''Moves the main window near the bottom of the 768-pixel screen, so the drop-down
    no longer fits below the picker and opens above it.'''
    case.desktop.xdotool('windowmove', '--sync', program.main, 200, 470)
    wait_for(lambda: case.desktop.info(program.main)['y'] >= 460, 10, 'the window to move down')
    # The program learns where it is from an event sent before any later input.
    input_handled(case, program, what='the program to see the window moved')


# ----- the cases

def drop_button_under_openbox(case):
    '''The drop button opens and closes the list under a window manager (which
    activates the main window before the press reaches it) and on a bare X server
    (no activation: the press comes alone); a quick double click ends closed. The
    password field keeps what was typed, the pressed frame shows, and every row the
    list is sized for shows whole.'''
    desktop = openbox_desktop(case)
    sim = case.sim('default.json')
    program = case.program()
    start(case, program, sim)

    case.step('a typed password survives clicks on the drop button')
    desktop.click(program.main, (PASSWORD_RECT[0] + 20, PASSWORD_RECT[1] + 8))
    desktop.key('ctrl+a', 'BackSpace')
    desktop.type(TYPED)
    wait_for(lambda: password_bullets(case, program) == len(TYPED), 10, 'the typed bullets')

    # The pointer rests on the drop button before the press, as a user's would: the
    # picker shows its raised (hover) frame first.
    before = picker_pixels(case, program)
    desktop.xdotool('mousemove', '--window', program.main, *PICKER_ARROW)
    hovered = wait_for(lambda: (lambda now: now != before and now)(picker_pixels(case, program)), 10,
                       'the picker to show the pointer over it')
    desktop.xdotool('mousedown', 1)
    drop_list = wait_for(lambda: list_open(program), 10, 'the drop-down list to open on the press')
    pressed = picker_pixels(case, program)
    desktop.xdotool('mouseup', 1)
    case.shoot('opened-by-press')
    # The pressed frame is drawn around the drop button while the button is held.
    x0 = PICKER_RECT[2] - 24
    changed = sum(1 for y in range(PICKER_RECT[3]) for x in range(x0, PICKER_RECT[2])
                  if hovered[y][x] != pressed[y][x])
    check(changed > 0, 'the drop button shows no pressed frame while it is held')

    case.step('every row the list is sized for shows whole')
    info = desktop.info(drop_list)
    # Where the rows end and the bottom bar begins, above the one-pixel frame.
    inside_bottom = info['height'] - 1 - BAR_THICKNESS
    rows = desktop.pixels(drop_list, (2, LIST_FIRST_ROW_TOP, info['width'] - 4 - BAR_THICKNESS,
                                      inside_bottom - LIST_FIRST_ROW_TOP))
    bands = text_rows(rows)
    check(len(bands) == DEFAULT_ROWS, f'the open list shows {len(bands)} rows of text, not {DEFAULT_ROWS}')
    last_row_bottom = LIST_FIRST_ROW_TOP + DEFAULT_ROWS * LIST_ROW_HEIGHT
    check(last_row_bottom <= inside_bottom,
          f'the last row ends at {last_row_bottom}, below the list\'s inside bottom {inside_bottom}')
    bar = desktop.pixels(drop_list, (2, inside_bottom, 40, BAR_THICKNESS))
    check(not any(near(p, LIST_TEXT) for row in bar for p in row), 'row text shows inside the bottom bar')

    case.step('the drop button closes the list (activation before the press)')
    click_arrow(case, program)
    wait_list_closed(case, program, 'the second press on the drop button')
    check(password_bullets(case, program) == len(TYPED),
          'the typed password changed when the drop button was clicked')

    case.step('a quick double click opens and closes')
    click_arrow(case, program, repeat=2)
    wait_list_closed(case, program, 'a double click on the drop button')
    click_arrow(case, program)
    wait_for(lambda: list_open(program), 10, 'the list to open again on one press')
    click_arrow(case, program)
    wait_list_closed(case, program, 'the closing press')
    close_window(case, program)

    case.step('the same on a bare X server: the press arrives with no activation')
    desktop.wm.terminate()
    desktop.wm.wait(10)
    desktop.wm = None
    start(case, program, sim)
    click_arrow(case, program)
    wait_for(lambda: list_open(program), 10, 'the list to open on a press')
    click_arrow(case, program)
    wait_list_closed(case, program, 'the second press without a window manager')
    close_window(case, program)


def list_above_and_focus(case):
    '''Opened above the picker (the window low on the screen) the list and its bars
    leave the picker's text alone; clicking the password field while the list is
    open leaves the focus there, so what is typed is the password of the chosen
    network, not more characters of its SSID.'''
    desktop = openbox_desktop(case)
    sim = case.sim('default.json')
    tom_path = sim.connection('Tom&Jerry 100%')['path']
    program = case.program()
    start(case, program, sim)
    move_main_low(case, program)

    drop_list = open_picker_by_keyboard(case, program, 'F4')
    choose_row_by_keyboard(case, program, drop_list, TOM_AND_JERRY_ROW)
    # With the focus elsewhere the picker shows no text cursor, which blinks.
    desktop.click(program.main, (PASSWORD_RECT[0] + 20, PASSWORD_RECT[1] + 8))
    input_handled(case, program, what='the click in the password field to be handled')
    shown = picker_text(case, program)

    click_arrow(case, program)
    drop_list = wait_for(lambda: list_open(program), 10, 'the drop-down list to open')
    # Its rows are painted, and with them whatever opens with the list.
    wait_for(lambda: listed_rows(case, drop_list) >= DEFAULT_ROWS - 3, 10, 'the rows painted in the open list')
    case.shoot('opened-above')
    main = desktop.info(program.main)
    info = desktop.info(drop_list)
    picker_top = main['y'] + PICKER_RECT[1]
    check(info['y'] + info['height'] <= picker_top,
          f'the list (y {info["y"]}, height {info["height"]}) reaches into the picker at {picker_top}')
    check(picker_text(case, program) == shown, 'something covers the picker\'s text while the list is open above it')

    case.step('click the password field with the list open and type')
    desktop.click(program.main, (PASSWORD_RECT[0] + 20, PASSWORD_RECT[1] + 8))
    wait_list_closed(case, program, 'the click on the password field')
    desktop.key('ctrl+a', 'BackSpace')
    desktop.type(OTHER_KEY)
    wait_for(lambda: password_bullets(case, program) == len(OTHER_KEY), 10,
             f'{len(OTHER_KEY)} bullets in the password field')
    check(picker_text(case, program) == shown, 'the typed characters changed the picker\'s text')

    dialog = press_restart(case, program)
    box, _ = confirm_and_wait_for_the_end(case, program, sim, dialog, secret=OTHER_KEY)
    close_message_box(case, box)
    close_window(case, program)
    check(sim.psk('Tom&Jerry 100%') == OTHER_KEY,
          f'the chosen network holds {sim.psk("Tom&Jerry 100%")!r} rather than the typed key')
    activations = sim.activations()
    check(activations and activations[-1] == tom_path, f'the last activation was {activations[-1:]}')


def failed_save_and_close_requests(case):
    '''A restart whose password cannot be saved keeps the typed password in the field
    (a second restart without typing sends it again), and the focus comes back to
    the restart button. Close requests during a run (the close button, the window
    manager's close) change nothing; the window closes normally afterwards.'''
    desktop = openbox_desktop(case)
    sim = case.sim('default.json')
    program = case.program()
    # A file where the store's folder belongs: nothing can be saved, even as root.
    os.makedirs(program.config_home, exist_ok=True)
    with open(os.path.join(program.config_home, 'Tolvane'), 'w', encoding='utf-8') as blocker:
        blocker.write('not a folder\n')
    start(case, program, sim)

    drop_list = open_picker_by_keyboard(case, program, 'F4')
    choose_row_by_keyboard(case, program, drop_list, TOM_AND_JERRY_ROW)
    desktop.click(program.main, (PASSWORD_RECT[0] + 20, PASSWORD_RECT[1] + 8))
    desktop.key('ctrl+a', 'BackSpace')
    desktop.type(OTHER_KEY)
    wait_for(lambda: password_bullets(case, program) == len(OTHER_KEY), 10, 'the typed bullets')

    dialog = press_restart(case, program)
    desktop.click(dialog, CONFIRM_OK)
    wait_for(lambda: not (desktop.info(dialog) or {}).get('viewable'), 10, 'the confirmation to close on OK')
    wait_for(lambda: runner_entries(program.this_run_log()) >= 1, RESTART_TIMEOUT, 'the restart\'s first command')
    case.step('close requests while the restart runs')
    desktop.click(program.main, CLOSE_BUTTON)
    desktop.activate(program.main)
    desktop.key('alt+F4')
    box = wait_for(lambda: desktop.window_named(DONE_CAPTION), RESTART_TIMEOUT, 'the final message box')
    check(program.process.poll() is None, 'a close request during the restart ended the program')
    check(program.find_main(), 'the window went away during the restart')
    close_message_box(case, box)
    # Had a close been kept for later, it would act before input sent after it.
    wait_for(lambda: program.find_main(), 10, 'the window after the message box')
    try:
        input_handled(case, program, unless=lambda: program.process.poll() is not None,
                      what='input after the restart to be handled')
    except Failure:
        check(program.process.poll() is None, 'the close requested during the restart ran after it')
        raise
    check(program.process.poll() is None, 'the close requested during the restart ran after it')
    check(password_bullets(case, program) == len(OTHER_KEY),
          'the typed password vanished after a restart whose save failed')
    case.shoot('after-first-run')

    case.step('the focus is on the restart button: Space starts the next run')
    sim_key_before = sim.psk('Tom&Jerry 100%')
    check(sim_key_before == OTHER_KEY, f'the first run set {sim_key_before!r}')
    desktop.key('space')
    dialog = desktop.wait_window_named(CONFIRM_CAPTION)
    # Change the network's key behind the program's back: the second run must set it again.
    bus = dbus.bus.BusConnection(sim.address)
    conn = bus.get_object('org.freedesktop.NetworkManager', sim.connection('Tom&Jerry 100%')['path'])
    settings = conn.GetSettings(dbus_interface='org.freedesktop.NetworkManager.Settings.Connection')
    settings['802-11-wireless-security']['psk'] = 'changed-meanwhile'
    conn.Update(settings, dbus_interface='org.freedesktop.NetworkManager.Settings.Connection')
    bus.close()
    box, _ = confirm_and_wait_for_the_end(case, program, sim, dialog)
    close_message_box(case, box)
    check(sim.psk('Tom&Jerry 100%') == OTHER_KEY,
          f'the second run sent {sim.psk("Tom&Jerry 100%")!r} rather than the key still in the field')
    close_window(case, program)


# The open list's selected row and the skinned vertical bar's thumb and track.
SELECTED = (115, 123, 165)
THUMB = (242, 242, 242)
TRACK = (227, 227, 227)
EXTRA_NETWORKS = 30


def selected_row(case, drop_list):
    '''The selected row's place among the rows the open list shows, None when none is.'''
    info = case.desktop.info(drop_list)
    rows = case.desktop.pixels(drop_list, (4, LIST_FIRST_ROW_TOP, 100,
                                           info['height'] - LIST_FIRST_ROW_TOP - 1 - BAR_THICKNESS))
    marked = [y for y, row in enumerate(rows) if sum(1 for pixel in row if near(pixel, SELECTED, 12)) > 50]
    return marked[0] // LIST_ROW_HEIGHT if marked else None


def shown_rows(case, drop_list):
    info = case.desktop.info(drop_list)
    return (info['height'] - LIST_FIRST_ROW_TOP - 1 - BAR_THICKNESS) // LIST_ROW_HEIGHT


def thumb(case, drop_list):
    '''(thumb top, thumb bottom, track top, track bottom) along the skinned vertical
    bar, in pixels of the list; the track spans the thumb and the bar between its arrows.'''
    info = case.desktop.info(drop_list)
    # Near the bar's right edge, where the thumb's face is one plain colour.
    column = [row[0] for row in case.desktop.pixels(drop_list, (info['width'] - 3, 0, 1, info['height']))]
    runs = []  # (colour, first, last) of each run of the thumb's or the track's colour
    for y, pixel in enumerate(column):
        kind = 'thumb' if near(pixel, THUMB, 2) else 'track' if near(pixel, TRACK, 2) else None
        if runs and runs[-1][0] == kind and runs[-1][2] == y - 1:
            runs[-1][2] = y
        else:
            runs.append([kind, y, y])
    # The arrows' faces have the thumb's colour too, in short runs; the thumb is the longest.
    thumbs = [run for run in runs if run[0] == 'thumb']
    check(thumbs, f'no skinned bar with a thumb in the list\'s column: {runs}')
    body = max(thumbs, key=lambda run: run[2] - run[1])
    track = [run for run in runs if run is body or (run[0] == 'track' and run[2] > run[1])]
    return body[1], body[2], min(run[1] for run in track), max(run[2] for run in track)


def list_keys(case):
    '''The keys in the open list, with more networks than it shows: Down and Up step a
    row, End and Home go to the last and the first row, PageUp and PageDown a page, and
    the skinned bar's thumb follows wherever the list scrolls. F4 and Alt+Down in the
    open list leave it open. Tab stays in it (the list is no control of the window's, so
    the window's Tab navigation never sees the key); Escape closes it with nothing
    chosen, and from the picker Tab goes on to the password field.'''
    with open(os.path.join(case.source_dir, 'sim', 'scenarios', 'default.json'), encoding='utf-8') as source:
        content = json.load(source)
    content['devices'][0]['access_points'] += [{'ssid': f'Net-{i:02d}', 'security': 'open', 'strength': 30}
                                               for i in range(EXTRA_NETWORKS)]
    sim = case.sim(case.scenario('more-than-shown.json', content))
    program = case.program()
    start(case, program, sim)
    # The picker's text as it shows without the focus (no blinking text cursor).
    case.desktop.click(program.main, (PASSWORD_RECT[0] + 20, PASSWORD_RECT[1] + 8))
    input_handled(case, program, what='the click in the password field to be handled')
    chosen = picker_text(case, program)
    case.desktop.click(program.main, PICKER_TEXT)
    drop_list = open_picker_by_keyboard(case, program, 'F4')
    shown = shown_rows(case, drop_list)
    total = DEFAULT_ROWS + EXTRA_NETWORKS
    check(shown < total, f'the list shows {shown} rows, all {total}: nothing to scroll')
    case.step(f'the list shows {shown} of {total} rows')
    check(selected_row(case, drop_list) is None, 'a row is selected as the list opens')
    first = thumb(case, drop_list)
    check(first[0] == first[2], f'the thumb {first} does not start at the top of its track')

    def press(keys, row, what):
        case.desktop.key(*keys)
        wait_for(lambda: selected_row(case, drop_list) == row, 10, f'{what}: row {row} of those shown selected')
        check(program.drop_list() == drop_list, f'the list closed or opened anew on {keys}')

    press(['Down'], 0, 'the first Down selects the first row')
    press(['Down', 'Down'], 2, 'Down steps a row')
    press(['Up'], 1, 'Up steps back')
    # A key that does nothing shows only by what follows it: the next Down steps on
    # from the same row in the same list.
    press(['F4', 'Down'], 2, 'F4 in the open list, then Down')
    case.desktop.key('alt+Down', 'Down')
    wait_for(lambda: selected_row(case, drop_list) in (3, 4), 10, 'Alt+Down in the open list, then Down')
    check(program.drop_list() == drop_list, 'Alt+Down closed the list or opened it anew')

    press(['End'], shown - 1, 'End goes to the last row, at the bottom')
    at_end = thumb(case, drop_list)
    check(at_end[1] == at_end[3], f'after End the thumb {at_end} is not at the bottom of its track')
    press(['Prior'], 0, 'PageUp goes to the top of the page')
    press(['Prior'], 0, 'PageUp again, a page further up')
    paged_up = thumb(case, drop_list)
    check(paged_up[0] < at_end[0], f'the thumb stayed at {paged_up} as the list scrolled up a page')
    press(['Next'], shown - 1, 'PageDown goes to the bottom of the page')
    press(['Next'], shown - 1, 'PageDown again, a page further down')
    paged_down = thumb(case, drop_list)
    check(paged_down[0] > paged_up[0], f'the thumb stayed at {paged_down} as the list scrolled down a page')
    press(['Home'], 0, 'Home goes to the first row')
    home = thumb(case, drop_list)
    check(home[0] == home[2], f'after Home the thumb {home} is not at the top of its track')
    case.shoot('list-keys')

    press(['Tab', 'Down'], 1, 'Tab in the open list, then Down')
    case.desktop.key('Escape')
    case.desktop.wait_gone(drop_list, 10, 'the list to close on Escape')
    wait_for(lambda: case.desktop.focused() == program.main, 10, 'the focus back in the window')
    case.desktop.key('Tab')
    case.desktop.type('ab')
    wait_for(lambda: password_bullets(case, program) == 2, 10, 'Tab from the picker to the password field')
    check(picker_text(case, program) == chosen, 'the picker no longer shows the network it showed before the '
          'list opened: Escape or Tab chose a row, or the typed keys went there')
    close_window(case, program)


# SSIDs that are bytes: (scenario hex, connection id, how the log shows them).
BYTE_SSIDS = [
    ('436166e9', 'latin-1 cafe', 'Caf\\xE9'),
    ('41004243', 'zero byte', 'A\\x00BC'),
    ('74776f0a6c696e6573', 'line feed', 'two\\x0Alines'),
]


def connection_ssid(sim, path):
    bus = dbus.bus.BusConnection(sim.address)
    try:
        settings = bus.get_object('org.freedesktop.NetworkManager', path).GetSettings(
            dbus_interface='org.freedesktop.NetworkManager.Settings.Connection')
        return bytes(int(b) for b in settings['802-11-wireless']['ssid'])
    finally:
        bus.close()


def ssid_bytes(case):
    '''Rows for SSIDs that are not plain text show them escaped, the log writes them
    escaped, and choosing one and restarting sets the key on, and activates, exactly
    the connection with those bytes.'''
    sim = case.sim('bytes.json')
    initial = sim.state()
    program = case.program()
    start(case, program, sim)
    # The picker may fill before the survey has logged every network: wait for as
    # many SSID lines as it counted.
    def surveyed():
        log = program.this_run_log()
        counted = re.search(r'\n[^\n]*\]:   Num Entries: (\d+)\n', log)
        shown = re.findall(r'  SSID\[\d+\]: (.*)\n', log)
        return counted and len(shown) == int(counted.group(1)) and shown
    shown = wait_for(surveyed, 30, 'every network of the survey in the log')
    for _, _, escaped in BYTE_SSIDS:
        check(escaped in shown, f'the log does not show the SSID as {escaped}: {shown}')
    with open(program.log_path, 'rb') as source:
        raw = source.read()
    check(b'Caf\xe9' not in raw and b'two\nlines' not in raw and b'A\x00BC' not in raw,
          'the log holds an SSID\'s raw bytes')
    rows = [ssid for ssid in shown if ssid]  # each network with a row, in the picker's order

    for hex_text, conn_id, escaped in BYTE_SSIDS:
        case.step(f'restart on {escaped}')
        path = sim.connection(conn_id, initial)['path']
        key = f'key-for-{conn_id.replace(" ", "-")}'
        # After a run the focus is on the restart button: into the picker first.
        case.desktop.click(program.main, PICKER_TEXT)
        drop_list = open_picker_by_keyboard(case, program, 'F4')
        choose_row_by_keyboard(case, program, drop_list, rows.index(escaped))
        case.desktop.click(program.main, (PASSWORD_RECT[0] + 20, PASSWORD_RECT[1] + 8))
        case.desktop.key('ctrl+a', 'BackSpace')
        case.desktop.type(key)
        wait_for(lambda: password_bullets(case, program) == len(key), 10, 'the typed bullets')
        dialog = press_restart(case, program)
        # The details of the chosen network fill the confirmation's label.
        label = case.desktop.pixels(dialog, (12, 12, 400, 200))
        check(sum(1 for row in label for p in row if max(p) < 110) > 50,
              f'the confirmation shows no details for {escaped}')
        box, _ = confirm_and_wait_for_the_end(case, program, sim, dialog, secret=key)
        close_message_box(case, box)
        after = sim.state()
        check(len(after['connections']) == len(initial['connections']),
              f'a restart on {escaped} created a connection instead of using the saved one')
        check(sim.psk(conn_id, after) == key, f'the connection for {escaped} holds {sim.psk(conn_id, after)!r}')
        check(connection_ssid(sim, path) == bytes.fromhex(hex_text),
              f'the connection for {escaped} now has the SSID {connection_ssid(sim, path)!r}')
        activations = sim.activations()
        check(activations and activations[-1] == path,
              f'the restart on {escaped} activated {activations[-1:]} rather than {path}')
    close_window(case, program)


CASES = {
    'drop_button_under_openbox': drop_button_under_openbox,
    'list_above_and_focus': list_above_and_focus,
    'failed_save_and_close_requests': failed_save_and_close_requests,
    'ssid_bytes': ssid_bytes,
    'list_keys': list_keys,
}

if __name__ == '__main__':
    run_cases(CASES, sys.argv)
