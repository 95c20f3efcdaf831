#!/usr/bin/python3
'''The program itself on Qt's own Wayland platform under weston, over the simulated
Wi-Fi environment: its drop-down opened from the keyboard must show under the combo,
wherever the compositor put the window, and a whole restart runs there.

weston draws into a window of a private Xvfb (its X11 back end), which gives it a
seat: the keys and clicks are real Wayland input, sent with xdotool to that Xvfb, as a
pop-up needs the serial of a real input event (a headless weston has no seat at all).
weston-screenshooter takes the pictures (weston runs with --debug for it).

The program runs with WAYLAND_DEBUG=1, so its standard error holds what it and the
compositor said to each other: which of its windows has the keyboard, where the pointer
is over it, where its pop-up was placed. The case waits on those rather than for a
while: input sent before weston has given the window the keyboard, or before weston
has seen the pointer arrive, goes elsewhere.

    wayland_cases.py CASE BIN_DIR SOURCE_DIR OUTPUT_DIR

With TOLVANE_WAYLAND_SHOT=path the picture of the window with the drop-down open is
also saved there, cropped to them (for the documentation).
'''

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'e2e'))

from harness import (CLOSE_BUTTON, CONFIRM_CAPTION, DONE_CAPTION, LIST_FIRST_ROW_TOP, LIST_ROW_HEIGHT,  # noqa: E402
                     LIST_TEXT, MAIN_SIZE, PASSWORD_RECT, PICKER_RECT, PROGRAM_NAME, RUNNER_ENTRY, Desktop, Failure,
                     RESTART_RECT, TITLE_LABEL, Program, SimulatedWifi, _parse_ppm, _terminate, check, dark_runs,
                     near, text_bands, wait_for)
from e2e_cases import HOT_EDGE  # noqa: E402

PANEL_HEIGHT = 32  # weston's panel, whose clock may change between two pictures
TOM_AND_JERRY_ROW = 8  # in the default scenario's list, as in the X11 cases
TYPED_KEY = 'wayland&Key 42'
RESTART_TIMEOUT = 90  # seven commands and 11 s of pauses, on a loaded machine


def window_colour(pixel):
    '''The window's light blue (weston's pictures come out slightly darker than the
    colour painted), against weston's grey background and dark panel.'''
    r, g, b = pixel
    return b - r >= 30 and b >= 150


# weston's output fills the top left of a taller Xvfb: below it the pointer is outside
# weston's window. weston follows the X pointer by its moves relative to where it last
# entered that window, so a pointer that enters anew is exactly where it was put.
OUTPUT_SIZE = (1024, 768)
OUTSIDE = (512, 790)
PARKED = (1023, 767)  # the bottom-right corner, out of the pictures' way


class Weston:
    def __init__(self, workdir):
        self.host = Desktop(workdir, screen=f'{OUTPUT_SIZE[0]}x{OUTPUT_SIZE[1] + 32}x24').start()
        self.runtime = os.path.join(workdir, 'runtime')
        os.makedirs(self.runtime, mode=0o700)
        self.socket = f'tolvane-wayland-{os.getpid()}'
        self.log_path = os.path.join(workdir, 'weston.log')
        self.env = {key: value for key, value in os.environ.items()
                    if key not in ('DISPLAY', 'WAYLAND_DISPLAY', 'QT_QPA_PLATFORM', 'DBUS_SESSION_BUS_ADDRESS')}
        self.env.update(XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.socket)
        self.process = subprocess.Popen(
            ['weston', '--backend=x11-backend.so', '--use-pixman', '--debug', '--idle-time=0',
             f'--width={OUTPUT_SIZE[0]}', f'--height={OUTPUT_SIZE[1]}', f'--socket={self.socket}',
             f'--log={self.log_path}'],
            env=dict(self.env, DISPLAY=self.host.display), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(workdir, 'weston.err'), 'wb'))
        wait_for(lambda: self._up(), 30, 'weston')
        # Keys go to weston's window wherever the pointer is (even outside it).
        with open(self.log_path, encoding='utf-8', errors='replace') as log:
            window = re.search(r'x11 output \d+x\d+, window id (\d+)', log.read())
        check(window, 'weston did not say which X window it draws in')
        self.xdotool('windowfocus', '--sync', window.group(1))

    def _up(self):
        check(self.process.poll() is None, f'weston ended with {self.process.returncode}')
        return os.path.exists(os.path.join(self.runtime, self.socket)) and os.path.isfile(self.log_path) and \
            'desktop-shell' in open(self.log_path, encoding='utf-8', errors='replace').read()

    def xdotool(self, *args):
        return self.host.xdotool(*args)

    def move_pointer(self, x, y):
        '''The pointer to (x, y) of weston's output, entering weston's window there.'''
        self.xdotool('mousemove', *OUTSIDE)
        self.xdotool('mousemove', x, y)

    def shoot(self, path):
        folder = tempfile.mkdtemp(dir=os.path.dirname(path))
        result = subprocess.run(['weston-screenshooter'], env=self.env, cwd=folder, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=30)
        taken = os.listdir(folder)
        check(result.returncode == 0 and len(taken) == 1, f'weston-screenshooter failed: {result.stderr.strip()}')
        shutil.move(os.path.join(folder, taken[0]), path)
        os.rmdir(folder)
        return path

    def stop(self):
        _terminate(self.process)
        self.host.stop()


