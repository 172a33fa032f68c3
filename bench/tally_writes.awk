# The robot's tally writes in a run, from its log: each bad password counts
# its sender (a write), each change of a sender the tally holds clears its
# line (a write). Prints "WRITES BYTES": the number of writes and their
# sizes added up, each line being "ADDRESS COUNT LAST DIGEST" (LAST of ten
# digits, DIGEST of sixteen) and LF.
#
#   awk -f bench/tally_writes.awk ROBOT_LOG
function lineSize(address) { return length(address) + length(count[address]) + 29 }
{ sub(/\r$/, "") }
/- Bad password\(/ {
    address = $NF
    if (address in count)
        tally -= lineSize(address)
    count[address]++
    tally += lineSize(address)
    writes++
    bytes += tally
}
/- Password\(.*\) for .* has changed to\(/ {
    for (k = 1; k <= NF; ++k)
        if ($k == "for")
            address = $(k + 1)
    if (address in count) {
        tally -= lineSize(address)
        delete count[address]
        writes++
        bytes += tally
    }
}
END { printf "%d %d\n", writes, bytes }
