'''Timed changes kept per device, so that what changes a device otherwise can drop
them: a table maps a device's path to the GLib sources still to run.'''

from gi.repository import GLib


def add_timer(table, device_path, delay_ms, function, *arguments):
    '''Runs function(*arguments) once, delay_ms from now, unless cancelled first.'''
    def run():
        ids.remove(source)
        function(*arguments)
        return False
    ids = table.setdefault(device_path, [])
    source = GLib.timeout_add(max(0, int(delay_ms)), run)
    ids.append(source)


def cancel_timers(table, device_path):
    for source in table.pop(device_path, []):
        GLib.source_remove(source)
