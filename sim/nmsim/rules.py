'''The daemon's rules as pure functions: what its verification refuses and with which
error, what GetSettings and GetSecrets hand out, what an update keeps, what the manager's
State says. They take and give settings dictionaries and touch no bus.'''

import uuid

import dbus

from .constants import (CONNECTIVITY, DEFAULT_VALUES, KEY_MGMT_VALUES, NM_STATE_CONNECTED_GLOBAL,
                        NM_STATE_CONNECTED_SITE, NM_STATE_DISCONNECTED, SECRET_KEYS)


def error(name, message):
    return dbus.exceptions.DBusException(message, name='org.freedesktop.NetworkManager.' + name)


# The actions GetPermissions answers for, without the prefix org.freedesktop.NetworkManager.
PERMISSION_ACTIONS = (
    'checkpoint-rollback', 'enable-disable-connectivity-check', 'enable-disable-network', 'enable-disable-statistics',
    'enable-disable-wifi', 'enable-disable-wimax', 'enable-disable-wwan', 'network-control', 'reload',
    'settings.modify.global-dns', 'settings.modify.hostname', 'settings.modify.own', 'settings.modify.system',
    'sleep-wake', 'wifi.scan', 'wifi.share.open', 'wifi.share.protected')

# How the daemon refuses a call whose action polkit did not allow: "auth" is refused
# too, as no authentication agent answers here. (action, error name, message)
REFUSALS = {
    'settings': ('settings.modify.system', 'Settings.PermissionDenied', 'Insufficient privileges'),
    'radio': ('enable-disable-wifi', 'PermissionDenied', 'Not authorized to perform this operation'),
    'disconnect': ('network-control', 'PermissionDenied',
                   'org.freedesktop.NetworkManager.network-control request failed: not authorized'),
    'activate': ('network-control', 'PermissionDenied', 'Not authorized to control networking.'),
    'connectivity': ('network-control', 'PermissionDenied', 'Not authorized to recheck connectivity'),
}


def _invalid(setting, key, why='property is invalid'):
    # How the daemon names a connection that fails its verification.
    return error('Settings.Connection.InvalidProperty', f'{setting}.{key}: {why}')


def _text(value):
    return str(value) if value is not None else ''


def wpa_psk_valid(psk):
    '''The daemon's rule: 8 to 63 bytes, or 64 hexadecimal digits.'''
    raw = psk.encode('utf-8')
    if len(raw) == 64:
        return all(c in b'0123456789abcdefABCDEF' for c in raw)
    return 8 <= len(raw) <= 63


def wep_key_valid(key, key_type):
    '''The daemon's rule: as a key (type 1, or 0 unknown) 10 or 26 hexadecimal digits or
    5 or 13 printable ASCII characters; as a passphrase (type 2) 1 to 64 bytes.'''
    raw = key.encode('utf-8')
    if key_type == 2:
        return 1 <= len(raw) <= 64
    if len(raw) in (10, 26):
        return all(c in b'0123456789abcdefABCDEF' for c in raw)
    if len(raw) in (5, 13):
        return all(0x20 <= c < 0x7f for c in raw)
    return False


def verify_connection(settings):
    '''Refuses what the daemon's own verification refuses, with its error names.'''
    general = settings.get('connection', {})
    if 'id' not in general or not str(general['id']):
        raise error('Settings.Connection.MissingProperty', 'connection.id: property is missing')
    if str(general.get('type', '802-11-wireless')) != '802-11-wireless':
        return
    wireless = settings.get('802-11-wireless')
    if wireless is None:
        raise error('Settings.Connection.MissingSetting', '802-11-wireless: setting is required')
    ssid = wireless.get('ssid')
    if ssid is None or not 1 <= len(ssid) <= 32:
        raise _invalid('802-11-wireless', 'ssid', 'SSID length is out of range <1-32> bytes')
    security = settings.get('802-11-wireless-security')
    if security is None:
        if '802-1x' in settings:
            raise error('Settings.Connection.MissingSetting', '802-11-wireless-security: setting is required')
        return
    key_mgmt = _text(security.get('key-mgmt'))
    if not key_mgmt:
        raise error('Settings.Connection.MissingProperty', '802-11-wireless-security.key-mgmt: property is missing')
    if key_mgmt not in KEY_MGMT_VALUES:
        raise _invalid('802-11-wireless-security', 'key-mgmt', f"'{key_mgmt}' is not a valid value for the property")
    auth_alg = _text(security.get('auth-alg'))
    if auth_alg == 'shared' and key_mgmt not in ('none', 'ieee8021x'):
        raise _invalid('802-11-wireless-security', 'auth-alg',
                       f"a connection using 'shared' authentication cannot use 'key-mgmt' '{key_mgmt}'")
    if auth_alg == 'leap' and key_mgmt != 'ieee8021x':
        raise _invalid('802-11-wireless-security', 'auth-alg',
                       "a connection using 'leap' authentication requires 'key-mgmt' 'ieee8021x'")
    if key_mgmt in ('ieee8021x', 'wpa-eap', 'wpa-eap-suite-b-192') and auth_alg != 'leap' \
            and '802-1x' not in settings:
        raise error('Settings.Connection.MissingSetting',
                    f"802-11-wireless-security.key-mgmt: '{key_mgmt}' security requires '802-1x' setting presence")
    tx_index = int(security.get('wep-tx-keyidx', 0))
    if tx_index > 3:
        raise _invalid('802-11-wireless-security', 'wep-tx-keyidx')
    key_type = int(security.get('wep-key-type', 0))
    if key_type > 2:
        raise _invalid('802-11-wireless-security', 'wep-key-type')
    for i in range(4):
        key = _text(security.get(f'wep-key{i}'))
        if key and not wep_key_valid(key, key_type):
            raise _invalid('802-11-wireless-security', f'wep-key{i}')
    psk = _text(security.get('psk'))
    # The daemon checks the length of a WPA-PSK key only; SAE passwords have no such rule.
    if psk and key_mgmt == 'wpa-psk' and not wpa_psk_valid(psk):
        raise _invalid('802-11-wireless-security', 'psk')


