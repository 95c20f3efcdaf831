'''The simulated NetworkManager, in the parts its seams suggest:

- constants: NetworkManager's D-Bus names and numbers;
- rules: the daemon's rules as pure functions (what it verifies, what GetSettings and
  GetSecrets answer, which connection it brings back by itself), testable without a bus;
- scenario: loading a scenario file into the mock (the template's load());
- devices: devices, access points and scans;
- connections: the saved connections and their settings;
- activation: activation, disconnection, the radio switch and reconnection;
- simulation: the live state they share, and its read-back;
- timers: timed changes kept per device, so that other changes can drop them.

sim/nm_sim.py is the template python-dbusmock loads; it hands load() on to scenario.
'''
