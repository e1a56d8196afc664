# Sourced by the measuring scripts: an X server of their own, and medians.
#
#   start_private_xvfb WORK   sets xvfb_pid and display (the number, without the colon);
#                             XVFB_SCREEN is its screen (1280x1024x24 unless set)
#   median FILE NAME FIELD FORMAT
#                             the median of FIELD over the lines "NAME FIELD=value ..." of
#                             FILE, printed with the printf FORMAT when it falls between two
#
# -displayfd: Xvfb chooses a display nobody holds and writes its number once it accepts
# clients. -noreset keeps one server for all runs. No TCP. Ends the script with a message
# and Xvfb's own log (and no Xvfb left) when it does not come up within ten seconds.
start_private_xvfb() {
    local work=$1
    : >"$work/display"
    Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "${XVFB_SCREEN:-1280x1024x24}" \
        3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [[ -s $work/display ]] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    display=$(tr -dc 0-9 <"$work/display")
    if [[ -z $display ]]; then
        echo "$0: Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        kill "$xvfb_pid" 2>/dev/null || true
        exit 1
    fi
}

median() {
    local file=$1 name=$2 field=$3 format=$4
    awk -v name="$name" -v field="$field" '$1 == name {
            for (i = 2; i <= NF; i++) { split($i, kv, "="); if (kv[1] == field) print kv[2] }
        }' "$file" |
        sort -g |
        awk -v format="$format" '{ v[NR] = $1 } END {
            if (NR == 0) { print "nan"; exit }
            if (NR % 2) print v[(NR + 1) / 2]; else printf format "\n", (v[NR / 2] + v[NR / 2 + 1]) / 2
        }'
}
