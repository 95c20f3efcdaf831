'''The saved connections: adding, reading, updating and deleting them.'''

import dbus
import dbusmock

from .constants import CONNECTION_IFACE, DEVICE_IFACE, SETTINGS_IFACE, SETTINGS_OBJ
from .rules import REFUSALS, added_settings, carries_secrets, error, public_settings, secrets, updated_settings


class Connections:
    '''The connection part of the simulation (mixed into Simulation).'''

    def connection_by_id(self, conn_id):
        for path in self.connections:
            if dbusmock.get_object(path).nm_settings['connection']['id'] == conn_id:
                return path
        return None

    def add_connection(self, settings, readable=True, history=False):
        '''settings: setting name -> key -> D-Bus value, secrets included. history: the
        settings come from the scenario, whose timestamp models earlier connections.'''
        settings = added_settings(settings, history)
        path = f'{SETTINGS_OBJ}/{self.connection_count + 1}'
        self.connection_count += 1
        self.mock.AddObject(path, CONNECTION_IFACE, {
            'Unsaved': False,
            'Flags': dbus.UInt32(0),
            'Filename': dbus.String(
                f'/etc/NetworkManager/system-connections/{settings["connection"].get("id", "")}.nmconnection'),
        }, [
            ('GetSettings', '', 'a{sa{sv}}', lambda obj: public_settings(self.readable(obj).nm_settings)),
            ('GetSecrets', 's', 'a{sa{sv}}',
             lambda obj, name: secrets(self.allowed('settings', self.readable(obj)).nm_settings, name)),
            ('Update', 'a{sa{sv}}', '',
             lambda obj, new: self.update_connection(self.allowed('settings', self.readable(obj)), new)),
            ('UpdateUnsaved', 'a{sa{sv}}', '', lambda obj, new: self.update_connection(self.readable(obj), new)),
            ('Update2', 'a{sa{sv}}ua{sv}', 'a{sv}',
             lambda obj, new, flags, args: (self.update_connection(self.readable(obj), new),
                                            dbus.Dictionary({}, signature='sv'))[1]),
            ('Delete', '', '', lambda obj: self.delete_connection(self.readable(obj).path)),
            ('ClearSecrets', '', '', lambda obj: None),
            ('Save', '', '', lambda obj: None),
        ])
        obj = dbusmock.get_object(path)
        obj.nm_settings = settings
        if not readable:
            self.unreadable.add(path)
        self.connections.append(path)
        self.mock.object_manager_emit_added(path)
        settings_obj = self.settings()
        self.update_list_property(settings_obj, SETTINGS_IFACE, 'Connections', self.connections)
        settings_obj.EmitSignal(SETTINGS_IFACE, 'NewConnection', 'o', [path])
        self.refresh_available_connections()
        return dbus.ObjectPath(path)

    def allowed(self, kind, value=None):
        '''Raises the daemon's refusal when the scenario's permissions do not allow this
        kind of call (REFUSALS); returns value otherwise.'''
        action, name, message = REFUSALS[kind]
        if self.permissions.get(action) != 'yes':
            raise error(name, message)
        return value

    def readable(self, obj):
        '''Another user's private connection: listed, but its settings are refused.'''
        if obj.path in self.unreadable:
            raise error('Settings.PermissionDenied', 'uid 65534 has no permission to perform this operation')
        return obj

    def update_connection(self, obj, new_settings):
        obj.nm_settings = updated_settings(obj.nm_settings, new_settings)
        if carries_secrets(new_settings) and self.autoconnect_blocked.get(obj.path) == 'secrets':
            # New secrets are worth another try.
            del self.autoconnect_blocked[obj.path]
        # The daemon looks again at once whether a free device has one to bring up.
        for device_path in self.devices:
            self.schedule_autoconnect(device_path)
        obj.EmitSignal(CONNECTION_IFACE, 'Updated', '', [])
        self.refresh_available_connections()

    def delete_connection(self, path):
        for device_path in self.devices:
            if self.active_connection_of(device_path) == path:
                self.disconnect_device(device_path)
        self.connections.remove(path)
        self.autoconnect_blocked.pop(path, None)
        settings_obj = self.settings()
        self.update_list_property(settings_obj, SETTINGS_IFACE, 'Connections', self.connections)
        settings_obj.EmitSignal(SETTINGS_IFACE, 'ConnectionRemoved', 'o', [path])
        obj = dbusmock.get_object(path)
        obj.EmitSignal(CONNECTION_IFACE, 'Removed', '', [])
        self.mock.object_manager_emit_removed(path)
        self.mock.RemoveObject(path)
        self.refresh_available_connections()

    def refresh_available_connections(self):
        for device_path in self.devices:
            device = dbusmock.get_object(device_path)
            name = device.props[DEVICE_IFACE]['Interface']
            usable = [p for p in self.connections
                      if dbusmock.get_object(p).nm_settings['connection'].get('type') == '802-11-wireless'
                      and dbusmock.get_object(p).nm_settings['connection'].get('interface-name', name) in ('', name)]
            self.update_list_property(device, DEVICE_IFACE, 'AvailableConnections', usable)
