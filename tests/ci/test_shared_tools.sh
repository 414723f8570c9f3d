#!/usr/bin/env bash
# .ci/run finds the shared tools (pluginval's sources) at ../shared beside the checkout and
# nowhere else. It runs here in copies of the checkout's layout with stand-ins for what it
# calls (the package set-up, pluginval's build, the display session with the test command),
# which report the pluginval it would hand to the test command. (Without the PLUGINVAL of the
# run around it: inside CI's own test command it is set.)
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ta_ci_shared.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT

# make_checkout FOLDER: .ci/run with stand-ins, in FOLDER/checkout.
make_checkout() {
    local checkout="$1/checkout"
    mkdir -p "$checkout/.ci" "$checkout/tools"
    cp "$here/.ci/run" "$checkout/.ci/run"
    printf '#!/usr/bin/env bash\nexit 0\n' > "$checkout/tools/setup_deps.sh"
    printf '#!/usr/bin/env bash\necho "$1/pluginval"\n' > "$checkout/tools/build_pluginval.sh"
    printf '#!/usr/bin/env bash\necho "test command with PLUGINVAL=${PLUGINVAL:-}"\n' > "$checkout/tools/xvfb_session.sh"
    echo "$checkout"
}

failures=0
# expect WHAT OUTPUT PATTERN: OUTPUT has a line matching PATTERN (extended regex).
expect() {
    if grep -Eq -- "$3" <<<"$2"; then
        echo "ok: $1"
    else
        echo "FAIL: $1: no line matching '$3' in:"; sed 's/^/    /' <<<"$2"
        failures=$((failures + 1))
    fi
}

# 1. The shared tools beside the checkout: pluginval is built from them.
mkdir -p "$scratch/beside/shared/tools/pluginval"
touch "$scratch/beside/shared/tools/pluginval/pluginval-1.0.3-src.tar.gz"
checkout=$(make_checkout "$scratch/beside")
out=$(cd / && env -u PLUGINVAL CI=true bash "$checkout/.ci/run" 2>&1 </dev/null)
expect "shared tools beside the checkout" "$out" \
    "^test command with PLUGINVAL=$scratch/beside/shared/tools/pluginval/pluginval\$"

# 2. None beside the checkout: the stage is skipped with a warning that names the one place
#    looked at, whatever other folders of this machine hold.
checkout=$(make_checkout "$scratch/alone")
out=$(cd / && env -u PLUGINVAL CI=true bash "$checkout/.ci/run" 2>&1 </dev/null)
expect "no shared tools beside the checkout: no pluginval" "$out" "^test command with PLUGINVAL=\$"
expect "no shared tools beside the checkout: the warning" "$out" \
    "^WARNING: no pluginval sources at \.\./shared/tools/pluginval beside the checkout"

# 3. The validator's page says the same (it named a folder of one machine besides).
if grep -n '/work/' "$here/docs/validation.md"; then
    echo "FAIL: docs/validation.md names a folder of one machine (above)"; failures=$((failures + 1))
else
    echo "ok: docs/validation.md names no folder of one machine"
fi

echo "$failures failed"
[ "$failures" = 0 ]
