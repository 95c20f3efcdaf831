#!/usr/bin/python3
'''End-to-end cases of what a first-time user meets on the common X11 window
managers (openbox, xfwm4, metacity, fluxbox, i3): where the focus goes, when the
drop-down closes, what the window is called and where it sits, what is refused
before a restart runs, and what a screen reader can name. Each case runs under
each window manager it names, as CASE.WM:

    desktop_cases.py CASE.WM BIN_DIR SOURCE_DIR OUTPUT_DIR
    desktop_cases.py --list      (the cases, one a line, for CMake)
'''

import json
import math
import os
import re
import signal
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import (CONFIRM_CAPTION, DONE_CAPTION, MAIN_SIZE, PICKER_RECT, PICKER_TEXT, check, run_cases,  # noqa: E402
                     wait_for)
from e2e_cases import (OFFICE_ROW, TOM_AND_JERRY_ROW, choose_row_by_keyboard, choose_row_by_mouse,  # noqa: E402
                       close_message_box, open_picker_by_keyboard, open_picker_by_mouse, password_bullets,
                       picker_text_pixels, runner_entries, start, type_password)
from harness import RESTART_BUTTON, WLAN_ERROR_CAPTION  # noqa: E402
from e2e_cases import close_window as close_window_by_button  # noqa: E402
from store_keyring_cases import Session  # noqa: E402

ALL_WINDOW_MANAGERS = ('openbox', 'xfwm4', 'metacity', 'fluxbox', 'i3')
OTHER_PROGRAM = 'another-program'


def picker_text(case, program):
    '''The picker's text part as pixels, to compare before and after.'''
    x, y, w, h = PICKER_RECT
    return case.desktop.pixels(program.main, (x + 3, y + 3, w - 30, h - 6))


def on_desktop(case, wm, scenario='default.json'):
    '''The window manager, the simulated Wi-Fi and the program's window, up and
    taking input.'''
    case.desktop.start_window_manager(wm)
    sim = case.sim(scenario)
    program = case.program()
    start(case, program, sim)
    return sim, program


class OtherProgram:
    '''Another program's window at the top right of the screen: xev, which writes
    every key it receives and every focus it gains to its output.'''

    def __init__(self, case):
        self.output_path = os.path.join(case.workdir, 'other-program.out')
        self.process = subprocess.Popen(
            ['xev', '-geometry', '200x150+800+20', '-name', OTHER_PROGRAM, '-event', 'keyboard', '-event', 'focus'],
            env=case.desktop.env, stdin=subprocess.DEVNULL, stdout=open(self.output_path, 'w'),
            stderr=subprocess.STDOUT)
        case._cleanup.append(self.process.kill)
        self.window = case.desktop.wait_window_named(OTHER_PROGRAM)

    def keys_received(self):
        with open(self.output_path, encoding='utf-8', errors='replace') as output:
            return output.read().count('KeyPress event')


# Saves passwords the way the program does, through its own store library, in a
# process of its own with the program's configuration folder. The passwords come on
# standard input: a command line is readable by every process.
SAVE_PASSWORDS = '''
import ctypes, json, sys
class Settings(ctypes.Structure):
    _fields_ = [('keyString', ctypes.c_char_p), ('rootKey', ctypes.c_uint32), ('subKeyPath', ctypes.c_char_p),
                ('valueName', ctypes.c_char_p)]
library = ctypes.CDLL(sys.argv[1])
for ssid, password in json.load(sys.stdin).items():
    settings = Settings(b'Pivot_Gate', 0x80000001, b'SOFTWARE\\\\Tolvane\\\\Crypto SSID List', ssid.encode())
    handle = library.cryptoOpenRegistry(ctypes.byref(settings))
    assert handle and library.cryptoWriteRegistry(handle, password.encode()), ssid
    library.cryptoCloseRegistry(handle)
'''


