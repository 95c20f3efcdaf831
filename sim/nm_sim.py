'''The simulated NetworkManager: python-dbusmock's NetworkManager template, filled
from a scenario file, with what the template lacks of NetworkManager's documented
behaviour added: scans that end by updating LastScan, GetSecrets in its documented
shape, Update/Update2, AddConnection, device Disconnect, the WirelessEnabled radio
switch with the reconnection that follows it, and ActivateConnection.

This file is the template scripts/sim-wifi hands python-dbusmock; the simulation
itself lives in the package beside it (nmsim/, see its __init__ for the parts).
The state can be read back with org.tolvane.SimulatedWifi.GetState on
/org/freedesktop (a JSON text), see sim/README.md.
'''

import os
import sys

# python-dbusmock runs a template file's text as a module of its own, outside any
# package: the package beside it is found through the path.
_HERE = os.path.dirname(os.path.abspath(__file__))
if _HERE not in sys.path:
    sys.path.insert(0, _HERE)

# The template's mock-control methods (AddWiFiDevice, SetProperty, ...) stay available.
from dbusmock.templates.networkmanager import *  # noqa: E402,F401,F403 pylint: disable=wildcard-import,unused-wildcard-import,wrong-import-position

from nmsim.constants import BUS_NAME, MAIN_OBJ  # noqa: E402,F401 pylint: disable=wrong-import-position
from nmsim.scenario import load  # noqa: E402,F401 pylint: disable=wrong-import-position

SYSTEM_BUS = True
IS_OBJECT_MANAGER = True
