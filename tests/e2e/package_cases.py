#!/usr/bin/python3
'''The Debian package as a user's machine meets it: built with cpack from the build
tree, checked by the distribution's validators (the manual page by man and lintian),
installed with apt-get, asked for its help and version as an ordinary user with no
display, started from /usr/bin/tolvane as that user over the simulated Wi-Fi
environment (a whole restart runs there, through the packaged cmd, netsh, powershell
and store library), and purged.

    package_cases.py CASE BIN_DIR SOURCE_DIR OUTPUT_DIR

Installing needs root (or sudo without a password); the package is purged again
whatever happens. Where a tolvane package is already installed the case does not run:
it is somebody's real installation.
'''

import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import (BANNER, CLOSE_BUTTON, LOG_NAME, MAIN_SIZE, PICKER_RECT, Failure, Program,  # noqa: E402
                     _terminate, check, run_cases, wait_for)
from e2e_cases import (ask_restart, OFFICE_ROW, OTHER_KEY, close_message_box,  # noqa: E402
                       confirm_and_wait_for_the_end, runner_entries,
                       window_takes_input)

PACKAGE = 'tolvane'
PRIVATE_DIR = '/usr/lib/tolvane'
HELPERS = ('tolvane', 'cmd', 'netsh', 'powershell', 'libCryptoReg.so')
APPSTREAM_ID = 'org.example.tolvane'
# Other packages may hold the apt lock for a while (unattended upgrades, a CI step).
APT_OPTIONS = ['-o', 'DPkg::Lock::Timeout=300', '-y', '-q']
USER = 'nobody'


def run(argv, what=None, ok=(0,), **kwargs):
    result = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=600, **kwargs)
    check(result.returncode in ok,
          f'{what or " ".join(argv)} failed ({result.returncode}):\n{result.stdout}{result.stderr}')
    return result


def as_root(argv):
    if os.geteuid() == 0:
        return argv
    check(shutil.which('sudo') is not None, 'installing the package needs root or sudo')
    return ['sudo', '-n', *argv]


def installed():
    result = subprocess.run(['dpkg-query', '-W', '-f=${Status}', PACKAGE], capture_output=True, text=True)
    return result.returncode == 0 and 'install ok installed' in result.stdout


def purge():
    run(as_root(['apt-get', 'purge', *APT_OPTIONS, PACKAGE]), 'apt-get purge')


def build_package(case, build_dir):
    out_dir = os.path.join(case.workdir, 'package')
    result = run(['cpack', '-G', 'DEB', '--config', os.path.join(build_dir, 'CPackConfig.cmake'), '-B', out_dir],
                 cwd=build_dir)
    found = re.search(r'^CPack: - package: (.*) generated\.$', result.stdout, re.M)
    check(found, f'cpack named no package:\n{result.stdout}')
    path = found.group(1)
    version = run(['dpkg-deb', '-f', path, 'Version']).stdout.strip()
    check(os.path.basename(path) == f'{PACKAGE}_{version}_amd64.deb', f'unexpected package name {path}')
    case.step(f'built {os.path.basename(path)}')
    return path


def readme_captions(source_dir):
    '''The screenshot captions the README shows for the main window's pictures.'''
    with open(os.path.join(source_dir, 'README.md'), encoding='utf-8') as readme:
        return dict((image, caption) for caption, image in re.findall(r'!\[([^\]]+)\]\(docs/([^)]+)\)', readme.read()))


