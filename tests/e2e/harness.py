'''A user at a desktop, for the end-to-end tests: a private X server with a small
window manager, the simulated Wi-Fi environment on a private bus, and a copy of the
built program folder (so that each case writes its own log beside its own copy),
driven with xdotool and looked at through screenshots.

Standard library only, plus python3-dbus (the simulated environment needs it too).
'''

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import dbus

# The main window's size: the 251 x 136 unit template at 9 x 16 pixels per 4 x 8
# units plus its one-pixel border.
MAIN_SIZE = (567, 274)
CONFIRM_CAPTION = 'WiFiの再起動を試みますか？'
DONE_CAPTION = 'Wi-Fi再起動'
WLAN_ERROR_CAPTION = 'WLAN error'
PROGRAM_NAME = 'tolvane'

# Where a user clicks, in main-window pixels: each control's template rectangle
# (dialog units) scaled by 9/4 and 16/8 with halves rounded up, moved one pixel for
# the border, and aimed at its middle or at the part a user would aim at.


def _dialog_rect(x, y, w, h, cx=9, cy=16, border=1):
    def scale(units, base, per):
        return (units * base + per // 2) // per
    return (scale(x, cx, 4) + border, scale(y, cy, 8) + border, scale(w, cx, 4), scale(h, cy, 8))


def _centre(rect):
    x, y, w, h = rect
    return (x + w // 2, y + h // 2)


RESTART_RECT = _dialog_rect(7, 82, 237, 25)
PICKER_RECT = _dialog_rect(7, 38, 237, 12)
PASSWORD_RECT = _dialog_rect(7, 64, 237, 14)
CLOSE_RECT = _dialog_rect(234, 1, 10, 9)
MINIMIZE_RECT = _dialog_rect(222, 1, 10, 9)
ABOUT_RECT = _dialog_rect(7, 1, 10, 10)
TITLE_RECT = _dialog_rect(7, 14, 237, 11)

RESTART_BUTTON = _centre(RESTART_RECT)
PASSWORD_FIELD = _centre(PASSWORD_RECT)
CLOSE_BUTTON = _centre(CLOSE_RECT)
MINIMIZE_BUTTON = _centre(MINIMIZE_RECT)
ABOUT_BUTTON = _centre(ABOUT_RECT)
TITLE_LABEL = _centre(TITLE_RECT)
# The picker's text part, left of the arrow.
PICKER_TEXT = (PICKER_RECT[0] + 60, PICKER_RECT[1] + PICKER_RECT[3] // 2)
# The drop arrow sits in the picker's right end.
PICKER_ARROW = (PICKER_RECT[0] + PICKER_RECT[2] - 9, PICKER_RECT[1] + PICKER_RECT[3] // 2)

# The confirmation dialog's buttons (its own template: 6 x 13 pixels per 4 x 8 units,
# no border offset inside the client area).
CONFIRM_OK = _centre(_dialog_rect(76, 170, 80, 25, 6, 13, 0))
CONFIRM_CANCEL = _centre(_dialog_rect(160, 170, 80, 25, 6, 13, 0))

# The drop-down list: a one-pixel frame, the 24-pixel skinned header, 17-pixel rows.
LIST_FIRST_ROW_TOP = 25
LIST_ROW_HEIGHT = 17
LIST_TEXT = (0, 0, 127)

LOG_NAME = 'wifiLogFile.log'
RUNNER_ENTRY = '  [INFO]: Return=1, dwExitCode=0\n'
ENTRY_LINE = re.compile(r'^\d{4}-\d{2}-\d{2}\.\d{2}:\d{2}:\d{2}  \[(INFO|ERROR|ALWAYS)\]: ')
BANNER = '[ALWAYS]: <=============================== START OF PROGRAM'


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(predicate, timeout, what, interval=0.1):
    '''Polls predicate until it returns something true; fails after timeout seconds.'''
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() >= deadline:
            raise Failure(f'timed out after {timeout} s waiting for {what}')
        time.sleep(interval)


def _terminate(process, grace=5):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def _i3(home):
    config = os.path.join(home, 'i3.config')
    with open(config, 'w', encoding='utf-8') as out:
        out.write('font pango:monospace 8\nfocus_follows_mouse no\n')
    return ['i3', '-a', '-c', config]


def _fluxbox(home):
    # No wallpaper: fluxbox's wallpaper setter finds no image viewer here and says
    # so in a window of its own, which takes the focus. A setter that does nothing
    # comes first on the path. The default toolbar stays, a taskbar at the bottom.
    tools = os.path.join(home, 'bin')
    os.makedirs(tools, exist_ok=True)
    setter = os.path.join(tools, 'fbsetbg')
    with open(setter, 'w', encoding='utf-8') as out:
        out.write('#!/bin/sh\nexit 0\n')
    os.chmod(setter, 0o755)
    return ['env', f'PATH={tools}:{os.environ.get("PATH", "/usr/bin:/bin")}', 'fluxbox', '-log',
            os.path.join(home, 'fluxbox.log')]


# The window managers the cases run under, each as a command line given its home.
WINDOW_MANAGERS = {
    'openbox': lambda home: ['openbox', '--sm-disable'],
    'xfwm4': lambda home: ['xfwm4', '--compositor=off', '--sm-client-disable'],
    'metacity': lambda home: ['metacity', '--sm-disable', '--no-composite'],
    'fluxbox': _fluxbox,
    'i3': _i3,
}


class Desktop:
    '''Xvfb on a display number the server picks itself; a window manager on it when asked for.'''

    def __init__(self, workdir, screen='1024x768x24'):
        self.workdir = workdir
        self.screen = screen
        self.xvfb = None
        self.wm = None  # none unless asked for: the bare server places windows where asked
        self.wm_name = None
        self.display = None

    def start(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ['Xvfb', '-displayfd', str(write_end), '-screen', '0', self.screen, '-nolisten', 'tcp',
             '-noreset'],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.workdir, 'xvfb.err'), 'wb'))
        os.close(write_end)
        number = b''
        deadline = time.monotonic() + 20
        while not number.endswith(b'\n') and time.monotonic() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        check(number.strip().isdigit(), 'Xvfb did not report a display number')
        self.display = ':' + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop('DBUS_SYSTEM_BUS_ADDRESS', None)
        wait_for(lambda: self._run(['xdpyinfo']).returncode == 0, 20, 'the X server')

        return self

    def start_window_manager(self, name='openbox'):
        '''A window manager from WINDOW_MANAGERS (openbox unless named), for what only
        a window manager does (activation, minimising, frames, a taskbar).'''
        home = os.path.join(self.workdir, f'wm-home-{name}')
        os.makedirs(home, exist_ok=True)
        argv = WINDOW_MANAGERS[name](home)
        # GSettings in memory: metacity reads its settings there and must not touch
        # (or wait for) a real desktop's.
        env = dict(self.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, '.config'), GSETTINGS_BACKEND='memory')
        env.pop('DBUS_SESSION_BUS_ADDRESS', None)
        self.wm_name = name
        self.wm = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=open(os.path.join(self.workdir, f'{name}.err'), 'wb'))

        def managing():
            check(self.wm.poll() is None, f'{name} ended with {self.wm.returncode} (see {name}.err)')
            found = re.search(r'window id # (0x[0-9a-f]+)',
                              self._run(['xprop', '-root', '_NET_SUPPORTING_WM_CHECK']).stdout)
            # The check window names the window manager once it has taken the screen.
            return found and self._run(['xprop', '-id', found.group(1), '_NET_WM_NAME']).returncode == 0
        wait_for(managing, 20, f'the window manager {name}')
        return self

    def stop(self):
        _terminate(self.wm)
        _terminate(self.xvfb)

    def _run(self, argv, check_rc=False, stdin_text=None):
        result = subprocess.run(argv, env=self.env, input=stdin_text,
                                stdin=subprocess.DEVNULL if stdin_text is None else None, capture_output=True,
                                text=True, timeout=30)
        if check_rc and result.returncode != 0:
            raise Failure(f'{" ".join(argv)} failed: {result.stderr.strip()}')
        return result

    # ----- windows
    def xdotool(self, *args):
        return self._run(['xdotool', *map(str, args)], check_rc=True).stdout

    def search(self, *criteria):
        result = self._run(['xdotool', 'search', '--onlyvisible', *criteria])
        return [int(line) for line in result.stdout.split()]

    def program_windows(self):
        return self.search('--class', PROGRAM_NAME)

    def info(self, window):
        '''Absolute position, size and map state of a window, or None once it is gone.'''
        result = self._run(['xwininfo', '-id', str(window)])
        if result.returncode != 0:
            return None
        fields = dict(re.findall(r'^\s*([A-Za-z -]+):\s+(.*)$', result.stdout, re.M))
        return {
            'x': int(fields['Absolute upper-left X']), 'y': int(fields['Absolute upper-left Y']),
            'width': int(fields['Width']), 'height': int(fields['Height']),
            'viewable': fields['Map State'] == 'IsViewable',
        }

    def name(self, window):
        return self._run(['xdotool', 'getwindowname', str(window)]).stdout.rstrip('\n')

    def wm_state(self, window):
        out = self._run(['xprop', '-id', str(window), 'WM_STATE']).stdout
        found = re.search(r'window state: (\w+)', out)
        return found.group(1) if found else None

    def transient_for(self, window):
        out = self._run(['xprop', '-id', str(window), 'WM_TRANSIENT_FOR']).stdout
        found = re.search(r'window id # (0x[0-9a-f]+)', out)
        return int(found.group(1), 16) if found else None

    def windows_named(self, caption):
        '''The visible windows whose title is exactly caption.'''
        return [window for window in self.search('--name', '^' + re.escape(caption) + '$')
                if self.name(window) == caption]

    def window_named(self, caption):
        windows = self.windows_named(caption)
        return windows[0] if windows else None

    def wait_window_named(self, caption, timeout=15):
        return wait_for(lambda: self.window_named(caption), timeout, f'the window "{caption}"')

    def wait_gone(self, window, timeout=10, what='the window to close'):
        wait_for(lambda: not (self.info(window) or {}).get('viewable'), timeout, what)

    # ----- input
    def click(self, window, point, button=1, repeat=1):
        x, y = point
        self.xdotool('mousemove', '--window', window, x, y)
        # The pointer lands before the press, so hover tracking sees it as a user's would.
        time.sleep(0.05)
        if repeat > 1:
            self.xdotool('click', '--repeat', repeat, '--delay', 100, button)
        else:
            self.xdotool('click', button)

    def key(self, *keys):
        self.xdotool('key', '--delay', 60, *keys)

    def type(self, text):
        # Through standard input: typed keys are often test passwords, and a command
        # line is readable by every process (other cases scan for them there).
        self._run(['xdotool', 'type', '--delay', '40', '--file', '-'], check_rc=True, stdin_text=text)

    def focused(self):
        result = self._run(['xdotool', 'getwindowfocus'])
        return int(result.stdout) if result.returncode == 0 and result.stdout.strip() else None

    def activate(self, window):
        if self.wm is None:
            self.xdotool('windowfocus', '--sync', window)
        else:
            self.xdotool('windowactivate', '--sync', window)

    # ----- pixels
    def shoot(self, path, window=None, frame=False):
        argv = ['import', '-window', 'root' if window is None else str(window)]
        if frame:
            argv.append('-frame')
        self._run(argv + [path], check_rc=True)
        return path

    def pixels(self, window, rect):
        '''The window's pixels inside rect (x, y, w, h), as rows of (r, g, b).'''
        x, y, w, h = rect
        result = subprocess.run(['import', '-window', str(window), '-crop', f'{w}x{h}+{x}+{y}', '+repage',
                                 '-depth', '8', 'ppm:-'], env=self.env, capture_output=True, timeout=30)
        check(result.returncode == 0, f'import failed: {result.stderr.decode(errors="replace")}')
        return _parse_ppm(result.stdout)


