#!/usr/bin/env bash
# Rebuild every model: one Blender process per model script that exists.
#   tools/models/build_all.sh [--only NAME ...] [--sheets]
# Other arguments (such as --sheets) go to every script. Names after --only go only
# to the script that defines them, and scripts with none of them are skipped.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/../.."
blender_bin=${BLENDER:-blender}
if ! command -v "$blender_bin" >/dev/null 2>&1; then
    echo "build_all.sh: blender not found (apt-get install -y blender python3-numpy)" >&2
    exit 1
fi

only=()
rest=()
while [ $# -gt 0 ]; do
    if [ "$1" = "--only" ]; then
        shift
        while [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; do only+=("$1"); shift; done
        continue
    fi
    rest+=("$1")
    shift
done

# Does the script name this model, as "folder/Name" or as "Name"?
defines() {
    local py=$1 name=$2 base=${2##*/}
    grep -q -e "\"$name\"" -e "\"$base\"" "$py"
}

status=0
ran=0
declare -A claimed=()
for script in monsters chars buildings props; do
    py="tools/models/$script.py"
    [ -f "$py" ] || continue
    args=()
    if [ ${#only[@]} -gt 0 ]; then
        mine=()
        for n in "${only[@]}"; do
            if defines "$py" "$n"; then mine+=("$n"); claimed[$n]=1; fi
        done
        [ ${#mine[@]} -gt 0 ] || continue
        args=(--only "${mine[@]}")
    fi
    ran=$((ran + 1))
    echo "== $script ${args[*]:-}"
    if ! "$blender_bin" -b --factory-startup --python-exit-code 1 --python "$py" -- \
            "${args[@]}" "${rest[@]}"; then
        echo "build_all.sh: $script.py failed" >&2
        status=1
    fi
done
for n in "${only[@]}"; do
    [ -n "${claimed[$n]:-}" ] || { echo "build_all.sh: no script makes $n" >&2; status=1; }
done
[ "$ran" -gt 0 ] || { echo "build_all.sh: nothing to run" >&2; exit 1; }
exit $status