def check_contents(case, deb):
    tree = os.path.join(case.workdir, 'tree')
    run(['dpkg-deb', '-x', deb, tree])
    for name in HELPERS:
        check(os.path.isfile(os.path.join(tree, PRIVATE_DIR[1:], name)), f'{PRIVATE_DIR}/{name} is not packaged')
    launcher = os.path.join(tree, 'usr/bin/tolvane')
    check(os.access(launcher, os.X_OK), '/usr/bin/tolvane is missing or not executable')
    for size in ('48x48', '256x256'):
        check(os.path.isfile(os.path.join(tree, f'usr/share/icons/hicolor/{size}/apps/tolvane.png')),
              f'the {size} icon is not packaged')
    check_manual_page(case, tree, run(['dpkg-deb', '-f', deb, 'Version']).stdout.strip())
    desktop = os.path.join(tree, 'usr/share/applications/tolvane.desktop')
    metainfo = os.path.join(tree, f'usr/share/metainfo/{APPSTREAM_ID}.metainfo.xml')
    run(['desktop-file-validate', desktop])
    run(['appstreamcli', 'validate', '--no-net', metainfo])
    with open(metainfo, encoding='utf-8') as xml:
        text = xml.read()
    shots = re.findall(r'<image>[^<]*/([^/<]+)</image>\s*<caption>([^<]+)</caption>', text)
    check(shots, 'the AppStream metadata lists no screenshots')
    captions = readme_captions(case.source_dir)
    for image, caption in shots:
        check(captions.get(image) == caption,
              f'screenshot {image}: caption "{caption}", the README says "{captions.get(image)}"')

    depends = run(['dpkg-deb', '-f', deb, 'Depends']).stdout
    for needed in ('network-manager', 'fonts-noto-cjk', 'libqt6widgets6', 'libsodium23', 'libsqlite3-0'):
        check(re.search(rf'(^|[ ,]){re.escape(needed)}([ ,(]|$)', depends.strip()),
              f'Depends lacks {needed}: {depends.strip()}')

    # Errors fail; warnings and notes are printed for whoever reads the output. Any tag
    # on the manual page, notes included, fails as well: the page is ours alone to fix.
    result = run(['lintian', '--fail-on', 'error', '--no-tag-display-limit', '--display-level', '>=info', deb],
                 'lintian')
    if result.stdout.strip():
        print(result.stdout, end='')
    manual_tags = [line for line in result.stdout.splitlines() if MANUAL_TAG.search(line)]
    check(not manual_tags, 'lintian has tags on the manual page:\n' + '\n'.join(manual_tags))
    case.step('contents, desktop entry, AppStream metadata and lintian pass')


# A lintian tag about a manual page: a missing one for a program on PATH, or groff's
# complaints about ours.
MANUAL_TAG = re.compile(r'man(ual)?-?page|usr/share/man/|groff')


def check_manual_page(case, tree, version):
    '''tolvane.1 is packaged, carries the package's version and shows the command
    line's options and exit statuses without a warning from man or groff (read as
    lintian reads it).'''
    page = os.path.join(tree, 'usr/share/man/man1/tolvane.1.gz')
    check(os.path.isfile(page), 'the manual page tolvane.1 is not packaged')
    env = dict(os.environ, LC_ALL='C.UTF-8', MANWIDTH='80', MANPAGER='cat')
    shown = run(['man', '--warnings', '-E', 'UTF-8', '-l', '-Tutf8', '-Z', page], 'man -l (as lintian)', env=env)
    check(shown.stderr == '', f'man warns about tolvane.1:\n{shown.stderr}')
    text = run(['man', '-l', page], 'man -l', env=env).stdout
    upstream = version.split('-')[0]
    check(f'Tolvane {upstream}' in text, f'the manual page does not carry version {upstream}')
    for needed in ('--restart SSID', '--ssid-hex HEX', '--key-stdin', '--help', '--version', 'EXIT STATUS'):
        check(needed in text, f'the manual page does not show {needed!r}')
    case.step('tolvane.1 packaged; man shows it without a warning')


def answers_without_display(case, user, launcher='/usr/bin/tolvane'):
    '''The installed launcher, started as the user with nothing but the account's own
    environment (no display, no bus named): --help and --version answer and end with 0,
    an unknown option with one line, the usage line and 2.'''
    def answer(flag):
        result = subprocess.run(user.argv([launcher, flag]), stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, timeout=60)
        return result.returncode, result.stdout, result.stderr
    for flag, code, first in (('--help', 0, 'Usage: tolvane '), ('--version', 0, 'tolvane ')):
        got, out, err = answer(flag)
        check(got == code and out.startswith(first) and err == '',
              f'{launcher} {flag} as {USER}: exit {got}\n{out}{err}')
    got, out, err = answer('--no-such-option')
    lines = err.splitlines()
    check(got == 2 and out == '' and len(lines) == 2 and 'no-such-option' in lines[0] and
          lines[1].startswith('Usage: tolvane '), f'{launcher} --no-such-option as {USER}: exit {got}\n{out}{err}')
    case.step(f'{launcher} --help, --version and a mistake answer as {USER} without a display')