def _parse_ppm(data):
    fields = []
    position = 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b'#':
            position = data.index(b'\n', position)
            continue
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    position += 1
    check(fields[0] == b'P6' and fields[3] == b'255', 'unexpected image format from import')
    width, height = int(fields[1]), int(fields[2])
    body = data[position:position + width * height * 3]
    return [[tuple(body[(row * width + col) * 3:(row * width + col) * 3 + 3]) for col in range(width)]
            for row in range(height)]


def near(colour, target, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, target))


def text_bands(rows, colour, tolerance=40):
    '''Runs of pixel rows holding text of the given colour: one per list row drawn.'''
    bands = 0
    inside = False
    for row in rows:
        has_text = any(near(pixel, colour, tolerance) for pixel in row)
        if has_text and not inside:
            bands += 1
        inside = has_text
    return bands


def dark_runs(row, limit=110, narrowest=3):
    '''Runs of dark pixels along one pixel row: one per password bullet. Runs
    narrower than a bullet (the text cursor) do not count.'''
    runs = 0
    width = 0
    for pixel in list(row) + [(255, 255, 255)]:
        if max(pixel) < limit:
            width += 1
            continue
        if width >= narrowest:
            runs += 1
        width = 0
    return runs


class WestonDesktop(Desktop):
    '''weston with XWayland: the X display a Wayland session offers its X clients,
    with weston managing the X windows. weston draws into a window of a private Xvfb
    (its X11 back end) rather than headless: only a compositor with a seat gives
    XWayland a pointer and keyboard for xdotool's XTEST input (headless, XWayland
    ignores the pointer moves and crashes on a warp). Pictures of the whole screen
    come from that Xvfb.'''

    def start(self):
        host = Desktop(self.workdir).start()
        self.host = host
        self.runtime = os.path.join(self.workdir, 'weston-runtime')
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        # XWayland's socket folder, which only a running X server would have made.
        if not os.path.isdir('/tmp/.X11-unix'):
            os.makedirs('/tmp/.X11-unix', exist_ok=True)
            os.chmod('/tmp/.X11-unix', 0o1777)
        self.socket = f'tolvane-e2e-{os.getpid()}'
        log_path = os.path.join(self.workdir, 'weston.log')
        env = dict(host.env, XDG_RUNTIME_DIR=self.runtime)
        env.pop('WAYLAND_DISPLAY', None)
        self.xvfb = subprocess.Popen(
            ['weston', '--backend=x11-backend.so', '--use-pixman', '--xwayland', '--idle-time=0',
             '--width=1024', '--height=768', f'--socket={self.socket}', f'--log={log_path}'],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.workdir, 'weston.err'), 'wb'))

        def listening():
            check(self.xvfb.poll() is None, f'weston ended with {self.xvfb.returncode} (see weston.log)')
            try:
                with open(log_path, encoding='utf-8', errors='replace') as log:
                    found = re.search(r'xserver listening on display (:\d+)', log.read())
            except FileNotFoundError:
                return None
            return found and found.group(1)
        self.display = wait_for(listening, 30, "weston's X server")
        # A Wayland session's programs see both displays (the Wayland one by its full
        # path, as they get runtime folders of their own) and the session type.
        self.env = dict(env, DISPLAY=self.display, WAYLAND_DISPLAY=os.path.join(self.runtime, self.socket),
                        XDG_SESSION_TYPE='wayland')
        self.env.pop('XDG_RUNTIME_DIR')
        wait_for(lambda: self._run(['xdpyinfo']).returncode == 0, 30, 'XWayland')
        return self

    def start_window_manager(self, name='openbox'):
        return self  # weston manages the X windows itself

    def click(self, window, point, button=1, repeat=1):
        # weston frames and places a new window a moment after it is mapped; a click
        # aimed before that lands where the window was.
        last = []

        def settled():
            info = self.info(window)
            where = info and (info['x'], info['y'])
            last.append(where)
            return len(last) >= 3 and last[-1] == last[-2] == last[-3]
        wait_for(settled, 10, 'the window to stay in place', interval=0.1)
        super().click(window, point, button, repeat)

    def stop(self):
        _terminate(self.xvfb)
        self.host.stop()

    def shoot(self, path, window=None, frame=False):
        if window is not None:
            return super().shoot(path, window, frame)
        return self.host.shoot(path)


