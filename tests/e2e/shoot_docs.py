#!/usr/bin/python3
'''Takes the pictures in docs/ again: the main window, the open picker, the
confirmation dialog and the About box, from the built program in a private X
server over the simulated Wi-Fi environment's default scenario.

    /usr/bin/python3 tests/e2e/shoot_docs.py [BIN_DIR]     (default: build/bin)
'''

import os
import subprocess
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from e2e_cases import (OFFICE_ROW, choose_row_by_mouse, close_message_box, close_window,  # noqa: E402
                       open_picker_by_mouse, press_restart, start, type_password)
from harness import ABOUT_BUTTON, PROGRAM_NAME, Case, check, wait_for  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(HERE))
DOCS = os.path.join(SOURCE, 'docs')


def crop_root(case, rect, path):
    x, y, w, h = rect
    shot = case.shoot('root')
    subprocess.run(['convert', shot, '-crop', f'{w}x{h}+{x}+{y}', '+repage', path], check=True, timeout=30)


def shoot(case):
    desktop = case.desktop
    sim = case.sim('default.json')
    program = case.program()
    main = start(case, program, sim)

    desktop.shoot(os.path.join(DOCS, 'main-window.png'), main)

    drop_list = open_picker_by_mouse(case, program)
    # The list is a window of its own: take everything the program shows.
    boxes = [desktop.info(window) for window in desktop.program_windows()]
    left = min(box['x'] for box in boxes)
    top = min(box['y'] for box in boxes)
    right = max(box['x'] + box['width'] for box in boxes)
    bottom = max(box['y'] + box['height'] for box in boxes)
    crop_root(case, (left, top, right - left, bottom - top), os.path.join(DOCS, 'window-picker-open.png'))
    choose_row_by_mouse(case, program, drop_list, OFFICE_ROW)
    type_password(case, program, 'example key')

    # Captions are drawn by the window manager.
    desktop.start_window_manager()
    dialog = press_restart(case, program)
    desktop.shoot(os.path.join(DOCS, 'confirmation.png'), dialog, frame=True)
    desktop.activate(dialog)
    desktop.key('Escape')
    desktop.wait_gone(dialog)

    desktop.click(main, ABOUT_BUTTON)
    about = wait_for(lambda: next((w for w in desktop.windows_named(PROGRAM_NAME) if w != main), None), 10,
                     'the About box')
    desktop.shoot(os.path.join(DOCS, 'about.png'), about, frame=True)
    close_message_box(case, about)
    close_window(case, program)
    check(sim.psk('Office-5G') != 'example key', 'the pictures changed the simulated network')


def main():
    bin_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, 'build', 'bin'))
    with Case('shoot_docs', bin_dir, SOURCE, os.path.join(SOURCE, 'build', 'shoot-docs')) as case:
        shoot(case)
    for name in ('main-window', 'window-picker-open', 'confirmation', 'about'):
        print(os.path.join(DOCS, name + '.png'))


if __name__ == '__main__':
    main()