def save_passwords(program, passwords):
    env = {'PATH': os.environ.get('PATH', '/usr/bin:/bin'), 'HOME': program.home,
           'XDG_CONFIG_HOME': program.config_home, 'XDG_RUNTIME_DIR': program.runtime}
    result = subprocess.run(['/usr/bin/python3', '-c', SAVE_PASSWORDS, os.path.join(program.folder, 'libCryptoReg.so')],
                            input=json.dumps(passwords), env=env, capture_output=True, text=True, timeout=60)
    check(result.returncode == 0, f'saving the passwords failed: {result.stderr.strip()}')


def kill_group(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()


class ScreenReaderBus:
    '''A session bus of the case's own with the AT-SPI bus on it, as a desktop
    with a screen reader has; the program started afterwards registers there.'''

    def __init__(self, case):
        self.session = Session(case)
        self.env = dict(self.session.env, DISPLAY=case.desktop.display)
        # In a process group of its own: the accessibility bus it starts is its child, and
        # killing the launcher alone would leave that bus running after the case.
        launcher = subprocess.Popen(['/usr/libexec/at-spi-bus-launcher', '--launch-immediately'], env=self.env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=open(os.path.join(case.workdir, 'at-spi.err'), 'wb'),
                                    start_new_session=True)
        case._cleanup.append(lambda: kill_group(launcher))
        wait_for(lambda: subprocess.run(['dbus-send', '--session', '--dest=org.a11y.Bus', '--print-reply',
                                         '/org/a11y/bus', 'org.a11y.Bus.GetAddress'], env=self.env,
                                        capture_output=True).returncode == 0, 20, 'the AT-SPI bus')
        case.desktop.env.update(DBUS_SESSION_BUS_ADDRESS=self.session.address, QT_LINUX_ACCESSIBILITY_ALWAYS_ON='1')

    def tree(self):
        '''The program's accessibility tree (see atspi_tree.py), once it has its window.'''
        def read():
            result = subprocess.run(['/usr/bin/python3', os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                      'atspi_tree.py'), 'tolvane'],
                                    env=self.env, capture_output=True, text=True, timeout=60)
            check(result.returncode == 0, f'reading the accessibility tree failed: {result.stderr[-800:]}')
            found = json.loads(result.stdout)
            return found[0] if found and found[0]['children'] else None
        return wait_for(read, 20, 'the program in the accessibility tree', interval=0.5)


def nodes(tree):
    yield tree
    for child in tree['children']:
        yield from nodes(child)


def wait_list_closed(case, program, what):
    wait_for(lambda: program.drop_list() is None, 10, f'the drop-down to close after {what}')


# ----- the cases

# The default scenario's first row (the first network chosen at start-up).
HOME_ROW = 0


