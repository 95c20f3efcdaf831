#!/usr/bin/python3
'''Prints a program's accessibility tree as a screen reader reads it over AT-SPI,
as JSON: every node's role, name, description, states, relations, its text (for
text fields) and its column headers (for tables).

    atspi_tree.py APPLICATION-NAME

Run with DBUS_SESSION_BUS_ADDRESS naming the session bus whose AT-SPI bus the
program registered on. Needs python3-pyatspi.
'''

import json
import sys

import pyatspi

DEPTH_LIMIT = 40
CHILD_LIMIT = 500


def relation_name(relation):
    return pyatspi.relationToString(relation.getRelationType()).lower().replace(' ', '-')


def node(accessible, depth=0):
    states = accessible.getState()
    entry = {
        'role': accessible.getRoleName(),
        'name': accessible.name or '',
        'description': accessible.description or '',
        'focusable': states.contains(pyatspi.STATE_FOCUSABLE),
        'showing': states.contains(pyatspi.STATE_SHOWING),
        'relations': {relation_name(r): [r.getTarget(i).name for i in range(r.getNTargets())]
                      for r in accessible.getRelationSet()},
        'children': [],
    }
    try:
        text = accessible.queryText()
        entry['text'] = text.getText(0, -1)
    except NotImplementedError:
        pass
    try:
        table = accessible.queryTable()
        headers = [table.getColumnHeader(column) for column in range(table.nColumns)]
        entry['column_headers'] = [header.name if header else table.getColumnDescription(column)
                                   for column, header in enumerate(headers)]
    except NotImplementedError:
        pass
    if depth < DEPTH_LIMIT:
        for index in range(min(accessible.childCount, CHILD_LIMIT)):
            child = accessible.getChildAtIndex(index)
            if child is not None:
                entry['children'].append(node(child, depth + 1))
    return entry


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    applications = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
    print(json.dumps([node(a) for a in applications if a is not None and a.name == sys.argv[1]], ensure_ascii=False))


if __name__ == '__main__':
    main()
