#!/usr/bin/env bash
# Builds the fuzz targets with clang (ASan, UBSan) and runs each for FUZZ_SECONDS.
# New inputs go to the build's corpus; the seeds in tests/fuzz/corpus/ are read only.
# An input that fails is copied to tests/fuzz/regressions/<target>/, where the test
# suite replays it from then on, and the run fails.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=${FUZZ_BUILD:-$source_dir/build-fuzz}
seconds=${FUZZ_SECONDS:-10}
targets=(key_decoder dos_names directory_tables read_line parameter_line settings_record
         list_readers lzh_zoo_archives)

if command -v dpkg-query >/dev/null; then "$source_dir/.ci/install-deps" run fuzz; fi

cmake -S "$source_dir" -B "$build" $(command -v ninja >/dev/null && echo -G Ninja) \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DGOBY_FUZZ=ON -DGOBY_SANITIZE=ON -DGOBY_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"

failed=0
for target in "${targets[@]}"; do
  work="$build/corpus/$target"
  found="$build/findings/$target"
  rm -rf "$found"
  mkdir -p "$work" "$found"
  max_len=256
  [ "$target" = read_line ] && max_len=20000
  [ "$target" = list_readers ] && max_len=4096
  [ "$target" = lzh_zoo_archives ] && max_len=4096
  echo "== fuzz_$target: $seconds s"
  if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" \
        -print_final_stats=1 -artifact_prefix="$found/" \
        "$work" "$source_dir/tests/fuzz/corpus/$target" 2>"$build/fuzz_$target.log"; then
    tail -n 30 "$build/fuzz_$target.log"
    mkdir -p "$source_dir/tests/fuzz/regressions/$target"
    cp "$found"/* "$source_dir/tests/fuzz/regressions/$target/"
    echo "fuzz_$target found a failing input: now in tests/fuzz/regressions/$target/"
    failed=1
  else
    grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$build/fuzz_$target.log" |
      sed "s/^/   /"
  fi
done
exit $failed
