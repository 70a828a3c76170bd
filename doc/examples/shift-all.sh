#!/bin/sh
# Shifts every model (*.3do) of the current folder, the one it is run in,
# into moved/, and stops at the first run that failed or wrote nothing: a
# status other than 0, or any message on standard error (a file that cannot
# be opened, for one, ends with status 0 and a message). What that run left
# in moved/ is no result: the script says so, by its name.
mkdir -p moved
for f in *.3do; do
    if err=$(trimshift "$f" "moved/$f" 0 2.5 0 2>&1 >/dev/null) && [ -z "$err" ]; then
        continue
    fi
    printf '%s: %s\n' "$f" "$err" >&2
    if [ -e "moved/$f" ]; then printf 'moved/%s is partial: do not use it\n' "$f" >&2; fi
    exit 1
done
echo "every model is in moved/"
