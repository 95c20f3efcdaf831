#!/usr/bin/python3
'''What the user sees, pixel for pixel: the main window at its first paint (while the
scan runs) and with the drop-down list open over the default scenario, against the
reference pictures in tests/e2e/reference/THEME/, one set per platform theme Qt picks
on its own (generic, and those of GNOME and KDE, chosen by XDG_CURRENT_DESKTOP).
Anything that speeds up the start (fonts looked up once, libraries loaded later) must
leave every pixel as it was.

    pixels_cases.py CASE BIN_DIR SOURCE_DIR OUTPUT_DIR       the check
    pixels_cases.py --record BIN_DIR SOURCE_DIR              records the references

The pictures hold text, so they are only comparable on the fonts and the Qt they were
recorded with: reference/setup.txt names both, and on another setup the cases skip
(exit 77) and say to record the references there first, from a build before the
change to be checked.
'''

import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import Case, Failure, check, wait_for  # noqa: E402
from e2e_cases import open_picker_by_mouse, picker_text_pixels, window_takes_input  # noqa: E402
from startup_cases import default_scenario, end_held_scan, skin_share  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
REFERENCE = os.path.join(HERE, 'reference')
SKIPPED = 77
# XDG_CURRENT_DESKTOP for each theme Qt has built in; None: no desktop named.
THEMES = {'generic': None, 'gnome': 'GNOME', 'kde': 'KDE'}
# The caret blinks about once a second: pictures over a bit more than that see it in
# both states.
LOOK_FOR_S = 1.5
LOOK_EVERY_S = 0.1


def setup_text():
    '''The fonts and the Qt the pictures depend on, as reference/setup.txt has them.'''
    fonts = subprocess.run(['fc-list', '--format', '%{family}|%{style}|%{file}\n'], capture_output=True,
                           text=True, check=True, timeout=30).stdout
    qt = subprocess.run(['qtpaths6', '--qt-version'], capture_output=True, text=True, timeout=30).stdout.strip()
    digest = hashlib.sha256(''.join(sorted(fonts.splitlines(True))).encode()).hexdigest()
    return f'Qt {qt}\nfonts {digest}\n'


def theme_environment(case, theme):
    '''The desktop's environment with only the theme's desktop named.'''
    for name in ('XDG_CURRENT_DESKTOP', 'XDG_SESSION_DESKTOP', 'DESKTOP_SESSION', 'KDE_FULL_SESSION',
                 'QT_QPA_PLATFORMTHEME', 'QT_STYLE_OVERRIDE', 'QT_SCALE_FACTOR', 'QT_FONT_DPI'):
        case.desktop.env.pop(name, None)
    if THEMES[theme]:
        case.desktop.env['XDG_CURRENT_DESKTOP'] = THEMES[theme]


def differing_pixels(case, shot, reference):
    '''How many pixels of shot differ from reference (-1 when the sizes differ).'''
    result = subprocess.run(['compare', '-metric', 'AE', shot, reference, 'null:'], capture_output=True,
                            text=True, timeout=30)
    text = result.stderr.strip().split()[0] if result.stderr.strip() else ''
    try:
        return int(float(text))
    except ValueError:
        return -1


def root_box(case, windows):
    '''The screen rectangle holding all the windows.'''
    boxes = [case.desktop.info(window) for window in windows]
    boxes = [box for box in boxes if box]
    left = min(box['x'] for box in boxes)
    top = min(box['y'] for box in boxes)
    return (left, top, max(box['x'] + box['width'] for box in boxes) - left,
            max(box['y'] + box['height'] for box in boxes) - top)


def shoot(case, label, program, windows):
    '''A picture of the windows, cut from the screen so that an open list is in it.'''
    x, y, w, h = root_box(case, windows)
    root = case.shoot(label + '-screen')
    path = os.path.join(case.workdir, f'{label}-{len(case.shots):02d}.png')
    subprocess.run(['convert', root, '-crop', f'{w}x{h}+{x}+{y}', '+repage', path], check=True, timeout=30)
    case.shots[-1] = path
    os.remove(root)
    return path