# The desktop the cases run on: Xvfb, or with TOLVANE_E2E_DESKTOP=weston-xwayland the
# X server (XWayland) of a Wayland compositor.
DESKTOPS = {'xvfb': Desktop, 'weston-xwayland': WestonDesktop}


class SimulatedWifi:
    '''scripts/sim-wifi on a private bus, with its state read back over D-Bus.'''

    def __init__(self, source_dir, scenario, workdir):
        self.source_dir = source_dir
        self.scenario = scenario
        self.workdir = workdir
        self.process = None
        self.address = None
        self._bus = None

    def start(self):
        self.process = subprocess.Popen(
            [os.path.join(self.source_dir, 'scripts', 'sim-wifi'), self.scenario], stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=open(os.path.join(self.workdir, 'sim.err'), 'ab'), text=True)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            line = self.process.stdout.readline()
            if not line:
                break
            if line.startswith('DBUS_SYSTEM_BUS_ADDRESS='):
                self.address = line.strip().split('=', 1)[1]
                break
        check(self.address, 'the simulated Wi-Fi environment did not start (see sim.err)')
        return self

    def stop(self):
        if self._bus is not None:
            self._bus.close()
            self._bus = None
        _terminate(self.process)

    def _object(self, path):
        if self._bus is None:
            self._bus = dbus.bus.BusConnection(self.address)
        return self._bus.get_object('org.freedesktop.NetworkManager', path)

    def state(self):
        text = self._object('/org/freedesktop').GetState(dbus_interface='org.tolvane.SimulatedWifi',
                                                        timeout=10)
        return json.loads(str(text))

    def connection(self, conn_id, state=None):
        for connection in (state or self.state())['connections']:
            if connection['settings'].get('connection', {}).get('id') == conn_id:
                return connection
        return None

    def psk(self, conn_id, state=None):
        connection = self.connection(conn_id, state)
        check(connection is not None, f'the simulated NetworkManager has no connection "{conn_id}"')
        return connection['settings'].get('802-11-wireless-security', {}).get('psk')

    def activations(self):
        '''Paths of the connections activated so far, in order.'''
        calls = self._object('/org/freedesktop/NetworkManager').GetMethodCalls(
            'ActivateConnection', dbus_interface='org.freedesktop.DBus.Mock', timeout=10)
        return [str(args[0]) for _, args in calls]


