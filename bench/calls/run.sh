#!/usr/bin/env bash
# Calls: 10^7 virtual calls alternating two subclasses and 10^7 calls on a
# final class, run by zolvw (warm cache), beside a C yardstick calling through
# function-pointer structs (and directly), and the virtual program in python3;
# 10^7 interface calls alternating two implementing classes beside the same
# python3 program (python has no interfaces: its calls are found by name).
# Ratios in one run (default build tree: build-ci/main). Each figure is the
# median of three runs, less the start-up of an empty program. A virtual or
# interface call takes the address its receiver's class gives, remembered by
# the call site for the last class seen; should the program fail, the
# interface case reports its message instead of a figure.
set -euo pipefail
build=$(realpath "${1:-build-ci/main}")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export ZOLV_CACHE_HOME="$work/cache"
cp "$here/virtual.zv" "$here/final.zv" "$here/interface.zv" .
echo 'print(15000000)' > empty.zv
cc -O2 -o yardstick "$here/yardstick.c"
for program in virtual.zv final.zv empty.zv; do "$build/bin/zolvw" "$program" > /dev/null; done
"$build/bin/zolvw" interface.zv > /dev/null 2>&1 || true
/usr/bin/python3 - "$build/bin/zolvw" "$here/virtual.py" <<'PY'
import statistics, subprocess, sys, time
zolvw, python_program = sys.argv[1], sys.argv[2]
def median(command):
    times = []
    for _ in range(3):
        start = time.perf_counter()
        out = subprocess.run(command, capture_output=True, text=True, check=True).stdout
        times.append(time.perf_counter() - start)
    return statistics.median(times), out
empty, _ = median([zolvw, "empty.zv"])
virtual, virtual_out = median([zolvw, "virtual.zv"])
final, final_out = median([zolvw, "final.zv"])
c_virtual, c_virtual_out = median(["./yardstick"])
c_final, c_final_out = median(["./yardstick", "final"])
python, python_out = median(["/usr/bin/python3", python_program])
assert virtual_out == c_virtual_out == python_out, (virtual_out, c_virtual_out, python_out)
assert final_out == c_final_out, (final_out, c_final_out)
v, f = virtual - empty, final - empty
print(f"start-up of an empty program  {empty:7.3f} s")
print(f"virtual  zolv {v:7.3f} s   C {c_virtual:7.3f} s   ratio {v / c_virtual:6.1f}   python3 {python:7.3f} s   zolv/python3 {v / python:.2f}")
print(f"final    zolv {f:7.3f} s   C {c_final:7.3f} s   ratio {f / c_final:6.1f}")
probe = subprocess.run([zolvw, "interface.zv"], capture_output=True, text=True)
if probe.returncode != 0:
    reason = (probe.stderr.strip().splitlines() or ["exit " + str(probe.returncode)])[0]
    print(f"interface not runnable in this build: {reason}")
else:
    interface, interface_out = median([zolvw, "interface.zv"])
    assert interface_out == python_out, (interface_out, python_out)
    i = interface - empty
    print(f"interface zolv {i:7.3f} s   python3 {python:7.3f} s   zolv/python3 {i / python:.2f}")
PY
