'''Activation and its ends: ActivateConnection and the device states it passes through,
a failed activation, disconnection, the radio switch and the reconnection after it,
and the manager's connectivity that follows.'''

import time

import dbus
import dbusmock

from .constants import (ACTIVE_ACTIVATED, ACTIVE_ACTIVATING, ACTIVE_DEACTIVATED, ACTIVE_IFACE,
                        ACTIVE_REASON_DEVICE_DISCONNECTED, DEVICE_IFACE, MANAGER_IFACE, REASON_NO_SECRETS,
                        REASON_NONE, REASON_RADIO_OFF, REASON_SSID_NOT_FOUND, REASON_USER_REQUESTED,
                        STATE_ACTIVATED, STATE_CONFIG, STATE_DISCONNECTED, STATE_FAILED, STATE_IP_CONFIG,
                        STATE_NEED_AUTH, STATE_PREPARE, STATE_UNAVAILABLE, STATE_UNMANAGED,
                        WIRELESS_IFACE)
from .rules import connection_ssid, error, manager_state, offered_key
from .timers import add_timer, cancel_timers


class Activation:
    '''The activation part of the simulation (mixed into Simulation).'''

    def active_connection_of(self, device_path):
        active = str(dbusmock.get_object(device_path).props[DEVICE_IFACE]['ActiveConnection'])
        if active == '/':
            return None
        return str(dbusmock.get_object(active).props[ACTIVE_IFACE]['Connection'])

    def activate(self, connection_path, device_path, specific_object='/', immediate=False):
        connection_path = str(connection_path)
        if connection_path not in self.connections:
            raise error('UnknownConnection', f'Connection {connection_path} does not exist')
        settings = dbusmock.get_object(connection_path).nm_settings
        if str(device_path) in ('', '/'):
            bound = settings['connection'].get('interface-name')
            device_path = self.device_by_interface(bound) if bound else (self.devices[0] if self.devices else None)
        device_path = str(device_path) if device_path else None
        if device_path not in self.devices:
            raise error('UnknownDevice', 'No suitable device found for this connection')
        device = dbusmock.get_object(device_path)
        if int(device.props[DEVICE_IFACE]['State']) <= STATE_UNAVAILABLE:
            raise error('UnknownDevice', f'Device {device.props[DEVICE_IFACE]["Interface"]} is not available')
        if self.active_connection_of(device_path):
            self.disconnect_device(device_path)
        # Activating a connection on the device is the intervention that lifts a
        # user's disconnect, and whatever held the connection back.
        self.set_device_autoconnect(device_path, True)
        self.autoconnect_blocked.pop(connection_path, None)

        ssid = connection_ssid(settings)
        ap_path = self.access_point_for(device_path, ssid)
        if ap_path is None and immediate:
            raise ValueError(f'scenario: connection {settings["connection"].get("id")} is active '
                             f'but no access point in reach of its device broadcasts its SSID')
        if immediate and ap_path in self.network_keys and offered_key(settings) != self.network_keys[ap_path]:
            raise ValueError(f'scenario: connection {settings["connection"].get("id")} is active '
                             f'but its key is not the one its network accepts')
        self.active_count += 1
        active_path = f'/org/freedesktop/NetworkManager/ActiveConnection/{self.active_count}'
        self.mock.AddObject(active_path, ACTIVE_IFACE, {
            'Connection': dbus.ObjectPath(connection_path),
            'SpecificObject': dbus.ObjectPath((ap_path or '/') if str(specific_object) in ('', '/') else specific_object),
            'Id': dbus.String(settings['connection'].get('id', '')),
            'Uuid': dbus.String(settings['connection'].get('uuid', '')),
            'Type': dbus.String(settings['connection'].get('type', '802-11-wireless')),
            'Devices': dbus.Array([dbus.ObjectPath(device_path)], signature='o'),
            'State': dbus.UInt32(ACTIVE_ACTIVATING),
            'StateFlags': dbus.UInt32(0),
            'Default': True,
            'Default6': False,
            'Vpn': False,
            'Ip4Config': dbus.ObjectPath('/'),
            'Ip6Config': dbus.ObjectPath('/'),
            'Dhcp4Config': dbus.ObjectPath('/'),
            'Dhcp6Config': dbus.ObjectPath('/'),
            'Master': dbus.ObjectPath('/'),
        }, [])
        self.mock.object_manager_emit_added(active_path)
        self.update_props(device, DEVICE_IFACE, {'ActiveConnection': dbus.ObjectPath(active_path)})
        self.update_props(device, WIRELESS_IFACE, {'ActiveAccessPoint': dbus.ObjectPath(ap_path or '/')})
        manager = self.manager()
        actives = list(manager.props[MANAGER_IFACE]['ActiveConnections']) + [dbus.ObjectPath(active_path)]
        self.update_list_property(manager, MANAGER_IFACE, 'ActiveConnections', actives)
        self.update_props(manager, MANAGER_IFACE, {'ActivatingConnection': dbus.ObjectPath(active_path)})
        # The answer comes at once; the device then passes through its states as the
        # association, the key exchange and the address configuration take their time.
        self.set_device_state(device_path, STATE_PREPARE, REASON_NONE)
        if ap_path is None and device_path in self.scans_under_way():
            # Right after the radio's return the device lists nothing until its first scan
            # ends: the daemon takes the request and waits for the network to show.
            self.awaiting_scan[device_path] = (active_path, connection_path)
            return dbus.ObjectPath(active_path)
        self.associate(device_path, active_path, connection_path, ap_path, immediate)
        return dbus.ObjectPath(active_path)

    def associate(self, device_path, active_path, connection_path, ap_path, immediate=False):
        '''The activation past its start, onto the access point `ap_path` (None: the network
        is not in reach).'''
        if ap_path is None:
            # The daemon accepts the request, looks for the network for a while and gives
            # up: the device fails and is disconnected, the active connection ends.
            self.later(device_path, self.activation_ms, self.activation_failed, device_path, active_path,
                       REASON_SSID_NOT_FOUND)
            return
        settings = dbusmock.get_object(connection_path).nm_settings
        key_refused = ap_path in self.network_keys and offered_key(settings) != self.network_keys[ap_path]
        if key_refused:
            # The access point refuses the key in the handshake; the daemon asks the
            # secret agents for another, none answers, and the activation fails.
            self.later(device_path, self.activation_ms // 3, self.activation_step, device_path, active_path,
                       connection_path, STATE_CONFIG, 0)
            self.later(device_path, 2 * self.activation_ms // 3, self.activation_step, device_path, active_path,
                       connection_path, STATE_NEED_AUTH, 0)
            self.later(device_path, self.activation_ms, self.activation_failed, device_path, active_path,
                       REASON_NO_SECRETS)
            return
        number = int(active_path.rsplit('/', 1)[1])
        steps = [(STATE_CONFIG, self.activation_ms // 3), (STATE_IP_CONFIG, 2 * self.activation_ms // 3),
                 (STATE_ACTIVATED, self.activation_ms)]
        if immediate or self.activation_ms <= 0:
            for state, _ in steps:
                self.activation_step(device_path, active_path, connection_path, state, number)
        else:
            for state, delay in steps:
                self.later(device_path, delay, self.activation_step, device_path, active_path, connection_path,
                           state, number)

    def resume_after_scan(self, device_path):
        '''A scan has ended: an activation that waited for it goes on, onto the network if
        the scan found it, else it fails as one whose network is not in reach.'''
        waiting = self.awaiting_scan.pop(device_path, None)
        if waiting is None:
            return
        active_path, connection_path = waiting
        device = dbusmock.get_object(device_path)
        if str(device.props[DEVICE_IFACE]['ActiveConnection']) != active_path \
                or connection_path not in self.connections:
            return
        ssid = connection_ssid(dbusmock.get_object(connection_path).nm_settings)
        ap_path = self.access_point_for(device_path, ssid)
        if ap_path is not None:
            self.update_props(device, WIRELESS_IFACE, {'ActiveAccessPoint': dbus.ObjectPath(ap_path)})
            active = dbusmock.get_object(active_path)
            if str(active.props[ACTIVE_IFACE]['SpecificObject']) == '/':
                self.update_props(active, ACTIVE_IFACE, {'SpecificObject': dbus.ObjectPath(ap_path)})
        self.associate(device_path, active_path, connection_path, ap_path)

    def later(self, device_path, delay_ms, function, *arguments):
        '''A timed change on a device, dropped when the device's state is changed otherwise.'''
        add_timer(self.pending, device_path, delay_ms, function, *arguments)

    def cancel_pending(self, device_path):
        cancel_timers(self.pending, device_path)

    def activation_failed(self, device_path, active_path, reason):
        if str(dbusmock.get_object(device_path).props[DEVICE_IFACE]['ActiveConnection']) != active_path:
            return
        active = dbusmock.get_object(active_path)
        self.update_props(active, ACTIVE_IFACE, {'State': dbus.UInt32(ACTIVE_DEACTIVATED)})
        active.EmitSignal(ACTIVE_IFACE, 'StateChanged', 'uu',
                          [dbus.UInt32(ACTIVE_DEACTIVATED), dbus.UInt32(ACTIVE_REASON_DEVICE_DISCONNECTED)])
        if reason == REASON_NO_SECRETS:
            # The daemon does not try a connection again by itself once its secrets
            # were refused, until they change or it is activated by hand.
            self.autoconnect_blocked[str(active.props[ACTIVE_IFACE]['Connection'])] = 'secrets'
        self.set_device_state(device_path, STATE_FAILED, reason)
        # The daemon leaves the failed state on its own, for no reason of its own: the
        # failure's reason shows on the way into it only.
        self.disconnect_device(device_path, STATE_DISCONNECTED, REASON_NONE)
        # A free device is one to connect by itself: what was active before the failed
        # activation comes back, unless something holds it back.
        self.schedule_autoconnect(device_path)

    def activation_step(self, device_path, active_path, connection_path, state, number):
        if str(dbusmock.get_object(device_path).props[DEVICE_IFACE]['ActiveConnection']) != active_path:
            return
        self.set_device_state(device_path, state, REASON_NONE)
        if state != STATE_ACTIVATED:
            return
        # Only a connection that got through counts as connected on the device before.
        self.activated.setdefault(device_path, {})[connection_path] = number
        active = dbusmock.get_object(active_path)
        self.update_props(active, ACTIVE_IFACE, {'State': dbus.UInt32(ACTIVE_ACTIVATED)})
        active.EmitSignal(ACTIVE_IFACE, 'StateChanged', 'uu', [dbus.UInt32(ACTIVE_ACTIVATED), dbus.UInt32(0)])
        if connection_path in self.connections:
            connection = dbusmock.get_object(connection_path)
            # The daemon records when a connection was last connected.
            connection.nm_settings['connection']['timestamp'] = dbus.UInt64(int(time.time()))
        manager = self.manager()
        self.update_props(manager, MANAGER_IFACE, {'ActivatingConnection': dbus.ObjectPath('/'),
                                                   'PrimaryConnection': dbus.ObjectPath(active_path),
                                                   'PrimaryConnectionType': dbus.String('802-11-wireless')})
        self.refresh_connectivity()

    def refresh_connectivity(self):
        connected = any(int(dbusmock.get_object(p).props[DEVICE_IFACE]['State']) == STATE_ACTIVATED
                        for p in self.devices)
        connectivity, nm_state = manager_state(connected, self.connectivity)
        manager = self.manager()
        values = {}
        if int(manager.props[MANAGER_IFACE].get('Connectivity', -1)) != connectivity:
            values['Connectivity'] = dbus.UInt32(connectivity)
        if int(manager.props[MANAGER_IFACE].get('State', -1)) != nm_state:
            values['State'] = dbus.UInt32(nm_state)
        if values:
            self.update_props(manager, MANAGER_IFACE, values)
            if 'State' in values:
                manager.EmitSignal(MANAGER_IFACE, 'StateChanged', 'u', [dbus.UInt32(nm_state)])
        return connectivity

    def check_connectivity(self):
        return dbus.UInt32(self.refresh_connectivity())

    def disconnect_device(self, device_path, state=STATE_DISCONNECTED, reason=REASON_USER_REQUESTED):
        self.cancel_pending(device_path)
        self.awaiting_scan.pop(device_path, None)
        device = dbusmock.get_object(device_path)
        active = str(device.props[DEVICE_IFACE]['ActiveConnection'])
        if active != '/':
            self.update_props(device, DEVICE_IFACE, {'ActiveConnection': dbus.ObjectPath('/')})
            self.update_props(device, WIRELESS_IFACE, {'ActiveAccessPoint': dbus.ObjectPath('/')})
            manager = self.manager()
            actives = [p for p in manager.props[MANAGER_IFACE]['ActiveConnections'] if str(p) != active]
            self.update_list_property(manager, MANAGER_IFACE, 'ActiveConnections', actives)
            self.mock.object_manager_emit_removed(active)
            self.mock.RemoveObject(active)
        elif state == STATE_DISCONNECTED and int(device.props[DEVICE_IFACE]['State']) <= STATE_DISCONNECTED:
            # Unmanaged, unavailable (its radio off) or already disconnected alike.
            raise error('Device.NotActive', 'This device is not active')
        self.set_device_state(device_path, state, reason)
        manager = self.manager()
        if str(manager.props[MANAGER_IFACE].get('PrimaryConnection', '/')) == active:
            self.update_props(manager, MANAGER_IFACE, {'PrimaryConnection': dbus.ObjectPath('/'),
                                                       'PrimaryConnectionType': dbus.String('')})
        if str(manager.props[MANAGER_IFACE].get('ActivatingConnection', '/')) == active:
            self.update_props(manager, MANAGER_IFACE, {'ActivatingConnection': dbus.ObjectPath('/')})
        self.refresh_connectivity()

    def user_disconnect(self, device_path):
        '''Device.Disconnect: as the daemon, it also keeps the device from connecting
        by itself (its Autoconnect property false) until a connection is activated on
        it or Autoconnect is set again, and the connection it ends from coming back by
        itself until that connection is activated by hand, both across the radio's
        switching off and on.'''
        connection_path = self.active_connection_of(device_path)
        self.disconnect_device(device_path)
        self.set_device_autoconnect(device_path, False)
        if connection_path:
            self.autoconnect_blocked[connection_path] = 'user'

    def set_device_autoconnect(self, device_path, allowed):
        device = dbusmock.get_object(device_path)
        if bool(device.props[DEVICE_IFACE].get('Autoconnect', True)) != allowed:
            self.update_props(device, DEVICE_IFACE, {'Autoconnect': dbus.Boolean(allowed)})

    def set_plain_property(self, obj, iface, name, value):
        '''Properties.Set of a property with no rule of its own: it takes the value.'''
        obj_props = obj.props.get(str(iface), {})
        if str(name) not in obj_props:
            raise dbus.exceptions.DBusException('no such property ' + str(name),
                                                name='org.freedesktop.DBus.Error.UnknownProperty')
        self.update_props(obj, str(iface), {str(name): value})

    def device_property_set(self, obj, iface, name, value):
        '''Properties.Set on a device: Autoconnect set again lets the device connect by
        itself at once, as the daemon does; a connection a user ended stays down.'''
        if str(iface) == DEVICE_IFACE and str(name) == 'Autoconnect':
            self.allowed('disconnect')
            self.set_device_autoconnect(obj.path, bool(value))
            if bool(value):
                self.schedule_autoconnect(obj.path)
            return
        self.set_plain_property(obj, iface, name, value)

    def schedule_autoconnect(self, device_path):
        '''The daemon looks for a connection to bring up by itself whenever a device is
        free: after a failed activation, a user's deactivation, the radio's return, an
        update, Autoconnect set again. It does so at once; here after autoconnect_ms.'''
        if self.wireless_enabled() and not self.active_connection_of(device_path):
            self.later(device_path, self.autoconnect_ms, self.autoconnect, device_path)

    def deactivate(self, active_path):
        '''DeactivateConnection: as the daemon, the connection then stays down until it
        is activated by hand, across the radio's switching off and on (the device is
        free to connect another).'''
        for device_path in self.devices:
            if str(dbusmock.get_object(device_path).props[DEVICE_IFACE]['ActiveConnection']) == str(active_path):
                connection_path = self.active_connection_of(device_path)
                self.disconnect_device(device_path)
                self.autoconnect_blocked[connection_path] = 'user'
                # The device itself is free to bring up another connection.
                self.schedule_autoconnect(device_path)
                return
        raise error('ConnectionNotActive', 'The connection was not active')

    def set_wireless_enabled(self, enabled):
        manager = self.manager()
        turned_on = enabled and not self.wireless_enabled()
        self.update_props(manager, MANAGER_IFACE, {'WirelessEnabled': dbus.Boolean(enabled)})
        for device_path in self.devices:
            # A device NetworkManager does not manage keeps its state whatever the radio.
            if int(dbusmock.get_object(device_path).props[DEVICE_IFACE]['State']) == STATE_UNMANAGED:
                continue
            if not enabled:
                self.disconnect_device(device_path, STATE_UNAVAILABLE, REASON_RADIO_OFF)
                # With the radio the device hears nothing: the daemon drops every access
                # point it listed, and lists them again only as a scan finds them.
                self.cancel_scans(device_path)
                self.forget_access_points(device_path)
            elif turned_on:
                # The radio takes a moment to come back, and the daemon a moment more
                # before it reconnects by itself.
                self.later(device_path, self.radio_on_ms, self.radio_back, device_path)

    def radio_back(self, device_path):
        if not self.wireless_enabled():
            return
        self.set_device_state(device_path, STATE_DISCONNECTED, REASON_NONE)
        # The daemon scans by itself a while after the device becomes available; until
        # then the device lists no network, and there is none to connect by itself
        # (the scan's end looks again).
        self.scan_later(device_path, self.first_scan_ms)
        self.schedule_autoconnect(device_path)

    def autoconnect(self, device_path):
        '''What NetworkManager does once a device is available again: of the connections
        set to connect automatically that may use the device, whose network it sees and
        that have connected on it before (in this run, or by the scenario's timestamp), it
        activates the one with the highest autoconnect priority (scenario "reconnect":
        "priority"), or the one connected most recently ("recent"); with "none", none.
        Nothing while a user's Device.Disconnect holds the device back, and none that a
        user deactivated or whose secrets were refused.'''
        if self.reconnect == 'none' or self.active_connection_of(device_path):
            return
        device = dbusmock.get_object(device_path)
        if int(device.props[DEVICE_IFACE]['State']) != STATE_DISCONNECTED \
                or not bool(device.props[DEVICE_IFACE].get('Autoconnect', True)):
            return
        name = str(device.props[DEVICE_IFACE]['Interface'])
        candidates = []
        for connection_path in self.connections:
            if connection_path in self.unreadable or connection_path in self.autoconnect_blocked:
                continue
            settings = dbusmock.get_object(connection_path).nm_settings
            general = settings['connection']
            # Only a network some access point in reach broadcasts.
            if not bool(general.get('autoconnect', True)) \
                    or self.access_point_for(device_path, connection_ssid(settings)) is None:
                continue
            if str(general.get('interface-name', name)) not in ('', name):
                continue
            here = self.activated.get(device_path, {}).get(connection_path, 0)
            if not here and connection_path in self.scenario_timestamps:
                here = -1  # connected before the scenario began
            if not here:
                continue
            if any(self.active_connection_of(other) == connection_path for other in self.devices):
                continue
            recency = (here > 0, here if here > 0 else self.scenario_timestamps[connection_path])
            priority = int(general.get('autoconnect-priority', 0)) if self.reconnect == 'priority' else 0
            candidates.append((priority, recency, connection_path))
        if candidates:
            self.activate(max(candidates)[2], device_path)

    def manager_property_set(self, obj, iface, name, value):
        if str(iface) == MANAGER_IFACE and str(name) == 'WirelessEnabled':
            self.allowed('radio')
            self.set_wireless_enabled(bool(value))
            return
        self.set_plain_property(obj, iface, name, value)