class Program:
    '''A copy of the built program folder, run under a private home and configuration.'''

    def __init__(self, bin_dir, workdir, desktop):
        self.folder = os.path.join(workdir, 'bin')
        shutil.copytree(bin_dir, self.folder, symlinks=True,
                        ignore=shutil.ignore_patterns(LOG_NAME, '*.png'))
        self.config_home = os.path.join(workdir, 'config')
        self.home = os.path.join(workdir, 'home')
        self.runtime = os.path.join(workdir, 'runtime')
        for folder in (self.config_home, self.home, self.runtime):
            os.makedirs(folder, mode=0o700, exist_ok=True)
        self.workdir = workdir
        self.desktop = desktop
        self.process = None
        self.runs = 0
        self.main = None

    @property
    def log_path(self):
        return os.path.join(self.folder, LOG_NAME)

    @property
    def store_folder(self):
        return os.path.join(self.config_home, 'Tolvane', 'Crypto SSID List')

    def start(self, sim_address):
        self.runs += 1
        env = dict(self.desktop.env, XDG_CONFIG_HOME=self.config_home, HOME=self.home,
                   XDG_RUNTIME_DIR=self.runtime, LANG='C.UTF-8')
        if sim_address:
            env['DBUS_SYSTEM_BUS_ADDRESS'] = sim_address
        self.stdout_path = os.path.join(self.workdir, f'program-{self.runs}.out')
        self.stderr_path = os.path.join(self.workdir, f'program-{self.runs}.err')
        self.process = subprocess.Popen([os.path.join(self.folder, PROGRAM_NAME)], env=env,
                                        stdin=subprocess.DEVNULL, stdout=open(self.stdout_path, 'wb'),
                                        stderr=open(self.stderr_path, 'wb'))
        self.main = None
        return self

    def find_main(self):
        for window in self.desktop.program_windows():
            info = self.desktop.info(window)
            if info and (info['width'], info['height']) == MAIN_SIZE:
                return window
        return None

    def wait_main(self, timeout=30):
        def up():
            check(self.process.poll() is None, f'the program ended with {self.process.returncode}')
            return self.find_main()
        self.main = wait_for(up, timeout, 'the main window')
        return self.main

    def drop_list(self):
        '''The open drop-down list: the program's other wide window, apart from its scroll bar.'''
        for window in self.desktop.program_windows():
            if window == self.main:
                continue
            info = self.desktop.info(window)
            if info and info['width'] >= 400 and info['height'] >= 40:
                return window
        return None

    def wait_exit(self, timeout=15):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f'the program did not end within {timeout} s')

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def log_text(self):
        try:
            with open(self.log_path, encoding='utf-8', errors='replace') as log:
                return log.read()
        except FileNotFoundError:
            return ''

    def this_run_log(self):
        '''The log from this run's start banner on.'''
        text = self.log_text()
        if text.count(BANNER) < self.runs:
            return ''  # this run has not written its banner yet
        start = text.rfind(BANNER)
        return text[text.rfind('\n', 0, start) + 1:]

    def outputs(self):
        text = ''
        for path in (self.stdout_path, self.stderr_path):
            with open(path, encoding='utf-8', errors='replace') as stream:
                text += stream.read()
        return text


