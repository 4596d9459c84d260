#!/usr/bin/env bash
# Shows that scripts/check-layering.sh catches what it is meant to, in a copy
# of the tree's sources: the check passes on the copy as it stands and with
# allowed look-alikes added, and with one planted offence of each kind it
# fails naming every one of them (and nothing else). Fails when a case does
# not go as expected.
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git ls-files -z --cached --others --exclude-standard -- '*.h' '*.hpp' '*.c' '*.cc' '*.cpp' |
  while IFS= read -r -d '' f; do
    [[ -f "$f" ]] && printf '%s\0' "$f"
  done | xargs -0 cp --parents -t "$work"
git -C "$work" init -q

failed=0
fail() {
  echo "layering self-test: $1" >&2
  failed=$((failed + 1))
}
check() { KELVARS_LAYERING_ROOT="$work" bash scripts/check-layering.sh 2>&1; }
plant() {
  mkdir -p "$work/$(dirname "$1")"
  printf '%s\n' "$2" >"$work/$1"
}

# The copy as it stands.
check >/dev/null || fail "the unchanged tree does not pass"

# One offence of each kind, each in a file of its own: file, line, and what
# the check must say about it.
offences=(
  # sub-folder rules
  os/gui/raster/planted.cpp '#include "os/gui/window/window_api.h"' 'os/gui/raster may not include from os/gui/window'
  transfer/http/planted.cpp '#include "transfer/teemo/internal.h"' 'transfer/http may not include from transfer/teemo'
  ipc/shm/planted.cpp '#include "ipc/packet/packet.h"' 'ipc/shm may not include from ipc/packet'
  transfer/newpart/planted.cpp '#include "os/base/error.h"' "sub-folder 'transfer/newpart' has no row"
  # the host file system and process identity above os/
  platform/planted_fs.cpp 'std::filesystem::path p;' 'std::filesystem reaches the host file system'
  platform/planted_pid.cpp 'unsigned pid() { return ::getpid(); }' 'getpid is a host call'
  report/utils/planted.cpp 'auto h = os::ToHostPath(L"C:\\");' 'ToHostPath works on host paths inside os/ only'
  platform/planted_header.cpp '#include "os/file/host_path.h"' 'os/file/host_path.h reaches the host file system'
  transfer/teemo/planted.cpp 'std::ofstream out("x");' 'std::ofstream reaches the host file system'
  common/db/planted.cpp 'FILE* f = std::fopen("x", "rb");' 'fopen is a host call'
  common/db/planted_file.cpp 'void Dump(FILE* out);' 'FILE* reaches the host file system'
  toast/planted.cpp '#include <fstream>' 'fstream reaches the host file system'
  impl/install/planted_unlink.cpp 'int r = ::unlink("x");' '::unlink is a host call'
  wrapper/planted.cpp 'auto* d = opendir("/");' 'opendir is a host call'
  impl/install/planted_rename.cpp 'bool b = std::rename("a", "b") == 0;' 'std::rename reaches the host file system'
  # the edges between top-level folders
  platform/planted_up.cpp '#include "impl/install/install.h"' 'platform/ may not include from impl/'
)
for ((i = 0; i < ${#offences[@]}; i += 3)); do plant "${offences[i]}" "${offences[i + 1]}"; done
rc=0
out=$(check) || rc=$?
((rc != 0)) || fail "the planted offences pass"
for ((i = 0; i < ${#offences[@]}; i += 3)); do
  if [[ "$out" == *"layering: ${offences[i]}"*"${offences[i + 2]}"* ]]; then
    echo "layering self-test: caught ${offences[i]}: ${offences[i + 1]}"
  else
    fail "not caught as '${offences[i + 2]}': ${offences[i]}: ${offences[i + 1]}"
  fi
done
planted=$((${#offences[@]} / 3))
found=$(grep -c '^layering: .*:' <<<"$out" || true)
((found == planted)) || fail "$found offences reported for $planted planted:"$'\n'"$out"
for ((i = 0; i < ${#offences[@]}; i += 3)); do rm -f "$work/${offences[i]}"; done

# Look-alikes the check must let through.
allowed=(
  transfer/teemo/allowed.cpp '#include "transfer/http/http_request.h"'
  os/gui/bridge/allowed.cpp '#include "os/gui/window/window_api.h"'
  platform/allowed_comment.cpp '// std::filesystem and ::getpid() are not used here'
  platform/allowed_remove.cpp 'void f(std::string& s) { s.erase(std::remove(s.begin(), s.end(), 0), s.end()); }'
  ipc/shm/allowed.cpp 'bool named_mutex::open(const std::wstring& name) { return file.open(name); }'
  tests/platform/allowed.cpp 'auto h = os::ToHostPath(L"C:\\"); std::filesystem::path p; ::getpid();'
  os/file/allowed.cpp 'std::FILE* f = std::fopen("x", "rb");'
)
for ((i = 0; i < ${#allowed[@]}; i += 2)); do plant "${allowed[i]}" "${allowed[i + 1]}"; done
rc=0
out=$(check) || rc=$?
((rc == 0)) || fail "refused allowed lines:"$'\n'"$out"

if ((failed > 0)); then
  echo "layering self-test: $failed problem(s)" >&2
  exit 1
fi
echo "layering self-test: ok ($planted planted offences caught, $((${#allowed[@]} / 2)) look-alikes let through)"
