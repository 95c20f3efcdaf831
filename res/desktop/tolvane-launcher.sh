#!/bin/sh
# The program lives in a private folder with its helpers and library beside it;
# this launcher on PATH starts it from there.
here=$(dirname "$(readlink -f "$0")")
exec "$here/../lib/tolvane/tolvane" "$@"
