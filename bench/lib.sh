# Sourced by bench/<name>/run. Prints figures in the one format every benchmark uses:
#   what: ours X UNIT, peer Y UNIT, ratio Z      (Z = ours / peer)
# QZ_BENCH_EXE (our program, run through tools/wine) and QZ_BENCH_TMP (scratch folder) are set
# by tools/bench.

# report <what> <ours> <peer> <unit>
report() {
  local ratio
  ratio=$(awk -v a="$2" -v b="$3" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }')
  printf '%s: ours %s %s, peer %s %s, ratio %s\n' "$1" "$2" "$4" "$3" "$4" "$ratio"
}

# seconds <command...>: wall time of a command in seconds (3 decimals), its output discarded.
seconds() {
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}

# ours <args...>: runs our benchmark program under Wine.
ours() { "$QZ_ROOT/tools/wine" "$QZ_BENCH_EXE" "$@"; }

# winpath <unix path>: the same file as a Windows program sees it.
winpath() { printf 'Z:%s' "$(realpath -m "$1" | tr '/' '\\')"; }
