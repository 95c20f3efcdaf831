#!/usr/bin/env python3
'''Writes the seeds of fuzz_stored_value and fuzz_version_block, whose inputs are laid
out for FuzzedDataProvider: a string ended by a backslash and another character, then
bytes from the front, lengths from the last bytes.'''

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def fdp_string(text):
    return text.replace(b'\\', b'\\\\') + b'\\;'


def align(data):
    return data + b'\0' * (-len(data) % 4)


def node(key, value=b'', text=False, children=()):
    # Each node starts on a 4-byte boundary, its value and children too.
    body = align(b'\0' * 6 + key + b'\0')
    if value:
        body = align(body + value)
    for child in children:
        body = align(body) + child
    return struct.pack('<HHH', len(body), len(value), 1 if text else 0) + body[6:]


def version_block(fields, language=0x0411, code_page=0x03a4):
    table = node(b'%04x%04x' % (language, code_page), text=True,
                 children=[node(name, value + b'\0', text=True) for name, value in fields])
    return node(b'VS_VERSION_INFO', children=[
        node(b'StringFileInfo', text=True, children=[table]),
        node(b'VarFileInfo', text=True, children=[node(b'Translation', struct.pack('<HH', language, code_page))]),
    ])


def write(target, name, data):
    folder = os.path.join(HERE, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as seed:
        seed.write(data)


def main():
    fields = [(b'FileDescription', 'Tolvane Wi-Fi 再起動ツール'.encode()), (b'FileVersion', b'1.0.0.0'),
              (b'ProductName', b'Tolvane'), (b'LegalCopyright', b'Copyright (C) 2026 The Tolvane project')]
    block = version_block(fields)
    write('fuzz_version_block', 'whole', fdp_string(b'\\StringFileInfo\\041103a4\\FileVersion') + block)
    write('fuzz_version_block', 'truncated', fdp_string(b'\\') + block[:len(block) // 2])
    write('fuzz_version_block', 'no-terminators', fdp_string(b'\\VarFileInfo\\Translation')
          + version_block([(b'ProductName', b'x' * 9)]).replace(b'\0', b'\x01'))

    # name, [keyring secret,] salt, nonce (for the earlier form), sealed value; from the end,
    # the last three bytes choose the nonce and salt sizes and whether a keyring secret is there.
    salt, nonce, secret = bytes(range(32)), bytes(range(100, 124)), bytes(range(200, 232))
    sealed = 1 + 24 + 129 + 16
    write('fuzz_stored_value', 'key-string', fdp_string(b'Home') + salt + nonce
          + b'\x02' + b'c' * (sealed - 1) + bytes([24, 32, 0]))
    write('fuzz_stored_value', 'keyring', fdp_string(b'Home') + secret + salt + nonce
          + b'\x03' + b'c' * (sealed - 1) + bytes([24, 32, 1]))
    write('fuzz_stored_value', 'earlier-form', fdp_string(b'Home') + salt + nonce + b'c' * 40 + bytes([24, 32, 0]))
    write('fuzz_stored_value', 'sizes-wrong', fdp_string(b'') + salt + nonce + b'c' * 8 + bytes([23, 31, 0]))

if __name__ == '__main__':
    main()