def added_settings(settings, history=False):
    '''A connection's settings as the daemon stores them when it is added, after its
    verification. history: the settings come from the scenario, whose timestamp models
    earlier connections.'''
    settings = {str(k): dict(v) for k, v in settings.items()}
    verify_connection(settings)
    connection = settings.setdefault('connection', {})
    if not history:
        # The daemon keeps the time of the last activation itself and ignores a
        # caller's: a new connection has never connected.
        connection.pop('timestamp', None)
    connection.setdefault('uuid', dbus.String(str(uuid.uuid4())))
    connection.setdefault('type', dbus.String('802-11-wireless'))
    connection.setdefault('autoconnect', dbus.Boolean(True))
    return settings


def carries_secrets(settings):
    return any(key in settings.get(name, {}) for name, keys in SECRET_KEYS.items() for key in keys)


def updated_settings(old, new_settings):
    '''A connection's settings after Update/Update2, from the saved ones and those sent.'''
    new = {str(k): dict(v) for k, v in new_settings.items()}
    verify_connection(new)
    # The daemon keeps the saved secrets only when the update carries none at all;
    # an update with any secret replaces them all, dropping those it leaves out.
    if not carries_secrets(new):
        for name, keys in SECRET_KEYS.items():
            for key in keys:
                if key in old.get(name, {}) and name in new:
                    new[name][key] = old[name][key]
    general = new.setdefault('connection', {})
    general.setdefault('uuid', old['connection'].get('uuid'))
    # The time of the last activation is the daemon's record, not the caller's.
    general.pop('timestamp', None)
    if 'timestamp' in old['connection']:
        general['timestamp'] = old['connection']['timestamp']
    return new


def public_settings(settings):
    '''As GetSettings answers: without secrets, and without the properties that hold
    their default value, which the daemon leaves out (a reader must assume them).'''
    public = {}
    for name, values in settings.items():
        hidden = SECRET_KEYS.get(name, ())
        defaults = DEFAULT_VALUES.get(name, {})
        public[name] = dbus.Dictionary({k: v for k, v in values.items()
                                        if k not in hidden and not (k in defaults and v == defaults[k])},
                                       signature='sv')
    return dbus.Dictionary(public, signature='sa{sv}')


def secrets(settings, setting_name):
    '''As the daemon answers: the secrets of a setting the connection has; an error
    when it holds none (no secret agent runs here) and for a setting it lacks, e.g.
    the security setting of an open network.'''
    name = str(setting_name)
    if name not in settings:
        raise error('Settings.Connection.SettingNotFound',
                    f"Connection didn't have requested setting '{name}'.")
    values = settings[name]
    kept = {}
    for key in SECRET_KEYS.get(name, ()):
        if key not in values:
            continue
        flags_key = 'wep-key-flags' if key.startswith('wep-key') else (
            'psk-flags' if key == 'psk' else key + '-flags')
        # Secrets kept by an agent (flag 1) or never saved (flag 4) are not handed out.
        if int(values.get(flags_key, 0)) & 5:
            continue
        kept[key] = values[key]
    if not kept:
        # Nothing saved for it and no secret agent to ask: the daemon's answer.
        raise error('AgentManager.NoSecrets', 'No agents were available for this request.')
    # Every setting of the connection is named, empty but for the one asked for.
    answer = {str(other): dbus.Dictionary({}, signature='sv') for other in settings}
    answer[name] = dbus.Dictionary(kept, signature='sv')
    return dbus.Dictionary(answer, signature='sa{sv}')


def manager_state(connected, connectivity):
    '''The manager's Connectivity and State: what the connectivity check finds while a
    device is connected, none while none is.'''
    connectivity = connectivity if connected else CONNECTIVITY['none']
    if not connected:
        nm_state = NM_STATE_DISCONNECTED
    elif connectivity in (CONNECTIVITY['full'], CONNECTIVITY['unknown']):
        nm_state = NM_STATE_CONNECTED_GLOBAL
    else:
        nm_state = NM_STATE_CONNECTED_SITE
    return connectivity, nm_state


def connection_ssid(settings):
    return bytes(int(b) for b in settings.get('802-11-wireless', {}).get('ssid', b''))


def offered_key(settings):
    '''The key a connection offers its network: the PSK, or the WEP key at the transmit
    index; None for a connection without one.'''
    security = settings.get('802-11-wireless-security', {})
    if 'psk' in security:
        return str(security['psk'])
    key = security.get(f'wep-key{int(security.get("wep-tx-keyidx", 0))}')
    return None if key is None else str(key)


def ssid_bytes(text=None, hex_text=None):
    return bytes.fromhex(hex_text) if hex_text is not None else (text or '').encode('utf-8')


def plain(value):
    '''A D-Bus value as plain JSON-able Python.'''
    if isinstance(value, dbus.ByteArray):
        return bytes(value).decode('utf-8', 'replace')
    if isinstance(value, (bytes, bytearray)):
        return bytes(value).decode('utf-8', 'replace')
    if isinstance(value, dbus.Array) and value.signature == 'y':
        return bytes(int(b) for b in value).decode('utf-8', 'replace')
    if isinstance(value, dict):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, int):
        return int(value)
    if isinstance(value, float):
        return float(value)
    return str(value)