class User:
    '''An ordinary account (nobody) with a fresh home, runtime folder and state.'''

    def __init__(self, name):
        account = pwd.getpwnam(name)
        self.uid, self.gid = account.pw_uid, account.pw_gid
        self.root = tempfile.mkdtemp(prefix='tolvane-package-user-')
        os.chmod(self.root, 0o755)
        self.home = self._folder('home')
        self.runtime = self._folder('runtime')

    def _folder(self, name):
        path = os.path.join(self.root, name)
        os.makedirs(path, mode=0o700)
        os.chown(path, self.uid, self.gid)
        return path

    def argv(self, argv):
        return ['setpriv', f'--reuid={self.uid}', f'--regid={self.gid}', '--clear-groups', '--reset-env', '--',
                *argv]

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def picker_shows_text(case, main):
    '''Dark pixels (an SSID) in the picker's text part.'''
    x, y, w, h = PICKER_RECT
    rows = case.desktop.pixels(main, (x + 3, y + 3, w - 30, h - 6))
    return any(max(pixel) < 110 for row in rows for pixel in row)


class Installed:
    '''The installed program's windows, as the e2e steps use a program's.'''

    def __init__(self, case, main):
        self.desktop = case.desktop
        self.main = main

    drop_list = Program.drop_list


def restart_installed(case, sim, user, program, log_path):
    '''A whole restart from the installed program: its own cmd, netsh and powershell
    run, and its store library saves the key in the user's configuration.'''
    office = sim.connection('Office-5G')['path']
    dialog = ask_restart(case, program, OFFICE_ROW, OTHER_KEY)
    box, _ = confirm_and_wait_for_the_end(case, program, sim, dialog, secret=OTHER_KEY)
    close_message_box(case, box)
    with open(log_path, encoding='utf-8', errors='replace') as log:
        text = log.read()
    check(runner_entries(text) == 7, f'{runner_entries(text)} runner entries in the log, not 7:\n{text[-1500:]}')
    check(OTHER_KEY not in text, 'the log holds the key')
    check(sim.psk('Office-5G') == OTHER_KEY, f'the restart set {sim.psk("Office-5G")!r}, not the typed key')
    activations = sim.activations()
    check(activations and activations[-1] == office, f'the last activation was {activations[-1:]}')
    store = os.path.join(user.home, '.config', 'Tolvane', 'Crypto SSID List', 'values.sqlite')
    check(os.path.isfile(store) and os.stat(store).st_uid == user.uid,
          f'the store library saved nothing of {USER}\'s at {store}')
    with open(store, 'rb') as stored:
        check(OTHER_KEY.encode() not in stored.read(), 'the store holds the key unenciphered')


