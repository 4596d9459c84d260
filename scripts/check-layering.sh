#!/usr/bin/env bash
# Checks that dependencies point one way and that only the stand-in layer
# talks to Linux:
#  - every #include "<folder>/..." of a source file is an allowed edge of the
#    table below (top-level folders, and the folders inside os/);
#  - Linux system headers are included only in os/, tools/, tests/ and bench/;
#  - inside the folders of the sub-folder table, a sub-folder includes only
#    the sibling sub-folders its row names;
#  - above os/ nothing reaches the host file system or process identity by
#    itself: no host-path helpers of the stand-in layer, no std::filesystem,
#    stdio or stream files, no POSIX file or process calls.
# Prints each offence as file:line and fails when there is one.
# KELVARS_LAYERING_ROOT checks another tree (a git work tree) instead of this
# checkout; scripts/check-layering-selftest.sh uses it.
set -euo pipefail
cd "${KELVARS_LAYERING_ROOT:-$(dirname "$0")/..}"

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
  [gui]="base file kernel shell com"
  [com]="base file kernel registry"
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

# ---- The UI library's folders -------------------------------------------------
# Each ui/<library> may include only from itself and the ui/ libraries before
# it in this order (the dependency order of their CMake targets).
ui_order=(base render core layout controls window ext)
declare -A ui_rank=()
for i in "${!ui_order[@]}"; do ui_rank[${ui_order[$i]}]=$i; done
declare -A ui_unknown_reported=()
while IFS= read -r entry; do
  file=${entry%%:*}
  rest=${entry#*:}
  line=${rest%%:*}
  text=${rest#*:}
  from=${file#ui/}
  from=${from%%/*}
  if [[ ! -v ui_rank[$from] ]]; then
    if [[ ! -v ui_unknown_reported[$from] ]]; then
      fail "$file: ui/$from has no place in the UI library order of scripts/check-layering.sh"
      ui_unknown_reported[$from]=1
    fi
    continue
  fi
  if [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"ui/([a-z_0-9]+)/ ]]; then
    dep=${BASH_REMATCH[1]}
    if [[ ! -v ui_rank[$dep] ]] || ((ui_rank[$dep] > ui_rank[$from])); then
      fail "$file:$line: ui/$from may not include from ui/$dep (${text#*#})"
    fi
  fi
done < <(git grep --untracked -n -E '^[[:space:]]*#[[:space:]]*include' -- 'ui/*.h' 'ui/*.hpp' 'ui/*.c' 'ui/*.cc' 'ui/*.cpp')
# ---- end of the UI library's folders ------------------------------------------

# ---- Sub-folders ---------------------------------------------------------------
# <parent>/<sub>: the sibling sub-folders of the same parent it may include
# from (besides itself). Files directly in the parent (shared types) are open
# to every sub-folder. Every sub-folder of a parent named here needs a row, so
# a new one gets its rule when it is made.
declare -A allowed_sub=(
  # The UI stand-in from the bottom up: the raster layer knows nothing of
  # windows; text is drawn on the raster; the window system knows the
  # back-end interface only (raster facts come in through its hooks, which
  # the interface shares: window/raster_hooks.h); what needs windows and
  # raster together is in the bridge, the built-in classes and above.
  [os/gui/raster]=""
  [os/gui/text]="raster"
  [os/gui/backend]="window"
  [os/gui/window]="backend"
  [os/gui/headless]="backend window"
  [os/gui/x11]="backend raster window"
  [os/gui/bridge]="raster window"
  [os/gui/controls]="raster text window"
  [os/gui/tooltip]="raster text window"
  [os/gui/richtext]="raster text window controls"
  [os/gui/menu]="raster text window"
  [os/gui/module]="raster bridge controls"
  [os/gui/image]="raster window"
  [os/gui/session]="backend window headless x11"
  # The downloader may use the HTTP requests, never the reverse; the archive
  # layer stands alone.
  [transfer/http]=""
  [transfer/teemo]="http"
  [transfer/bit7z]=""
  # The packet layer rides on the shared-memory channels.
  [ipc/shm]=""
  [ipc/packet]="shm"
  # The analytics client sits on its utilities, device id and wire.
  [report/utils]=""
  [report/device_id]=""
  [report/wire]=""
  [report/pellix]="utils device_id wire"
)
declare -A sub_parents=()
for key in "${!allowed_sub[@]}"; do sub_parents[${key%/*}]=1; done

# Splits a line of git grep -n ("file:line:text") into $file, $line, $text.
split_entry() {
  file=${1%%:*}
  local rest=${1#*:}
  line=${rest%%:*}
  text=${rest#*:}
}

declare -A sub_unknown_reported=()
include_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)"'
while IFS= read -r entry; do
  split_entry "$entry"
  [[ "$text" =~ $include_re ]] || continue
  target=${BASH_REMATCH[1]}
  for parent in "${!sub_parents[@]}"; do
    [[ "$file" == "$parent"/*/* ]] || continue
    from=${file#"$parent"/}
    from=${from%%/*}
    if [[ ! -v allowed_sub[$parent/$from] ]]; then
      if [[ ! -v sub_unknown_reported[$parent/$from] ]]; then
        fail "$file: sub-folder '$parent/$from' has no row in the sub-folder table of scripts/check-layering.sh"
        sub_unknown_reported[$parent/$from]=1
      fi
      continue
    fi
    [[ "$target" == "$parent"/*/* ]] || continue
    to=${target#"$parent"/}
    to=${to%%/*}
    if [[ "$to" != "$from" ]] && [[ " ${allowed_sub[$parent/$from]} " != *" $to "* ]]; then
      fail "$file:$line: $parent/$from may not include from $parent/$to (#include \"$target\")"
    fi
  done
done < <(git grep --untracked -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' -- "${!sub_parents[@]}")

# ---- Host file system and process identity above os/ ---------------------------
# The program reaches files, folders and its own process only through the
# stand-in layer's calls by Windows path. os/, tools/, tests/ and bench/ may
# use the host directly.
host_headers_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](filesystem|fstream|dirent\.h|stdio\.h|os/file/host_path\.h|os/file/host_entry\.h|os/file/name_index\.h|os/file/file_testing\.h|os/base/machine\.h)[">]'
host_names_re='(^|[^[:alnum:]_])(ToHostPath|FromHostPath|DriveHostDir|MapHostEntry|MachineRoot|MachineRootPath|MachinePath|HostDir|HostDirIfConfigured|HostDirAsIs|ReplaceFileContents|WriteFileAtomically|OpenSharedObjectFile|EnsureSharedObjectDir|IsTrustedSharedObject|IsTrustedSharedObjectFd)[[:space:]]*\('
host_calls_re='(^|[^[:alnum:]_.>])(std::|::)?(fopen|freopen|fdopen|tmpfile|tmpnam|opendir|fdopendir|readdir|getcwd|realpath|mkstemp|popen|getpid|getppid)[[:space:]]*\('
host_types_re='(^|[^[:alnum:]_])(std::filesystem|std::(o|i)?fstream|std::filebuf|FILE[[:space:]]*\*)'
posix_calls_re='(^|[^[:alnum:]_.>:])::(open|openat|creat|stat|lstat|fstat|access|unlink|unlinkat|rename|renameat|renameat2|remove|mkdir|rmdir|chdir|chmod|chown|truncate|readlink|symlink|link)[[:space:]]*\('
std_file_calls_re='(^|[^[:alnum:]_])std::(rename[[:space:]]*\(|remove[[:space:]]*\([^,()]*\))'
host_any_re="$host_headers_re|$host_names_re|$host_calls_re|$host_types_re|$posix_calls_re|$std_file_calls_re"

while IFS= read -r entry; do
  split_entry "$entry"
  [[ "$file" == */* ]] || continue
  case "${file%%/*}" in
    os | tools | tests | bench | scripts | cmake) continue ;;
  esac
  # Comments are not calls: a line comment, or a line inside a block comment.
  [[ "$text" =~ ^[[:space:]]*(//|/\*|\*) ]] && continue
  [[ "$text" == *"#"*include* ]] || text=${text%%//*}
  if [[ "$text" =~ $host_headers_re ]]; then
    fail "$file:$line: ${BASH_REMATCH[1]} reaches the host file system: use the stand-in's file calls"
  elif [[ "$text" =~ $host_names_re ]]; then
    fail "$file:$line: ${BASH_REMATCH[2]} works on host paths inside os/ only: use the stand-in's file calls"
  elif [[ "$text" =~ $host_calls_re ]]; then
    fail "$file:$line: ${BASH_REMATCH[3]} is a host call outside os/: use the stand-in layer"
  elif [[ "$text" =~ $host_types_re ]]; then
    fail "$file:$line: ${BASH_REMATCH[2]} reaches the host file system outside os/: use the stand-in's file calls"
  elif [[ "$text" =~ $posix_calls_re ]]; then
    fail "$file:$line: ::${BASH_REMATCH[2]} is a host call outside os/: use the stand-in layer"
  elif [[ "$text" =~ $std_file_calls_re ]]; then
    fail "$file:$line: std::${BASH_REMATCH[2]%%(*} reaches the host file system outside os/: use the stand-in's file calls"
  fi
done < <(git grep --untracked -n -E "$host_any_re" -- '*.h' '*.hpp' '*.c' '*.cc' '*.cpp')

if ((failures > 0)); then
  echo "layering: $failures offence(s)" >&2
  exit 1
fi
echo "layering: ok"
