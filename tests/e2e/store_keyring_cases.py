#!/usr/bin/python3
'''End-to-end cases of the saved-password store with a desktop keyring: GNOME Keyring
on a private session bus of the case's own, unlocked as a login would.

    store_keyring_cases.py CASE BIN_DIR SOURCE_DIR OUTPUT_DIR
'''

import os
import sqlite3
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2e_cases import (ask_restart, OFFICE_ROW, OTHER_KEY, RESTART_TIMEOUT, TOM_AND_JERRY_ROW, TYPED_KEY,  # noqa: E402
                       check_no_key_anywhere, choose_row_by_keyboard, choose_row_by_mouse, close_message_box,
                       close_window, confirm_and_wait_for_the_end, open_picker_by_keyboard, open_picker_by_mouse,
                       password_bullets, press_restart, start, type_password)
from harness import CONFIRM_OK, DONE_CAPTION, PICKER_TEXT, TITLE_RECT, check, run_cases, wait_for  # noqa: E402

KEYRING_ENTRY = 'Saved passwords are enciphered with a secret kept in the desktop keyring'
NO_KEYRING_ENTRY = 'No desktop keyring (Secret Service) is in use'
BUS_CONFIG = '''<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir={folder}</listen>
  {services}
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
'''
# GCR's prompter, which shows the keyring's prompts, started by the bus when the
# keyring first asks for it, as on a desktop; it quits after a few idle seconds.
PROMPTER_SERVICE = '''[D-BUS Service]
Name=org.gnome.keyring.SystemPrompter
Exec=/usr/libexec/gcr-prompter
'''