def run_installed(case, sim, user, env_extra, log_path, label, restart=False):
    '''Starts /usr/bin/tolvane as the user, waits for its window and its log, restarts
    when asked to, and closes it.'''
    env = {'PATH': '/usr/local/bin:/usr/bin:/bin', 'HOME': user.home, 'XDG_RUNTIME_DIR': user.runtime,
           'DISPLAY': case.desktop.display, 'DBUS_SYSTEM_BUS_ADDRESS': sim.address, 'LANG': 'C.UTF-8',
           **env_extra}
    err_path = os.path.join(case.workdir, f'{label}.err')
    # setpriv --reset-env sets HOME and PATH from the account; env(1) puts ours back.
    argv = user.argv(['env', *[f'{key}={value}' for key, value in env.items()], '/usr/bin/tolvane'])
    process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=open(os.path.join(case.workdir, f'{label}.out'), 'wb'),
                               stderr=open(err_path, 'wb'))
    try:
        def main_window():
            check(process.poll() is None, f'/usr/bin/tolvane ended with {process.returncode} (see {label}.err)')
            for window in case.desktop.search('--class', PACKAGE):
                info = case.desktop.info(window)
                if info and (info['width'], info['height']) == MAIN_SIZE:
                    return window
            return None
        main = wait_for(main_window, 30, 'the installed program\'s main window')
        case.shoot(label)
        wait_for(lambda: os.path.isfile(log_path) and BANNER in open(log_path, encoding='utf-8').read(), 15,
                 f'the log at {log_path}')
        check(os.stat(log_path).st_uid == user.uid, f'{log_path} is not owned by {USER}')
        check(not os.path.exists(os.path.join(PRIVATE_DIR, LOG_NAME)), f'a log appeared in {PRIVATE_DIR}')
        # The window takes no input until its first survey and selection are done (the
        # first network in the picker, then its saved password looked up); one click on
        # the close button then ends it.
        wait_for(lambda: picker_shows_text(case, main), 30, 'the first network in the picker')
        program = Installed(case, main)
        window_takes_input(case, program)
        if restart:
            restart_installed(case, sim, user, program, log_path)
        case.desktop.click(main, CLOSE_BUTTON)
        try:
            code = process.wait(30)
        except subprocess.TimeoutExpired:
            raise Failure('/usr/bin/tolvane did not end on a click on its close button')
        check(code == 0, f'/usr/bin/tolvane ended with {code}')
        case.step(f'{label}: window up, log at {log_path}, closed')
    finally:
        _terminate(process)


def install_run_remove(case):
    deb = build_package(case, os.path.dirname(case.bin_dir.rstrip('/')))
    check_contents(case, deb)

    user = User(USER)
    case._cleanup.append(user.remove)
    files = []
    try:
        run(as_root(['apt-get', 'install', *APT_OPTIONS, '--no-install-recommends', os.path.abspath(deb)]),
            'apt-get install')
        check(installed(), 'dpkg does not list tolvane as installed')
        files = [line for line in run(['dpkg-query', '-L', PACKAGE]).stdout.splitlines() if line.strip()]
        case.step(f'installed {len(files)} paths')
        check('/usr/share/man/man1/tolvane.1.gz' in files, 'dpkg does not list the manual page')
        answers_without_display(case, user)

        sim = case.sim('default.json')
        # Installed under /usr, where the user may not write, the log goes to the user's
        # state folder: $XDG_STATE_HOME when set, else ~/.local/state.
        state_home = os.path.join(user.root, 'state')
        os.makedirs(state_home, mode=0o700)
        os.chown(state_home, user.uid, user.gid)
        for label, extra, log_path, restart in (
                ('default-state-home', {}, os.path.join(user.home, '.local', 'state', 'Tolvane', LOG_NAME), True),
                ('xdg-state-home', {'XDG_STATE_HOME': state_home}, os.path.join(state_home, 'Tolvane', LOG_NAME),
                 False)):
            run_installed(case, sim, user, extra, log_path, label, restart)
    finally:
        if installed():
            purge()
    check(not installed(), 'tolvane is still installed after apt-get purge')
    left = [path for path in files if os.path.lexists(path) and not os.path.isdir(path)]
    check(not left, f'apt-get purge left files behind: {left}')
    for folder in (PRIVATE_DIR, '/usr/share/doc/tolvane'):
        check(not os.path.exists(folder), f'apt-get purge left {folder} behind')
    case.step('purged; nothing left behind')


CASES = {'install_run_remove': install_run_remove}

# The exit code ctest reads as a skipped test (SKIP_RETURN_CODE).
SKIP = 77

if __name__ == '__main__':
    if os.geteuid() != 0 and subprocess.run(['sudo', '-n', 'true'], capture_output=True).returncode != 0:
        print('the package case needs root or sudo without a password; skipped', flush=True)
        sys.exit(SKIP)
    # A tolvane installed on this machine is somebody's real installation: never purge it.
    if installed():
        print('a tolvane package is installed on this machine; the package case will not replace it; skipped',
              flush=True)
        sys.exit(SKIP)
    run_cases(CASES, sys.argv)
