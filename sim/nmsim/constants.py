'''NetworkManager's D-Bus names and the numbers of its documented enums, as the
simulation needs them.'''

from dbusmock.templates import networkmanager as nm_template

BUS_NAME = nm_template.BUS_NAME
MAIN_OBJ = nm_template.MAIN_OBJ
MANAGER_OBJ = nm_template.MANAGER_OBJ
MANAGER_IFACE = nm_template.MANAGER_IFACE
SETTINGS_OBJ = nm_template.SETTINGS_OBJ
SETTINGS_IFACE = nm_template.SETTINGS_IFACE
DEVICE_IFACE = nm_template.DEVICE_IFACE
WIRELESS_IFACE = nm_template.WIRELESS_DEVICE_IFACE
AP_IFACE = nm_template.ACCESS_POINT_IFACE
CONNECTION_IFACE = nm_template.CSETTINGS_IFACE
ACTIVE_IFACE = nm_template.ACTIVE_CONNECTION_IFACE
PROPERTIES_IFACE = 'org.freedesktop.DBus.Properties'
SIM_IFACE = 'org.tolvane.SimulatedWifi'

STATE_UNMANAGED = 10
STATE_UNAVAILABLE = 20
STATE_DISCONNECTED = 30
STATE_PREPARE = 40
STATE_CONFIG = 50
STATE_NEED_AUTH = 60
STATE_IP_CONFIG = 70
STATE_ACTIVATED = 100
STATE_FAILED = 120
ACTIVE_ACTIVATING = 1
ACTIVE_ACTIVATED = 2
ACTIVE_DEACTIVATED = 4
REASON_NONE = 0
REASON_USER_REQUESTED = 39
REASON_RADIO_OFF = 2
REASON_NO_SECRETS = 7
REASON_SSID_NOT_FOUND = 53
# NMActiveConnectionStateReason: the device it ran on failed or disconnected.
ACTIVE_REASON_DEVICE_DISCONNECTED = 3

SECRET_KEYS = {
    '802-11-wireless-security': ('psk', 'wep-key0', 'wep-key1', 'wep-key2', 'wep-key3', 'leap-password'),
    '802-1x': ('password', 'private-key-password', 'phase2-private-key-password'),
}

# Access point flags for the scenario's security shorthands.
SECURITY_FLAGS = {
    'open': (0, 0, 0),
    'wep': (1, 0, 0),
    'wpa-psk': (1, 0x144, 0),
    'wpa2-psk': (1, 0, 0x188),
    'wpa-wpa2-psk': (1, 0x144, 0x18c),
    'wpa2-eap': (1, 0, 0x288),
    'wpa3-sae': (1, 0, 0x488),
    'owe': (0, 0, 0x888),
}

MODES = {'adhoc': 1, 'infrastructure': 2, 'ap': 3}

# NMConnectivityState, as CheckConnectivity and the Connectivity property give it.
CONNECTIVITY = {'unknown': 0, 'none': 1, 'portal': 2, 'limited': 3, 'full': 4}
# NMState: disconnected, connected (site only), connected (global).
NM_STATE_DISCONNECTED = 20
NM_STATE_CONNECTED_SITE = 60
NM_STATE_CONNECTED_GLOBAL = 70

# Properties GetSettings leaves out while they hold these values, their defaults.
DEFAULT_VALUES = {
    'connection': {'autoconnect': True, 'autoconnect-priority': 0, 'timestamp': 0, 'read-only': False},
    '802-11-wireless': {'hidden': False},
    '802-11-wireless-security': {'wep-tx-keyidx': 0, 'wep-key-type': 0, 'psk-flags': 0, 'wep-key-flags': 0},
}
KEY_MGMT_VALUES = ('none', 'ieee8021x', 'wpa-psk', 'sae', 'owe', 'wpa-eap', 'wpa-eap-suite-b-192')
