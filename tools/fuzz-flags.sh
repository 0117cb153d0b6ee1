# Sourced by the fuzz scripts: the libFuzzer flags of one target beyond the common ones, from
# tests/fuzz/<target>.dict (its dictionary) and tests/fuzz/<target>.options (one flag a line).
fuzz_flags() {
  local root=$1 name=$2
  [ -f "$root/tests/fuzz/$name.dict" ] && echo "-dict=$root/tests/fuzz/$name.dict"
  [ -f "$root/tests/fuzz/$name.options" ] && cat "$root/tests/fuzz/$name.options"
  return 0
}
