#!/usr/bin/python3
'''The picker on Qt's own Wayland platform under weston: the window is where the
compositor put it, and the drop-down opened from the keyboard must show under the
combo. weston draws into a window of a private Xvfb (its X11 back end), which gives
it a seat: the click and the F4 that open the drop-down are real Wayland input,
sent with xdotool to that Xvfb, as a pop-up needs the serial of a real input event
(a headless weston has no seat at all). weston-screenshooter takes the pictures
(weston runs with --debug for it).

    wayland_cases.py CASE PROBE OUTPUT_DIR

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

from harness import LIST_TEXT, Desktop, Failure, _parse_ppm, _terminate, check, wait_for  # noqa: E402



def window_colour(pixel):
    '''The window's light blue (weston's pictures come out slightly darker than the
    colour painted), against weston's grey background and dark panel.'''
    r, g, b = pixel
    return b - r >= 30 and b >= 150

PANEL_HEIGHT = 32  # weston's panel, whose clock may change between two pictures
TOLERANCE = 2
POINTER_CORNER = 48  # the bottom-right square where the pointer is parked


class Weston:
    def __init__(self, workdir):
        self.host = Desktop(workdir).start()
        self.runtime = os.path.join(workdir, 'runtime')
        os.makedirs(self.runtime, mode=0o700)
        self.socket = f'tolvane-wayland-{os.getpid()}'
        self.log_path = os.path.join(workdir, 'weston.log')
        self.env = {key: value for key, value in os.environ.items()
                    if key not in ('DISPLAY', 'WAYLAND_DISPLAY', 'QT_QPA_PLATFORM')}
        self.env.update(XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.socket)
        self.process = subprocess.Popen(
            ['weston', '--backend=x11-backend.so', '--use-pixman', '--debug', '--idle-time=0',
             '--width=1024', '--height=768', f'--socket={self.socket}', f'--log={self.log_path}'],
            env=dict(self.env, DISPLAY=self.host.display), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(workdir, 'weston.err'), 'wb'))
        wait_for(lambda: self._up(), 30, 'weston')

    def click_and_key(self, point, key):
        '''A real click (for the keyboard focus) and key press, through weston's seat;
        weston's output fills the Xvfb from its top-left corner.'''
        x, y = point
        self.host.xdotool('mousemove', x, y)
        self.host.xdotool('click', 1)
        time.sleep(0.5)  # the keyboard focus follows the click through weston
        # Held down until the drop-down is open: weston takes a pop-up's grab only with
        # the serial of the latest input event, and a release sent at once could
        # overtake the pop-up (a person's key is held far longer than that).
        self.host.xdotool('keydown', key)

    def release(self, key):
        self.host.xdotool('keyup', key)

    def park_pointer(self):
        '''The pointer out of the way, in the bottom-right corner, for the pictures.'''
        self.host.xdotool('mousemove', 1023, 767)

    def _up(self):
        check(self.process.poll() is None, f'weston ended with {self.process.returncode}')
        return os.path.exists(os.path.join(self.runtime, self.socket)) and os.path.isfile(self.log_path) and \
            'desktop-shell' in open(self.log_path, encoding='utf-8', errors='replace').read()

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


def settled_picture(weston, path, tries=20):
    '''A picture once the screen has stopped changing (weston fades the screen in
    after start-up), as rows of pixels.'''
    previous = None
    for _ in range(tries):
        current = pixels(weston.shoot(path))
        # The clock in weston's panel may tick meanwhile; the rest must stand still.
        if previous is not None and current[PANEL_HEIGHT:] == previous[PANEL_HEIGHT:]:
            return current
        previous = current
        time.sleep(0.3)
    raise Failure('the screen never stopped changing')


def pixels(path):
    result = subprocess.run(['convert', path, '-depth', '8', 'ppm:-'], capture_output=True, timeout=60)
    check(result.returncode == 0, f'convert failed on {path}')
    return _parse_ppm(result.stdout)


def bounding_box(points):
    xs = [x for x, _ in points]
    ys = [y for _, y in points]
    return (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1) if points else None


def read_report(probe, word):
    line = probe.stdout.readline()
    found = re.match(rf'^{word} (-?\d+) (-?\d+) (\d+) (\d+)$', line.strip())
    check(found, f'the probe said {line!r} instead of "{word} ..."')
    return tuple(int(value) for value in found.groups())