class Session:
    '''The user's session bus and their keyring on it. The bus activates nothing, or
    with prompter only GCR's prompter, on the case's X server.'''

    def __init__(self, case, prompter=False):
        self.folder = os.path.join(case.workdir, 'session')
        for sub in ('home', 'run', 'bus', 'services'):
            os.makedirs(os.path.join(self.folder, sub), mode=0o700, exist_ok=True)
        services = ''
        user = dict(HOME=os.path.join(self.folder, 'home'), XDG_RUNTIME_DIR=os.path.join(self.folder, 'run'),
                    XDG_DATA_HOME=os.path.join(self.folder, 'home', '.local', 'share'))
        # What the bus starts is the user's too.
        bus_env = {name: value for name, value in os.environ.items() if name != 'DBUS_SESSION_BUS_ADDRESS'}
        bus_env.update(user)
        if prompter:
            with open(os.path.join(self.folder, 'services', 'org.gnome.keyring.SystemPrompter.service'), 'w',
                      encoding='utf-8') as out:
                out.write(PROMPTER_SERVICE)
            services = f'<servicedir>{os.path.join(self.folder, "services")}</servicedir>'
            bus_env['DISPLAY'] = case.desktop.display  # what the bus starts shows there
        config = os.path.join(self.folder, 'bus.conf')
        with open(config, 'w', encoding='utf-8') as out:
            out.write(BUS_CONFIG.format(folder=os.path.join(self.folder, 'bus'), services=services))
        self.bus = subprocess.Popen(['dbus-daemon', '--config-file=' + config, '--nofork', '--print-address=1'],
                                    stdout=subprocess.PIPE, env=bus_env)
        self.address = self.bus.stdout.readline().decode().strip()
        self.env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address, **user)
        self.keyring = None
        case._cleanup.append(self.stop)

    def start_keyring(self):
        self.keyring = subprocess.Popen(['gnome-keyring-daemon', '--unlock', '--components=secrets', '--foreground'],
                                        env=self.env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.keyring.stdin.write(b'login password')
        self.keyring.stdin.close()
        wait_for(lambda: self.secret_service_present(), 20, 'the keyring on the session bus')

    def start_keyring_without_login(self):
        '''The keyring of a user who has none yet: no login keyring, so the first secret
        stored makes it ask for the password of a new one.'''
        self.keyring = subprocess.Popen(['gnome-keyring-daemon', '--components=secrets', '--foreground'],
                                        env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        wait_for(lambda: self.secret_service_present(), 20, 'the keyring on the session bus')

    def stop_keyring(self):
        self.keyring.terminate()
        self.keyring.wait(10)
        wait_for(lambda: not self.secret_service_present(), 20, 'the keyring gone from the session bus')

    def secret_service_present(self):
        reply = subprocess.run(['dbus-send', '--session', '--print-reply', '--dest=org.freedesktop.DBus', '/',
                                'org.freedesktop.DBus.NameHasOwner', 'string:org.freedesktop.secrets'],
                               env=self.env, capture_output=True, text=True)
        return 'true' in reply.stdout

    def stop(self):
        for process in (self.keyring, self.bus):
            if process and process.poll() is None:
                process.kill()
                process.wait()


def recall_tom_and_jerry(case, program, sim, typed_first=None):
    '''A fresh run: pick the network and let the field fill from the store (which
    replaces whatever was typed before).'''
    start(case, program, sim)
    if not typed_first:
        drop_list = open_picker_by_keyboard(case, program, 'F4')
        choose_row_by_keyboard(case, program, drop_list, TOM_AND_JERRY_ROW)
        case.desktop.key('Tab', 'End')
        return
    type_password(case, program, typed_first)
    wait_for(lambda: password_bullets(case, program) == len(typed_first), 10, 'the typed text in the field')
    drop_list = open_picker_by_mouse(case, program)
    choose_row_by_mouse(case, program, drop_list, TOM_AND_JERRY_ROW)
    # The double click gives the picker the focus; the recall runs as it leaves.
    case.desktop.key('Tab')


def keyring_store(case):
    '''Keys saved with the keyring: recalled in the next run; the file shows no
    network and no length (two keys of different lengths are stored alike, as
    different bytes); and without the keyring the field stays empty.'''
    session = Session(case)
    session.start_keyring()
    case.desktop.env['DBUS_SESSION_BUS_ADDRESS'] = session.address
    sim = case.sim('default.json')
    program = case.program()
    start(case, program, sim)
    dialog = ask_restart(case, program, TOM_AND_JERRY_ROW, TYPED_KEY)
    box, _ = confirm_and_wait_for_the_end(case, program, sim, dialog, secret=TYPED_KEY)
    close_message_box(case, box)
    # A second network with a key of another length: the file must not tell them apart.
    check(len(OTHER_KEY) != len(TYPED_KEY), 'the two keys must differ in length')
    case.desktop.click(program.main, PICKER_TEXT)
    dialog = ask_restart(case, program, OFFICE_ROW, OTHER_KEY)
    box, _ = confirm_and_wait_for_the_end(case, program, sim, dialog, secret=OTHER_KEY)
    close_message_box(case, box)
    close_window(case, program)
    log = program.this_run_log()
    check(log.count(KEYRING_ENTRY) == 1, f'the log does not say once that the keyring is in use:\n{log[-1500:]}')
    check_no_key_anywhere(program, TYPED_KEY, OTHER_KEY)
    database = os.path.join(program.store_folder, 'values.sqlite')
    with open(database, 'rb') as stored:
        raw = stored.read()
    check(b'Tom&Jerry' not in raw and b'Office-5G' not in raw, 'the store file names a network')
    with sqlite3.connect(f'file:{database}?mode=ro', uri=True) as db:
        rows = db.execute('SELECT length(name), length(value), hex(substr(value, 1, 1)), value FROM sealed').fetchall()
    check([row[:3] for row in rows] == [(32, 170, '03')] * 2,
          f'the store holds {[row[:3] for row in rows]}, not two keyring values of one fixed size')
    check(rows[0][3] != rows[1][3], 'the two networks\' values are the same bytes')
    sim.stop()

    case.step('second run: the key comes back from the store and the keyring')
    fresh = case.sim('default.json')
    recall_tom_and_jerry(case, program, fresh)
    wait_for(lambda: password_bullets(case, program) == len(TYPED_KEY), 10,
             f'the recalled key ({len(TYPED_KEY)} bullets) in the password field')
    case.shoot('recalled-with-keyring')
    close_window(case, program)
    fresh.stop()

    case.step('third run without the keyring: nothing is recalled, and the log says why')
    session.stop_keyring()
    third = case.sim('default.json')
    recall_tom_and_jerry(case, program, third, typed_first='typed')
    wait_for(lambda: password_bullets(case, program) == 0, 10,
             'the field emptied: a key sealed with the keyring reads as none without it')
    check(NO_KEYRING_ENTRY in program.this_run_log(), 'the log does not say that no keyring is in use')
    case.shoot('no-keyring')
    close_window(case, program)


def keyring_prompt(case):
    '''The first save on a desktop whose keyring has none yet: the keyring asks for a
    new keyring's password. The window keeps painting while the prompt waits for the
    user, the answer is taken, the key is saved with the keyring, the password field
    still shows it, and the log says once where the key comes from.'''
    session = Session(case, prompter=True)
    session.start_keyring_without_login()
    case.desktop.env['DBUS_SESSION_BUS_ADDRESS'] = session.address
    sim = case.sim('default.json')
    program = case.program()
    start(case, program, sim)
    drop_list = open_picker_by_keyboard(case, program, 'F4')
    choose_row_by_keyboard(case, program, drop_list, TOM_AND_JERRY_ROW)
    type_password(case, program, TYPED_KEY)
    title = case.desktop.pixels(program.main, TITLE_RECT)
    dialog = press_restart(case, program)
    case.desktop.click(dialog, CONFIRM_OK)
    prompts = wait_for(lambda: case.desktop.search('--class', 'gcr-prompter'), 30, 'the keyring\'s prompt')
    prompt = prompts[0]
    case.shoot('keyring-prompt')

    case.step('the prompt covers the window\'s title line, then moves away: the window paints it again')
    main = case.desktop.info(program.main)
    case.desktop.xdotool('windowmove', '--sync', prompt, main['x'] + TITLE_RECT[0], main['y'] + TITLE_RECT[1])
    wait_for(lambda: case.desktop.pixels(program.main, TITLE_RECT) != title, 10, 'the prompt over the title line')
    below = main['y'] + main['height'] + 20
    case.desktop.xdotool('windowmove', '--sync', prompt, 0, below)
    wait_for(lambda: case.desktop.pixels(program.main, TITLE_RECT) == title, 10,
             'the title line painted again while the prompt is up')
    check(case.desktop.search('--class', 'gcr-prompter'), 'the prompt was withdrawn')
    case.shoot('painted-during-prompt')

    case.step('the user answers the prompt')
    case.desktop.activate(prompt)
    for then in ('Tab', 'Return'):
        case.desktop.type('new keyring password')
        case.desktop.key(then)
    box = wait_for(lambda: case.desktop.window_named(DONE_CAPTION), RESTART_TIMEOUT, 'the final message box')
    close_message_box(case, box)
    # The save that waited for the prompt leaves the typed key in the field.
    wait_for(lambda: password_bullets(case, program) == len(TYPED_KEY), 10,
             f'the typed key ({len(TYPED_KEY)} bullets) still in the password field')
    close_window(case, program)
    log = program.this_run_log()
    check(log.count(KEYRING_ENTRY) == 1 and NO_KEYRING_ENTRY not in log,
          f'the log does not say once, and only, that the keyring is in use:\n{log[-1500:]}')
    check_no_key_anywhere(program, TYPED_KEY)
    database = os.path.join(program.store_folder, 'values.sqlite')
    with sqlite3.connect(f'file:{database}?mode=ro', uri=True) as db:
        formats = db.execute('SELECT hex(substr(value, 1, 1)) FROM sealed').fetchall()
    check(formats == [('03',)], f'the store holds {formats}, not one value sealed with the keyring')
    sim.stop()

    case.step('second run: the key comes back from the new keyring')
    fresh = case.sim('default.json')
    recall_tom_and_jerry(case, program, fresh)
    wait_for(lambda: password_bullets(case, program) == len(TYPED_KEY), 10,
             f'the recalled key ({len(TYPED_KEY)} bullets) in the password field')
    close_window(case, program)


CASES = {
    'keyring_store': keyring_store,
    'keyring_prompt': keyring_prompt,
}

if __name__ == '__main__':
    run_cases(CASES, sys.argv)
