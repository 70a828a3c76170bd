#!/bin/sh
# Shifts every model in this folder into moved/, and stops at the first run
# that failed or wrote nothing: a status other than 0, or any message on
# standard error (a file that cannot be opened, for one, ends with status 0
# and a message).
mkdir -p moved
for f in *.3do; do
    err=$(trimshift "$f" "moved/$f" 0 2.5 0 2>&1 >/dev/null) &&
        [ -z "$err" ] || { printf '%s: %s\n' "$f" "$err" >&2; exit 1; }
done
echo "every model is in moved/"