def near_colour(pixel, colour, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def near(a, b):
    return abs(a - b) <= TOLERANCE


def native_picker_popup(workdir, probe_path):
    weston = Weston(workdir)
    probe = None
    try:
        env = dict(weston.env, QT_QPA_PLATFORM='wayland', LANG='C.UTF-8')
        probe = subprocess.Popen([probe_path], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=open(os.path.join(workdir, 'probe.err'), 'wb'), text=True)
        combo = read_report(probe, 'shown')
        weston.park_pointer()
        closed = settled_picture(weston, os.path.join(workdir, '1-window.png'))
        window_points = [(x, y) for y, row in enumerate(closed) for x, pixel in enumerate(row)
                         if window_colour(pixel)]
        window = bounding_box(window_points)
        check(window is not None, 'the window does not show in the picture')
        print(f'native_picker_popup: the compositor put the window at {window}', flush=True)

        # On the window's own background, clear of the combo.
        weston.click_and_key((window[0] + 40, window[1] + 20), 'F4')
        probe.stdin.write('watch\n')
        probe.stdin.flush()
        dropped = read_report(probe, 'opened')
        weston.release('F4')
        # Only now: leaving the window before the pop-up exists would make the
        # pointer's leave event the latest input, and weston refuses a pop-up grab
        # made with an older one.
        weston.park_pointer()
        opened_path = os.path.join(workdir, '2-drop-down.png')
        opened = settled_picture(weston, opened_path)
        # Where the picture changed, apart from the combo itself (it shows its own
        # pressed look) and weston's clock.
        cx, cy, cw, ch = combo[0] + window[0], combo[1] + window[1], combo[2], combo[3]
        # The parked pointer's corner is left out too: its shape may differ.
        changed = bounding_box([(x, y) for y in range(PANEL_HEIGHT, len(opened) - POINTER_CORNER)
                                for x in range(len(opened[0]))
                                if opened[y][x] != closed[y][x] and not (cx <= x < cx + cw and cy <= y < cy + ch)] +
                               [(x, y) for y in range(len(opened) - POINTER_CORNER, len(opened))
                                for x in range(len(opened[0]) - POINTER_CORNER) if opened[y][x] != closed[y][x]])
        print(f'native_picker_popup: combo at {(cx, cy, cw, ch)}, the drop-down reported at {dropped}, '
              f'the picture changed in {changed}', flush=True)
        check(changed is not None, 'opening the drop-down changed nothing in the picture')
        check(near(dropped[0], combo[0]) and near(dropped[1], combo[1] + combo[3]),
              f'the drop-down {dropped} is not placed under the combo {combo}')
        expected = (window[0] + dropped[0], window[1] + dropped[1], dropped[2], dropped[3])
        check(all(near(a, b) for a, b in zip(changed, expected)),
              f'the drop-down shows at {changed} in the picture, not under the combo at {expected}')

        # The list itself, not only its bars: the rows' dark blue text.
        x, y, w, h = expected
        text = sum(1 for row in opened[y:y + h] for pixel in row[x:x + w] if near_colour(pixel, LIST_TEXT))
        check(text >= 200, f'the drop-down\'s rows do not show under the combo ({text} text pixels)')

        shot = os.environ.get('TOLVANE_WAYLAND_SHOT')
        if shot:
            area = bounding_box([(window[0], window[1]), (window[0] + window[2] - 1, window[1] + window[3] - 1),
                                 (changed[0], changed[1]), (changed[0] + changed[2] - 1, changed[1] + changed[3] - 1)])
            x, y, w, h = area
            margin = 16
            subprocess.run(['convert', opened_path, '-crop', f'{w + 2 * margin}x{h + 2 * margin}+{x - margin}+{y - margin}',
                            '+repage', shot], check=True, timeout=60)
            print(f'native_picker_popup: saved {shot}')
        probe.stdin.close()
        code = probe.wait(15)
        check(code == 0, f'the probe ended with {code}')
    finally:
        if probe is not None:
            _terminate(probe)
        weston.stop()


CASES = {'native_picker_popup': native_picker_popup}


def main(argv):
    if len(argv) != 4 or argv[1] not in CASES:
        sys.exit(f'usage: {argv[0]} {{{",".join(CASES)}}} PROBE OUTPUT_DIR')
    name, probe, output_dir = argv[1:]
    workdir = tempfile.mkdtemp(prefix=f'tolvane-{name}-')
    kept = os.path.join(output_dir, name)
    shutil.rmtree(kept, ignore_errors=True)
    try:
        CASES[name](workdir, probe)
    except Failure as error:
        shutil.copytree(workdir, kept, ignore=shutil.ignore_patterns('runtime'))
        print(f'{name}: FAILED: {error}\n{name}: kept {kept}', file=sys.stderr)
        sys.exit(1)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    print(f'{name}: passed')


if __name__ == '__main__':
    main(sys.argv)