def password_follows_pick(case, wm):
    '''Picking another network, by mouse or by keyboard, shows that network's saved
    password in the password field at once: as many bullets as it has, none when
    nothing is saved, with the focus still in the picker.'''
    case.desktop.start_window_manager(wm)
    sim = case.sim('default.json')
    program = case.program()
    saved = {'Office-5G': 'eight888', 'Tom&Jerry 100%': 'twelve-chars'}
    save_passwords(program, saved)
    start(case, program, sim)
    picks = [
        ('Tom&Jerry 100%', TOM_AND_JERRY_ROW, 'mouse'),
        ('Office-5G', OFFICE_ROW, 'keyboard'),
        ('Home', HOME_ROW, 'mouse'),
        ('Tom&Jerry 100%', TOM_AND_JERRY_ROW, 'keyboard'),
    ]
    for ssid, row, how in picks:
        case.step(f'pick {ssid} by {how}')
        if how == 'mouse':
            choose_row_by_mouse(case, program, open_picker_by_mouse(case, program), row)
        else:
            case.desktop.click(program.main, (PICKER_RECT[0] + 60, PICKER_RECT[1] + PICKER_RECT[3] // 2))
            choose_row_by_keyboard(case, program, open_picker_by_keyboard(case, program, 'F4'), row)
        expected = len(saved.get(ssid, ''))
        wait_for(lambda: password_bullets(case, program) == expected, 5,
                 f'{expected} bullets for {ssid} in the password field (it shows {password_bullets(case, program)})')


def focus_stays_elsewhere(case, wm):
    '''A click on another program's window while the drop-down is open closes the
    drop-down and leaves that program active: what is typed next goes there, not
    into the picker.'''
    other = OtherProgram(case)
    _, program = on_desktop(case, wm)
    open_picker_by_mouse(case, program)
    case.desktop.click(other.window, (100, 75))
    wait_list_closed(case, program, 'a click on another program')
    wait_for(lambda: case.desktop.focused() == other.window, 10, 'the clicked program to have the focus')
    shown = picker_text(case, program)
    case.desktop.type('zzz')
    wait_for(lambda: other.keys_received() >= 3, 10, 'the typed keys to reach the clicked program')
    check(case.desktop.focused() == other.window, 'the focus went back to the program after the click elsewhere')
    check(picker_text(case, program) == shown, 'the keys typed into another program changed the picker\'s text')


# Window managers that take the focus to the desktop on a click on its background;
# the others leave it where it was.
UNFOCUS_ON_BACKGROUND_CLICK = ('openbox', 'xfwm4')


def list_closes_on_click_outside(case, wm):
    '''The drop-down closes on a click on the desktop's background (and on fluxbox
    on its taskbar), as a pop-up does. Where the window manager leaves the focus
    alone on such a click the window keeps it, in the picker; where it takes the
    focus to the desktop, no window of the program holds it.'''
    _, program = on_desktop(case, wm)
    places = [('the desktop background', (1000, 400))]
    if wm == 'fluxbox':
        places.append(('the taskbar\'s clock', (180, 760)))
    for what, (x, y) in places:
        case.step(f'a click on {what}')
        open_picker_by_mouse(case, program)
        case.desktop.xdotool('mousemove', x, y)
        case.desktop.xdotool('click', 1)
        wait_list_closed(case, program, f'a click on {what}')
        if wm in UNFOCUS_ON_BACKGROUND_CLICK and what == 'the desktop background':
            wait_for(lambda: case.desktop.focused() not in case.desktop.program_windows(), 10,
                     'the focus to leave the program as the window manager moves it to the desktop')
            continue
        wait_for(lambda: case.desktop.focused() == program.main, 10, 'the focus back in the window')
        # Typed text lands in the picker again: its text changes.
        before = picker_text_pixels(case, program)
        case.desktop.type('W')
        wait_for(lambda: picker_text_pixels(case, program) != before, 10, 'the typed letter in the picker')
        case.desktop.key('BackSpace')


def window_title_and_drop_down_place(case, wm):
    '''The window is called by the program's name and its interface's description;
    the drop-down opens right under the picker and is no window of its own in the
    taskbar (the window manager's list of client windows).'''
    _, program = on_desktop(case, wm)
    desktop = case.desktop
    names = desktop._run(['xprop', '-id', str(program.main), 'WM_NAME', '_NET_WM_NAME']).stdout
    for prop in ('WM_NAME', '_NET_WM_NAME'):
        check(re.search(rf'^{prop}\(\w+\) = "Tolvane - \S', names, re.M),
              f'{prop} does not name the window "Tolvane - <interface>": {names!r}')
    drop_list = open_picker_by_mouse(case, program)
    main = desktop.info(program.main)
    info = desktop.info(drop_list)
    expected = (main['x'] + PICKER_RECT[0], main['y'] + PICKER_RECT[1] + PICKER_RECT[3])
    check((info['x'], info['y']) == expected,
          f'the drop-down opened at {info["x"]},{info["y"]}, not right under the picker at {expected[0]},{expected[1]}')
    listed = desktop._run(['xprop', '-root', '_NET_CLIENT_LIST']).stdout
    clients = [int(found, 16) for found in re.findall(r'0x[0-9a-f]+', listed)]
    check(drop_list not in clients, f'the drop-down is a taskbar window of its own: {listed.strip()}')
    check(program.main in clients, f'the main window is not in the taskbar: {listed.strip()}')


def refused_before_running(case, wm):
    '''An SSID longer than 32 bytes, an empty SSID and a key the chosen network's
    security cannot take are refused with a short message that fits the screen:
    no confirmation, no command, and what was typed stays.'''
    _, program = on_desktop(case, wm)
    desktop = case.desktop
    attempts = [
        ('a 40-character SSID', 'S' * 40, 'password1'),
        ('an empty SSID', '', 'password1'),
        ('a 5-character key for a WPA network', 'Office-5G', 'short'),
    ]
    for what, ssid, key in attempts:
        case.step(what)
        desktop.click(program.main, PICKER_TEXT)
        desktop.key('ctrl+a', 'BackSpace')
        if ssid:
            desktop.type(ssid)
            desktop.key('End')
        type_password(case, program, key)
        shown = picker_text(case, program)
        desktop.click(program.main, RESTART_BUTTON)
        box = desktop.wait_window_named(DONE_CAPTION)
        info = desktop.info(box)
        check(info['x'] >= 0 and info['x'] + info['width'] <= 1024, f'the message for {what} is cut off: {info}')
        check(desktop.window_named(CONFIRM_CAPTION) is None, f'{what} was asked to be confirmed')
        close_message_box(case, box)
        check(runner_entries(program.log_text()) == 0, f'a command ran for {what}')
        check(password_bullets(case, program) == len(key), f'the typed key was lost after the message for {what}')
        check(picker_text(case, program) == shown, f'the typed SSID changed after the message for {what}')


def screen_reader_names_every_control(case, wm):
    '''Over AT-SPI, with the drop-down open: every focusable control has a name,
    the fields are labelled by their labels, the picker is named for what it is,
    the list's columns have their headings and the two rows of one SSID say which
    is the saved profile and which the network in the air.'''
    case.desktop.start_window_manager(wm)
    reader = ScreenReaderBus(case)
    sim = case.sim('default.json')
    program = case.program()
    start(case, program, sim)
    open_picker_by_keyboard(case, program, 'F4')
    tree = reader.tree()
    everything = list(nodes(tree))
    unnamed = [f'{n["role"]} (under {parent["role"]} "{parent["name"]}")'
               for parent in everything for n in parent['children'] if n['focusable'] and not n['name'].strip()]
    check(not unnamed, f'focusable controls without a name: {unnamed}')

    def one(role, name):
        found = [n for n in everything if n['role'] == role and n['name'] == name]
        check(found, f'no {role} named "{name}" in the tree: '
              f'{sorted({(n["role"], n["name"]) for n in everything if n["role"] != "table cell"})}')
        return found[0]
    window = next((n for n in tree['children'] if n['name'].startswith('Tolvane - ')), None)
    check(window is not None, f'the main window is not named "Tolvane - ...": {[n["name"] for n in tree["children"]]}')
    for name in ('バージョン情報', '最小化', '閉じる'):
        one('push button', name)
    picker = one('combo box', '再起動するWiFiのSSID')
    check(picker['relations'].get('labelled-by') == ['再起動するWiFiのSSID：'],
          f'the picker is not labelled by its label: {picker["relations"]}')
    password = one('password text', 'パスワード')
    check(password['relations'].get('labelled-by') == ['パスワード：'],
          f'the password field is not labelled by its label: {password["relations"]}')
    one('progress bar', '再起動の進み具合')
    table = next((n for n in everything if 'column_headers' in n and n['name'] == '見えているネットワークの一覧'), None)
    check(table is not None, 'the drop-down list is not in the tree as a named table')
    check(table['column_headers'][:5] == ['SSID', 'BSS Network type', 'Signal', 'Security', 'Auth Algorithm'],
          f'the list\'s column headers read {table["column_headers"]}')
    home_cells = [n for n in nodes(table) if n['name'] == 'Home']
    said = sorted({n['description'] for n in home_cells})
    check(said == ['保存されたプロファイル', '電波で見つかったネットワーク'],
          f'the rows of Home do not say which is the profile and which the network in the air: {said}')


def completion_leaves_deletions_alone(case, wm):
    '''Typing in the picker, read back over AT-SPI: an emptied field stays empty,
    a deletion is not completed again, so "Office" can be typed while "Office-5G"
    is the chosen entry, and the next typed character completes again.'''
    case.desktop.start_window_manager(wm)
    reader = ScreenReaderBus(case)
    sim = case.sim('default.json')
    program = case.program()
    start(case, program, sim)
    choose_row_by_keyboard(case, program, open_picker_by_keyboard(case, program, 'F4'), OFFICE_ROW)

    def field_text():
        fields = [n for n in nodes(reader.tree()) if n['role'] == 'text' and n['name'] == 'SSID']
        check(len(fields) == 1, f'{len(fields)} SSID fields in the accessibility tree')
        return fields[0].get('text')

    def expect(text, what):
        wait_for(lambda: field_text() == text, 10, f'"{text}" in the SSID field after {what} '
                 f'(it holds "{field_text()}")', interval=0.3)
    desktop = case.desktop
    desktop.click(program.main, PICKER_TEXT)
    desktop.key('ctrl+a', 'BackSpace')
    expect('', 'emptying it')
    desktop.type('Offic')
    expect('Office-5G', 'typing "Offic"')
    desktop.key('Delete')
    expect('Offic', 'deleting the completed part')
    desktop.type('e')
    expect('Office-5G', 'typing one more character')
    desktop.key('Delete')
    expect('Office', 'deleting the completed part again')
    desktop.key('BackSpace')
    expect('Offic', 'BackSpace')


# A point of the window's own background: between the About and minimise buttons.
BACKGROUND = (280, 8)


def window_moves_and_stays_on_screen(case, wm):
    '''A drag on the window's background moves it (it has no caption bar), and the
    drop-down then opens under the picker where the window now is. Under openbox,
    with the scale factors 1.5 and 2 on the 1024 x 768 screen, the window starts
    inside the screen (at 2 it is wider than the screen and starts at its left edge).'''
    _, program = on_desktop(case, wm)
    desktop = case.desktop
    before = desktop.info(program.main)
    desktop.xdotool('mousemove', '--window', program.main, *BACKGROUND)
    desktop.xdotool('mousedown', 1)
    for step in range(1, 11):
        desktop.xdotool('mousemove', before['x'] + BACKGROUND[0] - 12 * step, before['y'] + BACKGROUND[1] + 9 * step)
    wait_for(lambda: desktop.info(program.main)['x'] <= before['x'] - 60, 10,
             f'the window to follow the drag (it stays at {desktop.info(program.main)})')
    desktop.xdotool('mouseup', 1)
    moved = desktop.info(program.main)
    check(moved['y'] > before['y'], f'the window moved to {moved} on a drag down and left from {before}')
    drop_list = open_picker_by_keyboard(case, program, 'F4')
    info = desktop.info(drop_list)
    check((info['x'], info['y']) == (moved['x'] + PICKER_RECT[0], moved['y'] + PICKER_RECT[1] + PICKER_RECT[3]),
          f'after the move the drop-down opened at {info["x"]},{info["y"]}, not under the picker')
    if wm != 'openbox':
        return
    sim = case.sim('default.json')
    for scale in ('1.5', '2'):
        case.step(f'QT_SCALE_FACTOR={scale}')
        program.kill()
        desktop.env['QT_SCALE_FACTOR'] = scale
        program.start(sim.address)

        def main_window():
            check(program.process.poll() is None, f'the program ended with {program.process.returncode}')
            windows = [desktop.info(w) for w in desktop.program_windows()]
            return max((w for w in windows if w and w['viewable']), key=lambda w: w['width'], default=None)
        window = wait_for(main_window, 30, f'the main window at scale {scale}')
        # Too wide at 2 (1,134 pixels), the program starts itself again at the largest
        # factor in hundredths at which it fits: 1.80.
        fitted = min(float(scale), math.floor(100 * 1024 / MAIN_SIZE[0]) / 100)
        width = fitted * MAIN_SIZE[0]
        check(abs(window['width'] - width) <= 4, f'at scale {scale} the window is {window["width"]} wide, not {width}')
        check(window['x'] >= 0 and window['y'] >= 0 and window['y'] + window['height'] <= 768
              and window['x'] + window['width'] <= 1024, f'at scale {scale} the window is not all on the screen: {window}')
        told = (f'The window did not fit the screen at scale factor {float(scale):.2f}; '
                f'started at scale factor {fitted:.2f} instead')
        # Written before the window shows.
        check((told in program.this_run_log()) == (fitted < float(scale)),
              f'the log does not say the scale was changed, or says it when it was not:\n{program.this_run_log()[-600:]}')


def machine_state_told(case, wm):
    '''What keeps Wi-Fi away is said in the user's terms, read over AT-SPI: with no
    NetworkManager the error box keeps its line and says that NetworkManager is not
    running; with no Wi-Fi interface, or with the radio off, the title line says so.'''
    case.desktop.start_window_manager(wm)
    reader = ScreenReaderBus(case)
    with open(os.path.join(case.source_dir, 'sim', 'scenarios', 'default.json'), encoding='utf-8') as source:
        default = json.load(source)
    radio_off = json.loads(json.dumps(default))
    radio_off['wireless_enabled'] = False
    radio_off['devices'][0].pop('active', None)  # nothing can be active with the radio off
    no_wifi = dict(default, devices=[])
    program = case.program()

    def labels():
        return [n['name'] for n in nodes(reader.tree()) if n['role'] == 'label']

    case.step('no NetworkManager')
    sim = case.sim(case.scenario('no-nm.json', {'network_manager': False}))
    program.start(sim.address)
    box = case.desktop.wait_window_named(WLAN_ERROR_CAPTION, 30)
    said = wait_for(lambda: [t for t in labels() if 'WlanOpenHandle' in t], 20, 'the error box in the tree')[0]
    check('WlanOpenHandle failed with error: 1062' in said and 'NetworkManagerが動いていません' in said,
          f'the error box says {said!r}')
    close_message_box(case, box)
    program.wait_main()
    close_window_by_button(case, program)
    sim.stop()

    for what, scenario, expected in (('no Wi-Fi interface', no_wifi, 'Wi-Fiのインターフェイスが見つかりません'),
                                      ('the radio off', radio_off, 'Wi-Fiがオフになっています')):
        case.step(what)
        sim = case.sim(case.scenario(f'{len(case.shots)}-{what}.json', scenario))
        program.start(sim.address)
        program.wait_main()
        wait_for(lambda: any(expected in t for t in labels()), 30, f'the title line to say "{expected}"')
        close_window_by_button(case, program)
        sim.stop()


# Each case with the window managers it runs under.
CASE_TABLE = {
    'machine_state_told': (machine_state_told, ('openbox',)),
    'window_moves_and_stays_on_screen': (window_moves_and_stays_on_screen, ALL_WINDOW_MANAGERS),
    'completion_leaves_deletions_alone': (completion_leaves_deletions_alone, ('openbox',)),
    'screen_reader_names_every_control': (screen_reader_names_every_control, ('openbox',)),
    'refused_before_running': (refused_before_running, ('openbox',)),
    'password_follows_pick': (password_follows_pick, ('openbox', 'xfwm4')),
    'focus_stays_elsewhere': (focus_stays_elsewhere, ALL_WINDOW_MANAGERS),
    'list_closes_on_click_outside': (list_closes_on_click_outside, ALL_WINDOW_MANAGERS),
    'window_title_and_drop_down_place': (window_title_and_drop_down_place, ('fluxbox', 'i3')),
}


def _bind(function, wm):
    return lambda case: function(case, wm)


CASES = {f'{name}.{wm}': _bind(function, wm) for name, (function, wms) in CASE_TABLE.items() for wm in wms}

if __name__ == '__main__':
    if sys.argv[1:] == ['--list']:
        print('\n'.join(CASES))
    else:
        run_cases(CASES, sys.argv)
