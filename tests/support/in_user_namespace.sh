#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a test command as root of a new user namespace, so that the tests that
# give files to other owners and act as other users also run for a user
# without root. They need more than one id in the namespace: plain
# `unshare -r` maps only the caller's own id, so the other ids come from the
# caller's ranges in /etc/subuid and /etc/subgid (--map-auto, through
# newuidmap and newgidmap of the uidmap package). root runs the command as
# it is.
if [ "$(id -u)" = 0 ]; then
    exec "$@"
fi
if unshare --user --map-root-user --map-auto true 2>/dev/null; then
    exec unshare --user --map-root-user --map-auto "$@"
fi
echo "not run: these tests need root or a user namespace with the ids of /etc/subuid and" \
    "/etc/subgid (newuidmap and newgidmap, package uidmap, and a range for $(id -un))" >&2
exit 77