class Case:
    '''One end-to-end case: its folders, its screenshots, and what is kept when it fails.'''

    def __init__(self, name, bin_dir, source_dir, output_dir):
        self.name = name
        self.bin_dir = bin_dir
        self.source_dir = source_dir
        self.output_dir = os.path.join(output_dir, name)
        shutil.rmtree(self.output_dir, ignore_errors=True)  # what an earlier failure kept
        self.workdir = tempfile.mkdtemp(prefix=f'tolvane-e2e-{name}-')
        self.shots = []
        self._cleanup = []
        self.desktop = None

    def __enter__(self):
        kind = os.environ.get('TOLVANE_E2E_DESKTOP', 'xvfb')
        check(kind in DESKTOPS, f'TOLVANE_E2E_DESKTOP={kind}: not one of {sorted(DESKTOPS)}')
        # A session bus of the case's own, for everything it starts: the program never
        # reaches the desktop's keyring (nor anything else on the desktop's bus).
        bus = subprocess.Popen(['dbus-daemon', '--nofork', '--print-address=1', '--config-file=' +
                                os.path.join(self.source_dir, 'tests', 'support', 'session-bus.conf')],
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=open(os.path.join(self.workdir, 'session-bus.err'), 'wb'), text=True)
        self._cleanup.append(lambda: _terminate(bus))
        address = bus.stdout.readline().strip()
        check(address, 'the session bus did not start (see session-bus.err)')
        os.environ['DBUS_SESSION_BUS_ADDRESS'] = address
        self.desktop = DESKTOPS[kind](self.workdir).start()
        self._cleanup.append(self.desktop.stop)
        return self

    def sim(self, scenario):
        if not os.path.isabs(scenario):
            scenario = os.path.join(self.source_dir, 'sim', 'scenarios', scenario)
        sim = SimulatedWifi(self.source_dir, scenario, self.workdir).start()
        self._cleanup.append(sim.stop)
        return sim

    def scenario(self, name, content):
        path = os.path.join(self.workdir, name)
        with open(path, 'w', encoding='utf-8') as out:
            json.dump(content, out)
        return path

    def program(self):
        program = Program(self.bin_dir, self.workdir, self.desktop)
        self._cleanup.append(program.kill)
        return program

    def shoot(self, label, window=None):
        path = os.path.join(self.workdir, f'{len(self.shots) + 1:02d}-{label}.png')
        try:
            self.desktop.shoot(path, window)
            self.shots.append(path)
        except Exception as error:  # a missing picture must not hide the real failure
            print(f'{self.name}: no screenshot "{label}": {error}', file=sys.stderr)
        return path

    def step(self, text):
        print(f'{self.name}: {text}', flush=True)

    def __exit__(self, kind, error, trace):
        if error is not None and self.desktop is not None and self.desktop.xvfb.poll() is None:
            self.shoot('at-failure')
        for cleanup in reversed(self._cleanup):
            try:
                cleanup()
            except Exception as cleanup_error:
                print(f'{self.name}: cleanup: {cleanup_error}', file=sys.stderr)
        if error is not None:
            # Keep everything the case saw: screenshots, the program's log and output.
            shutil.rmtree(self.output_dir, ignore_errors=True)
            os.makedirs(self.output_dir, exist_ok=True)
            kept = []
            for path in self.shots:
                kept.append(shutil.copy(path, self.output_dir))
            for root, _, files in os.walk(self.workdir):
                for name in files:
                    if name == LOG_NAME or name.endswith(('.out', '.err')):
                        kept.append(shutil.copy(os.path.join(root, name), self.output_dir))
            print(f'{self.name}: FAILED: {error}', file=sys.stderr)
            for path in kept:
                print(f'{self.name}: kept {path}', file=sys.stderr)
        shutil.rmtree(self.workdir, ignore_errors=True)
        return False


def run_cases(cases, argv):
    '''Entry point: harness CASE BIN_DIR SOURCE_DIR OUTPUT_DIR.'''
    if len(argv) != 5 or argv[1] not in cases:
        sys.exit(f'usage: {argv[0]} {{{",".join(cases)}}} BIN_DIR SOURCE_DIR OUTPUT_DIR')
    name, bin_dir, source_dir, output_dir = argv[1:]
    signal.signal(signal.SIGTERM, lambda *_: sys.exit('terminated'))
    started = time.monotonic()
    try:
        with Case(name, bin_dir, source_dir, output_dir) as case:
            cases[name](case)
    except Failure:
        sys.exit(1)
    print(f'{name}: passed in {time.monotonic() - started:.1f} s')