def pixels(path):
    result = subprocess.run(['convert', path, '-depth', '8', 'ppm:-'], capture_output=True, timeout=60)
    check(result.returncode == 0, f'convert failed on {path}')
    return _parse_ppm(result.stdout)


def crop(picture, rect):
    x, y, w, h = rect
    return [row[x:x + w] for row in picture[y:y + h]]


def bounding_box(points):
    xs = [x for x, _ in points]
    ys = [y for _, y in points]
    return (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1) if points else None


# ----- what the program and weston said to each other

_MESSAGE = re.compile(r'^\[\s*[\d.]+\]\s+(-> )?(\w+)@(\d+)\.(\w+)\((.*)\)$')


class Protocol:
    '''The Wayland conversation logged on the program's standard error, read afresh on
    each question: its windows by title, the keyboard focus, the pointer, the pop-up.'''

    def __init__(self, path):
        self.path = path

    def state(self):
        with open(self.path, encoding='utf-8', errors='replace') as log:
            lines = log.read().splitlines()
        surface_of = {}   # xdg_surface id -> wl_surface id
        toplevel_of = {}  # xdg_toplevel id -> xdg_surface id
        titles = {}       # wl_surface id -> the title of the window it shows
        popups = {}       # xdg_popup id -> its placement (x, y, w, h), None until placed
        focus = pointer = None
        for line in lines:
            found = _MESSAGE.match(line)
            if not found:
                continue
            _, interface, number, message, arguments = found.groups()
            ids = re.findall(r'(\w+)@(\d+)', arguments)
            if interface == 'xdg_wm_base' and message == 'get_xdg_surface':
                surface_of[ids[0][1]] = ids[1][1]
            elif interface == 'xdg_surface' and message == 'get_toplevel':
                toplevel_of[ids[0][1]] = number
            elif interface == 'xdg_toplevel' and message == 'set_title':
                title = re.match(r'^"(.*)"$', arguments)
                titles[surface_of.get(toplevel_of.get(number))] = title.group(1) if title else arguments
            elif interface == 'xdg_surface' and message == 'get_popup':
                popups[ids[0][1]] = None
            elif interface == 'xdg_popup' and message == 'configure':
                popups[number] = tuple(int(value) for value in arguments.split(', '))
            elif interface == 'xdg_popup' and message in ('destroy', 'popup_done'):
                popups.pop(number, None)
            elif interface == 'wl_keyboard' and message == 'enter':
                focus = ids[0][1]
            elif interface == 'wl_keyboard' and message == 'leave':
                focus = None
            elif interface == 'wl_pointer' and message == 'enter':
                values = arguments.split(', ')
                pointer = (ids[0][1], float(values[2]), float(values[3]))
            elif interface == 'wl_pointer' and message == 'motion' and pointer:
                values = arguments.split(', ')
                pointer = (pointer[0], float(values[1]), float(values[2]))
            elif interface == 'wl_pointer' and message == 'leave':
                pointer = None
        return {'titles': titles, 'focus': titles.get(focus) if focus else None,
                'pointer': (titles.get(pointer[0]),) + pointer[1:] if pointer else None,
                'popups': [placed for placed in popups.values() if placed]}

    def focus(self):
        return self.state()['focus']

    def wait_focus(self, title, timeout=30):
        wait_for(lambda: self.focus() == title, timeout, f'the keyboard on the window "{title}"')


