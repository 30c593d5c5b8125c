#!/usr/bin/env bash
# Fails when an include runs against the floors. Each folder may include only
# itself and the floors below it:
#   base -> net -> site -> shell -> catalogue, download -> gui, cli
# catalogue and download stand side by side, as do gui and cli; nothing but
# the tests and the benchmarks includes tests/, and of the floors only gui/
# includes Qt. Includes stay project-root paths: "floor/file.h".
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [base]="base"
  [net]="base net"
  [site]="base net site"
  [shell]="base net shell"
  [catalogue]="base net site shell catalogue"
  [download]="base net site shell download"
  [gui]="base net site shell catalogue download gui"
  [cli]="base net site shell catalogue download cli"
  [fuzz]="base net site shell catalogue download"
)
qt_free="base net site shell catalogue download cli"

failures=0
fail() {
  echo "check-floors: $1" >&2
  failures=$((failures + 1))
}

# Every quoted include as file:line:folder, the folder being the include's first part.
quoted_includes() {
  grep -rnE --include='*.h' --include='*.cpp' --include='*.c' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/' "$@" \
    | sed -E 's/^([^:]+:[0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"/]+)\/.*/\1:\2/' || true
}

for floor in "${!allowed[@]}"; do
  [ -d "$floor" ] || continue
  while IFS=: read -r file line included; do
    [ -n "$file" ] || continue
    case " ${allowed[$floor]} " in
      *" $included "*) ;;
      *) fail "$file:$line includes $included/, but $floor/ may include only: ${allowed[$floor]}" ;;
    esac
  done < <(quoted_includes "$floor")
done

for floor in $qt_free; do
  [ -d "$floor" ] || continue
  while IFS= read -r hit; do
    fail "$hit: Qt below the window floor"
  done < <(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q[A-Za-z]' "$floor" || true)
done

if [ "$failures" -gt 0 ]; then
  echo "check-floors: $failures include(s) against the floors" >&2
  exit 1
fi
echo "check-floors: every include follows the floors"
