#!/usr/bin/env bash
# Checks what liblumesse exports against scripts/exported-symbols.txt: every listed name is among the
# library's dynamic symbols in the form the list gives (undecorated or decorated), and nothing else
# is exported, so that helpers stay hidden.
#
#   scripts/check-symbols.sh path/to/liblumesse.so [list]
#
# NM and CXXFILT name the tools (for a cross-built library, e.g. NM=aarch64-linux-gnu-nm).
set -euo pipefail

if [ $# -lt 1 ] || [ ! -f "$1" ]; then
  echo "usage: check-symbols.sh path/to/liblumesse.so [list]" >&2
  exit 2
fi
library=$1
list=${2:-$(dirname "$0")/exported-symbols.txt}
nm=${NM:-nm}
cxxfilt=${CXXFILT:-c++filt}

symbols=$(mktemp)
trap 'rm -f "$symbols" "$symbols.raw"' EXIT
# One line per defined dynamic symbol: raw name, type letter, demangled name.
"$nm" -D --defined-only --format=posix "$library" | awk '{ print $1 "\t" $2 }' >"$symbols.raw"
cut -f1 "$symbols.raw" | "$cxxfilt" | paste "$symbols.raw" - >"$symbols"

awk -F'\t' -v list="$list" '
  function classOf(name,    i) {
    i = match(name, /::[^:]*$/)
    return i ? substr(name, 1, i - 1) : ""
  }
  function lastPart(name,    i) {
    i = match(name, /[^:]*$/)
    return substr(name, i)
  }
  # The symbols (second file).
  FILENAME != list {
    raw = $1; type = $2; shown = $3
    symbolCount++
    # Section bounds that the linker defines (the Arm linkers add the __bss_end__ family).
    if (raw ~ /^(__bss_start|_edata|_end|_init|_fini|__bss_start__|__bss_end__|_bss_end__|__end__)$/) next
    if (raw !~ /^_Z/) {
      plain[raw] = type
      next
    }
    if (shown ~ /^(vtable|typeinfo|typeinfo name|VTT|construction vtable) for /) {
      owner = shown
      sub(/^(vtable|typeinfo|typeinfo name|VTT|construction vtable) for /, "", owner)
      special[shown] = owner
      next
    }
    paren = index(shown, "(")
    name = paren ? substr(shown, 1, paren - 1) : shown
    # Constructors and destructors come in several variants that demangle alike.
    if (!((name, shown) in seen)) {
      seen[name, shown] = 1
      decorated[name]++
    }
    if (!paren) dataName[name] = 1
    next
  }
  # The list (first file).
  /^[ \t]*(#|$)/ { next }
  {
    split($0, field, /[ \t]+/)
    kind = field[1]; name = field[2]; least = (field[3] == "" ? 1 : field[3] + 0)
    if (kind !~ /^(c|data|c\+\+|any|member)$/ || name == "") {
      printf "%s: line %d is not understood: %s\n", list, FNR, $0
      bad = 1
      next
    }
    entries++
    kindOf[name, kind] = 1
    order[entries] = kind SUBSEP name SUBSEP least
    if (kind == "member") listedClass[classOf(name)] = 1
  }
  END {
    if (bad) exit 2
    for (k = 1; k <= entries; k++) {
      split(order[k], e, SUBSEP)
      kind = e[1]; name = e[2]; least = e[3]
      if (kind == "c" || kind == "data") {
        if (name in plain) { claimedPlain[name] = 1; continue }
        if (name in decorated) printf "decorated, not plain: %s\n", name | "sort"
        else printf "missing: %s %s\n", kind, name | "sort"
        failed++
      } else if (kind == "any") {
        if (name in plain) claimedPlain[name] = 1
        if (name in decorated) claimedDecorated[name] = 1
        if (!(name in plain) && !(name in decorated)) { printf "missing: %s\n", name | "sort"; failed++ }
      } else {
        have = (name in decorated) ? decorated[name] : 0
        if (have) claimedDecorated[name] = 1
        if (have >= least) continue
        if (kind == "c++" && (name in plain)) printf "plain, not decorated: %s\n", name | "sort"
        else if (have)
          printf "missing: %s (%d of its %d overloads)\n", name, least - have, least | "sort"
        else printf "missing: %s %s\n", kind, name | "sort"
        failed++
      }
    }
    for (name in plain)
      if (!(name in claimedPlain)) { printf "not on the list: %s\n", name | "sort"; failed++ }
    for (name in decorated) {
      if (name in claimedDecorated) continue
      owner = classOf(name)
      if ((owner in listedClass) && !(name in dataName) &&
          (lastPart(name) == lastPart(owner) || lastPart(name) == "~" lastPart(owner))) continue
      if (name ~ /^lumesse::/) printf "internal helper exported: %s\n", name | "sort"
      else printf "not on the list: %s\n", name | "sort"
      failed++
    }
    for (shown in special)
      if (!(special[shown] in listedClass)) { printf "not on the list: %s\n", shown | "sort"; failed++ }
    close("sort")
    printf "%d listed names, %d exported symbols, %d problems\n", entries, symbolCount, failed
    exit failed ? 1 : 0
  }
' "$list" "$symbols"