def is_main_window(title):
    '''The main window's title: the program's name, with the interface's description once
    the inventory has found one.'''
    return title is not None and (title == PROGRAM_NAME or title == 'Tolvane' or title.startswith('Tolvane - '))


class Session:
    '''weston, the simulated Wi-Fi environment and the program on Qt's Wayland platform.'''

    def __init__(self, workdir, bin_dir, source_dir):
        self.workdir = workdir
        self.weston = Weston(workdir)
        self.sim = SimulatedWifi(source_dir, os.path.join(source_dir, 'sim', 'scenarios', 'default.json'),
                                 workdir).start()
        # Program runs from a copy of the program folder (its own log) in the
        # environment of the desktop it is given.
        desktop = type('WaylandSession', (), {})()
        desktop.env = dict(self.weston.env, QT_QPA_PLATFORM='wayland', WAYLAND_DEBUG='1')
        self.program = Program(bin_dir, workdir, desktop)
        self.shots = 0

    def start(self):
        # The pointer out of the way for the pictures.
        self.weston.move_pointer(*PARKED)
        self.program.start(self.sim.address)
        self.protocol = Protocol(self.program.stderr_path)

        def focused():
            check(self.program.process.poll() is None, f'the program ended with {self.program.process.returncode}')
            return is_main_window(self.protocol.focus())
        wait_for(focused, 30, 'the keyboard on the main window')
        # The window takes input once its inventory has put the first network in the
        # picker and looked up its saved password.
        window, picture = wait_for(lambda: self.window_with_text(), 30, 'the first network in the picker')
        self.wait_takes_input(window)
        return window, picture

    def wait_takes_input(self, window):
        '''Until it takes input the window drops every pointer move meant for it, and the
        restart button shows its hot edge only for one it has taken: the pointer is
        moved onto the button (from the title) until the edge shows, then parked.'''
        x, y, w, h = RESTART_RECT

        def taken():
            self.weston.move_pointer(window[0] + TITLE_LABEL[0], window[1] + TITLE_LABEL[1])
            self.weston.xdotool('mousemove', window[0] + x + w // 2, window[1] + y + h // 2)
            for _ in range(3):
                picture = self.picture('hover')
                if near(picture[window[1] + y + 1][window[0] + x + w // 4], HOT_EDGE, 25):
                    return True
            return False
        wait_for(taken, 30, 'the window to take input (the restart button to show the pointer over it)',
                 interval=0)
        self.weston.move_pointer(*PARKED)

    def picture(self, label):
        self.shots += 1
        return pixels(self.weston.shoot(os.path.join(self.workdir, f'{self.shots:02d}-{label}.png')))

    def find_window(self, picture):
        '''Where the compositor put the main window: the skin's blue inside its
        one-pixel border.'''
        inside = bounding_box([(x, y) for y, row in enumerate(picture) for x, pixel in enumerate(row)
                               if y >= PANEL_HEIGHT and window_colour(pixel)])
        if inside is None:
            return None
        return (inside[0] - 1, inside[1] - 1) + MAIN_SIZE

    def window_with_text(self):
        '''(window, picture) once the picker shows a network, else None.'''
        picture = self.picture('window')
        window = self.find_window(picture)
        if window is None:
            return None
        x, y, w, h = PICKER_RECT
        text = crop(picture, (window[0] + x + 3, window[1] + y + 3, w - 30, h - 6))
        return any(max(pixel) < 110 for row in text for pixel in row) and (window, picture)

    def key(self, *keys):
        self.weston.xdotool('key', '--delay', 60, *keys)

    def press_until_popup(self, key):
        '''Holds key down until the pop-up is placed: weston takes a pop-up's grab only
        with the serial of the latest input event, and a release sent at once could
        overtake the pop-up (a person's key is held far longer than that).'''
        self.weston.xdotool('keydown', key)
        try:
            return wait_for(lambda: self.protocol.state()['popups'], 15, f'the drop-down to open on {key}')[0]
        finally:
            self.weston.xdotool('keyup', key)

    def click(self, window, point):
        '''A click once the program has heard of the pointer at that point of its window.'''
        x, y = window[0] + point[0], window[1] + point[1]

        def arrived():
            self.weston.move_pointer(x, y)
            for _ in range(10):
                seen = self.protocol.state()['pointer']
                if seen and is_main_window(seen[0]) and abs(seen[1] - point[0]) < 1 and abs(seen[2] - point[1]) < 1:
                    return True
                time.sleep(0.1)
            return False
        wait_for(arrived, 20, f'the pointer seen at {point} in the window', interval=0)
        self.weston.xdotool('click', 1)

    def stop(self):
        self.program.kill()
        self.sim.stop()
        self.weston.stop()


def check_dropped(session, window, dropped, picture):
    '''The drop-down placed and shown under the combo, with its rows.'''
    x, y, w, h = PICKER_RECT
    check(abs(dropped[0] - x) <= 2 and abs(dropped[1] - (y + h)) <= 2 and abs(dropped[2] - w) <= 2,
          f'the drop-down was placed at {dropped}, not under the combo at {PICKER_RECT}')
    on_screen = (window[0] + dropped[0], window[1] + dropped[1], dropped[2], dropped[3])
    check(on_screen[1] + LIST_FIRST_ROW_TOP + LIST_ROW_HEIGHT < len(picture),
          f'the drop-down at {on_screen} starts below the screen')
    rows = crop(picture, (on_screen[0] + 2, on_screen[1] + LIST_FIRST_ROW_TOP, on_screen[2] - 20,
                          on_screen[3] - LIST_FIRST_ROW_TOP - 14))
    return text_bands(rows, LIST_TEXT), on_screen


# ----- the cases

def native_picker_popup(session):
    '''The drop-down opened with F4 shows under the combo: placed there (what weston was
    asked for) and seen there in the picture, with its rows; what was there before
    showed none of them.'''
    window, closed = session.start()
    print(f'native_picker_popup: the compositor put the window at {window}', flush=True)
    x, y, w, h = PICKER_RECT
    below = crop(closed, (window[0] + x, window[1] + y + h, w, 200))
    check(text_bands(below, LIST_TEXT) == 0, 'list rows show under the combo before the drop-down opened')

    dropped = session.press_until_popup('F4')

    def shown():
        picture = session.picture('drop-down')
        bands, on_screen = check_dropped(session, window, dropped, picture)
        return bands >= 10 and (picture, on_screen, bands)
    picture, on_screen, bands = wait_for(shown, 20, 'ten rows of networks painted in the drop-down')
    print(f'native_picker_popup: the drop-down placed at {dropped}, {bands} rows on the screen at {on_screen}',
          flush=True)
    check(session.find_window(picture)[:2] == window[:2], 'the window moved when the drop-down opened')

    shot = os.environ.get('TOLVANE_WAYLAND_SHOT')
    if shot:
        area = bounding_box([(window[0], window[1]), (window[0] + window[2] - 1, window[1] + window[3] - 1),
                             (on_screen[0], on_screen[1]),
                             (on_screen[0] + on_screen[2] - 1, on_screen[1] + on_screen[3] - 1)])
        x, y, w, h = area
        margin = 16
        subprocess.run(['convert', os.path.join(session.workdir, f'{session.shots:02d}-drop-down.png'),
                        '-crop', f'{w + 2 * margin}x{h + 2 * margin}+{x - margin}+{y - margin}', '+repage', shot],
                       check=True, timeout=60)
        print(f'native_picker_popup: saved {shot}')

    session.key('Escape')
    wait_for(lambda: not session.protocol.state()['popups'], 15, 'the drop-down to close on Escape')
    session.click(window, CLOSE_BUTTON)
    check(session.program.wait_exit(30) == 0, 'the program did not end well on its close button')


def native_restart(session):
    '''A whole restart from the keyboard: a network chosen in the drop-down, its key
    typed, the confirmation and the final box answered; the network ends up with the
    key and connected, and the window closes on its close button.'''
    sim = session.sim
    tom_path = sim.connection('Tom&Jerry 100%')['path']
    window, _ = session.start()
    dropped = session.press_until_popup('F4')
    # Keys go to the list once it is on the screen.
    wait_for(lambda: check_dropped(session, window, dropped, session.picture('drop-down'))[0] >= 10, 20,
             'the rows painted in the drop-down')
    session.key('Home', *(['Down'] * TOM_AND_JERRY_ROW))
    session.picture('row-chosen')
    session.key('Return')
    wait_for(lambda: not session.protocol.state()['popups'], 15, 'the drop-down to close on Return')
    session.key('Tab')

    def bullets():
        picture = session.picture('password')
        x, y, w, h = PASSWORD_RECT
        return dark_runs(crop(picture, (window[0] + x + 3, window[1] + y + h // 2, w - 6, 1))[0])
    wait_for(lambda: bullets() == 0, 15, 'the password field empty and focused')
    session.weston.host._run(['xdotool', 'type', '--delay', '40', '--file', '-'], check_rc=True,
                             stdin_text=TYPED_KEY)
    wait_for(lambda: bullets() == len(TYPED_KEY), 15, f'{len(TYPED_KEY)} bullets in the password field')

    # Past the About button to the restart button; Space presses it.
    session.key('Tab', 'Tab', 'space')
    session.protocol.wait_focus(CONFIRM_CAPTION)
    # Cancel, the default button, has the focus as the confirmation opens: Tab on to OK.
    session.key('Tab', 'space')
    session.protocol.wait_focus(DONE_CAPTION, RESTART_TIMEOUT)
    session.picture('final-box')
    session.key('Return')
    wait_for(lambda: is_main_window(session.protocol.focus()), 30, 'the keyboard on the main window')

    program = session.program
    log = program.this_run_log()
    entries = log.count(RUNNER_ENTRY)
    check(entries == 7, f'{entries} runner entries in the log, not 7:\n{log[-1500:]}')
    after = sim.state()
    check(sim.psk('Tom&Jerry 100%', after) == TYPED_KEY,
          f'the chosen network holds {sim.psk("Tom&Jerry 100%", after)!r}, not the typed key')
    check(after['devices'][0]['active_id'] == 'Tom&Jerry 100%',
          f'the device ended on {after["devices"][0]["active_id"]!r} rather than the chosen network')
    activations = sim.activations()
    check(activations and activations[-1] == tom_path, f'the last activation was {activations[-1:]}')
    check(TYPED_KEY not in program.log_text(), 'the log holds the key')
    # Standard error holds the whole Wayland conversation: the key must not have gone
    # to the compositor (as an input method's text around the cursor, for one).
    with open(program.stderr_path, encoding='utf-8', errors='replace') as conversation:
        told = [line for line in conversation if TYPED_KEY in line]
    check(not told, f'the key went over the Wayland socket or to standard error: {told[:3]}')

    session.click(window, CLOSE_BUTTON)
    check(program.wait_exit(30) == 0, 'the program did not end well on its close button')


CASES = {'native_picker_popup': native_picker_popup, 'native_restart': native_restart}


def main(argv):
    if len(argv) != 5 or argv[1] not in CASES:
        sys.exit(f'usage: {argv[0]} {{{",".join(CASES)}}} BIN_DIR SOURCE_DIR OUTPUT_DIR')
    name, bin_dir, source_dir, output_dir = argv[1:]
    workdir = tempfile.mkdtemp(prefix=f'tolvane-{name}-')
    kept = os.path.join(output_dir, name)
    shutil.rmtree(kept, ignore_errors=True)
    session = None
    try:
        session = Session(workdir, bin_dir, source_dir)
        CASES[name](session)
    except Failure as error:
        if session is not None:
            try:
                session.picture('at-failure')
            except Exception as shot_error:  # a missing picture must not hide the real failure
                print(f'{name}: no picture at the failure: {shot_error}', file=sys.stderr)
        shutil.copytree(workdir, kept, ignore=shutil.ignore_patterns('runtime', 'bin', 'config', 'home'))
        if session is not None and os.path.exists(session.program.log_path):
            shutil.copy(session.program.log_path, kept)
        print(f'{name}: FAILED: {error}\n{name}: kept {kept}', file=sys.stderr)
        sys.exit(1)
    finally:
        if session is not None:
            session.stop()
        shutil.rmtree(workdir, ignore_errors=True)
    print(f'{name}: passed')


if __name__ == '__main__':
    main(sys.argv)