def matches(case, label, program, windows, reference, record):
    '''Looks at the windows for a while; true once a picture equals the reference
    (or, recording, writes the first steady picture as the reference).'''
    if record:
        # Two pictures alike in a row: what the window shows once it has settled.
        previous = shoot(case, label, program, windows)
        while True:
            time.sleep(LOOK_EVERY_S)
            latest = shoot(case, label, program, windows)
            if differing_pixels(case, latest, previous) == 0:
                os.makedirs(os.path.dirname(reference), exist_ok=True)
                shutil.copyfile(latest, reference)
                case.step(f'recorded {reference}')
                return True
            previous = latest
    check(os.path.exists(reference), f'no reference picture {reference}')
    fewest = None
    deadline = time.monotonic() + LOOK_FOR_S
    while time.monotonic() < deadline:
        differ = differing_pixels(case, shoot(case, label, program, windows), reference)
        if differ == 0:
            case.step(f'{label}: every pixel as in {os.path.relpath(reference, HERE)}')
            return True
        fewest = differ if fewest is None or 0 <= differ < fewest else fewest
        time.sleep(LOOK_EVERY_S)
    case.shots.append(reference)  # kept beside the pictures taken, should the case fail
    raise Failure(f'{label}: no picture equals {reference}; the nearest differs in {fewest} pixels '
                  '(-1: in size)')


def look(case, theme, record=False):
    theme_environment(case, theme)
    folder = os.path.join(REFERENCE, theme)
    content = default_scenario(case)
    content['devices'][0]['scan'] = 'never'
    sim = case.sim(case.scenario('held-scan.json', content))
    program = case.program()
    program.start(sim.address)
    main = program.wait_main()
    wait_for(lambda: skin_share(case, main) > 0.5, 30, 'the skin painted in the window')
    matches(case, 'first-paint', program, [main], os.path.join(folder, 'first-paint.png'), record)

    end_held_scan(sim)
    wait_for(lambda: picker_text_pixels(case, program) > 0, 30, 'the first network in the picker')
    window_takes_input(case, program)
    drop_list = open_picker_by_mouse(case, program)
    # The list and its scroll bars are windows of their own.
    windows = case.desktop.program_windows()
    check(drop_list in windows, 'the drop-down list is not among the program\'s windows')
    matches(case, 'drop-down-open', program, windows, os.path.join(folder, 'drop-down-open.png'), record)


def check_setup():
    try:
        with open(os.path.join(REFERENCE, 'setup.txt'), encoding='utf-8') as recorded:
            expected = recorded.read()
    except FileNotFoundError:
        expected = None
    if expected != setup_text():
        print('pixels: the reference pictures were recorded with other fonts or another Qt '
              f'(tests/e2e/reference/setup.txt); record them here first, from a build before the change: '
              f'{sys.argv[0]} --record BIN_DIR SOURCE_DIR', file=sys.stderr)
        sys.exit(SKIPPED)


def record(bin_dir, source_dir):
    for theme in THEMES:
        with Case(f'record_{theme}', bin_dir, source_dir, tempfile.gettempdir()) as case:
            look(case, theme, record=True)
    with open(os.path.join(REFERENCE, 'setup.txt'), 'w', encoding='utf-8') as out:
        out.write(setup_text())


def main():
    if len(sys.argv) == 4 and sys.argv[1] == '--record':
        record(os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]))
        return
    if len(sys.argv) != 5 or sys.argv[1] not in THEMES:
        sys.exit(f'usage: {sys.argv[0]} {{{",".join(THEMES)}}} BIN_DIR SOURCE_DIR OUTPUT_DIR\n'
                 f'       {sys.argv[0]} --record BIN_DIR SOURCE_DIR')
    check_setup()
    theme, bin_dir, source_dir, output_dir = sys.argv[1:]
    started = time.monotonic()
    try:
        with Case(f'pixels_{theme}', bin_dir, source_dir, output_dir) as case:
            look(case, theme)
    except Failure:
        sys.exit(1)
    print(f'pixels_{theme}: passed in {time.monotonic() - started:.1f} s')


if __name__ == '__main__':
    main()
