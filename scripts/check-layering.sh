#!/usr/bin/env bash
# Checks that dependencies point one way and that only the stand-in layer
# talks to Linux:
#  - every #include "<folder>/..." of a source file is an allowed edge of the
#    table below (top-level folders, and the folders inside os/);
#  - Linux system headers are included only in os/, tools/, tests/ and bench/.
# Prints each offending include as file:line and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# folder: the folders it may include from (besides itself).
declare -A allowed=(
  [os]=""
  [platform]="os"
  [global_config]="os platform"
  [toast]="os platform"
  [transfer]="os platform"
  [ipc]="os platform"
  [report]="os platform"
  [ui]="os platform"
  [common]="os platform global_config toast transfer ipc report"
  [tool]="os platform global_config toast transfer ipc report common"
  [impl]="os platform global_config toast transfer ipc report common tool"
  [wrapper]="os platform global_config toast transfer ipc report common tool impl ui"
  [boot]="os platform global_config toast transfer ipc report common tool impl ui wrapper"
  [tools]="os platform global_config toast transfer ipc report common tool impl ui"
)
# Inside the stand-in layer: os/<folder> may include from these os/ folders.
declare -A allowed_os=(
  [base]=""
  [file]="base"
  [kernel]="base file"
  [registry]="base file"
  [net]="base"
  [shell]="base file kernel registry"
  [probes]="base"
  [sqlite]="base file"
  [gui]="base kernel shell"
)

system_header_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(sys/[^>]*|unistd\.h|fcntl\.h|dlfcn\.h|signal\.h)>'
failures=0

fail() {
  echo "layering: $1" >&2
  failures=$((failures + 1))
}

declare -A unknown_reported=()
while IFS= read -r entry; do
  file=${entry%%:*}
  rest=${entry#*:}
  line=${rest%%:*}
  text=${rest#*:}
  [[ "$file" == */* ]] || continue
  top=${file%%/*}
  case "$top" in
    tests | bench | scripts | cmake) continue ;;
  esac
  if [[ ! -v allowed[$top] ]]; then
    if [[ ! -v unknown_reported[$top] ]]; then
      fail "$file: folder '$top' has no row in scripts/check-layering.sh"
      unknown_reported[$top]=1
    fi
    continue
  fi
  if [[ "$text" =~ $system_header_re ]] && [[ "$top" != os && "$top" != tools ]]; then
    fail "$file:$line: Linux header <${BASH_REMATCH[1]}> outside os/ (call the stand-in layer)"
  fi
  if [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([a-z_0-9]+)/([a-z_0-9]+)/ ]] ||
     [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([a-z_0-9]+)/ ]]; then
    dep=${BASH_REMATCH[1]}
    sub=${BASH_REMATCH[2]:-}
    if [[ "$dep" != "$top" ]]; then
      if [[ ! -v allowed[$dep] ]] || [[ " ${allowed[$top]} " != *" $dep "* ]]; then
        fail "$file:$line: $top/ may not include from $dep/ (${text#*#})"
      fi
    elif [[ "$top" == os && -n "$sub" ]]; then
      from=${file#os/}
      from=${from%%/*}
      if [[ "$from" != "$sub" ]] && [[ " ${allowed_os[$from]:-} " != *" $sub "* ]]; then
        fail "$file:$line: os/$from may not include from os/$sub (${text#*#})"
      fi
    fi
  fi
done < <(git grep --untracked -n -E '^[[:space:]]*#[[:space:]]*include' -- '*.h' '*.hpp' '*.c' '*.cc' '*.cpp')

if ((failures > 0)); then
  echo "layering: $failures offending include(s)" >&2
  exit 1
fi
echo "layering: ok"
