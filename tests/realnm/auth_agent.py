#!/usr/bin/python3
'''A polkit authentication agent for tests: the person in front of the password
dialog, registered for the login session it runs in (scripts/real-nm run ...).

    auth_agent.py MODE ADMIN [DELAY]

MODE says what the person does when a dialog comes up:
- "password": after DELAY seconds (0 unless given) types the administrator's
  password, read from the line on standard input, into the real
  polkit-agent-helper-1, which checks it through PAM and tells polkitd;
- "never": leaves the dialog open until polkitd withdraws it;
- "cancel": presses Cancel after DELAY seconds.
ADMIN is the administrator the dialog is answered for.

Prints one line per event on standard output, each with the seconds since the agent
started: "registered SESSION", "begin ACTION", "authenticated ACTION" or
"refused ACTION" (the helper's verdict), "cancelled ACTION" (the person pressed
Cancel) and "withdrawn ACTION" (polkitd took the dialog away); a dialog is open from
its "begin" until one of the others. Ends on SIGTERM.
'''

import os
import re
import signal
import subprocess
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

AUTHORITY = 'org.freedesktop.PolicyKit1'
AUTHORITY_PATH = '/org/freedesktop/PolicyKit1/Authority'
AGENT_PATH = '/org/tolvane/TestAuthenticationAgent'
AGENT_INTERFACE = 'org.freedesktop.PolicyKit1.AuthenticationAgent'
CANCELLED = 'org.freedesktop.PolicyKit1.Error.Cancelled'
HELPER = '/usr/lib/polkit-1/polkit-agent-helper-1'
STARTED = time.monotonic()


def event(text):
    print(f'{time.monotonic() - STARTED:.3f} {text}', flush=True)


def own_session():
    '''The login session this process is in, as polkitd finds it: the session scope
    in its cgroup.'''
    with open('/proc/self/cgroup', encoding='utf-8') as cgroup:
        for line in cgroup:
            found = re.search(r'/session-([A-Za-z0-9]+)\.scope$', line.strip())
            if line.startswith('0::') and found:
                return found.group(1)
    sys.exit('auth_agent: not in a login session')


class Cancelled(dbus.DBusException):
    _dbus_error_name = CANCELLED


class Agent(dbus.service.Object):
    def __init__(self, bus, mode, admin, delay, password):
        super().__init__(bus, AGENT_PATH)
        self.mode, self.admin, self.delay, self.password = mode, admin, delay, password
        self.open = {}  # cookie: (action, reply, error, timer)

    @dbus.service.method(AGENT_INTERFACE, in_signature='sssa{ss}sa(sa{sv})', out_signature='',
                         async_callbacks=('reply', 'error'))
    def BeginAuthentication(self, action_id, message, icon_name, details, cookie, identities, reply, error):
        event(f'begin {action_id}')
        names = []
        for kind, values in identities:
            if kind == 'unix-user':
                names.append(subprocess.run(['id', '-nu', str(int(values['uid']))], capture_output=True,
                                            text=True).stdout.strip())
        timer = None
        if self.mode == 'password':
            if self.admin not in names:
                event(f'refused {action_id} (the dialog offers {names}, not {self.admin})')
                error(Cancelled('the administrator is not offered'))
                return
            timer = GLib.timeout_add(int(self.delay * 1000), self.authenticate, cookie)
        elif self.mode == 'cancel':
            timer = GLib.timeout_add(int(self.delay * 1000), self.press_cancel, cookie)
        self.open[cookie] = (str(action_id), reply, error, timer)

    @dbus.service.method(AGENT_INTERFACE, in_signature='s', out_signature='')
    def CancelAuthentication(self, cookie):
        dialog = self.open.pop(cookie, None)
        if dialog is None:
            return
        action, _, error, timer = dialog
        if timer is not None:
            GLib.source_remove(timer)
        event(f'withdrawn {action}')
        error(Cancelled('withdrawn'))

    def authenticate(self, cookie):
        dialog = self.open.pop(cookie, None)
        if dialog is None:
            return False
        action, reply, error, _ = dialog
        # The helper checks the password through PAM and, on success, hands polkitd
        # the cookie itself; it reads the cookie first, then answers PAM's prompts.
        helper = subprocess.Popen([HELPER, self.admin], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True)
        helper.stdin.write(cookie + '\n')
        helper.stdin.flush()
        verdict = 'FAILURE'
        for line in helper.stdout:
            if line.startswith('PAM_PROMPT_ECHO_OFF') or line.startswith('PAM_PROMPT_ECHO_ON'):
                helper.stdin.write(self.password + '\n')
                helper.stdin.flush()
            elif line.strip() in ('SUCCESS', 'FAILURE'):
                verdict = line.strip()
                break
        helper.stdin.close()
        helper.wait()
        if verdict == 'SUCCESS':
            event(f'authenticated {action}')
            reply()
        else:
            event(f'refused {action} ({helper.stderr.read().strip()})')
            error(Cancelled('authentication failed'))
        return False

    def press_cancel(self, cookie):
        dialog = self.open.pop(cookie, None)
        if dialog is not None:
            action, _, error, _ = dialog
            event(f'cancelled {action}')
            error(Cancelled('the person pressed Cancel'))
        return False


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[1] not in ('password', 'never', 'cancel'):
        sys.exit('usage: auth_agent.py password|never|cancel ADMIN [DELAY]')
    mode, admin = sys.argv[1], sys.argv[2]
    delay = float(sys.argv[3]) if len(sys.argv) == 4 else 0.0
    password = sys.stdin.readline().rstrip('\n') if mode == 'password' else ''
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus()
    agent = Agent(bus, mode, admin, delay, password)
    session = own_session()
    authority = bus.get_object(AUTHORITY, AUTHORITY_PATH)
    subject = ('unix-session', {'session-id': dbus.String(session, variant_level=1)})
    # An agent that has just ended stays registered until polkitd has seen it leave
    # the bus.
    deadline = time.monotonic() + 10
    while True:
        try:
            authority.RegisterAuthenticationAgent(subject, 'C.UTF-8', AGENT_PATH,
                                                  dbus_interface='org.freedesktop.PolicyKit1.Authority',
                                                  timeout=10)
            break
        except dbus.exceptions.DBusException as error:
            if 'already exists' not in str(error) or time.monotonic() > deadline:
                raise
            time.sleep(0.1)
    event(f'registered {session}')
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()
    del agent
    return 0


if __name__ == '__main__':
    os.environ.setdefault('LANG', 'C.UTF-8')
    sys.exit(main())
