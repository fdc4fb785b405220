#!/usr/bin/env bash
# Runs each fuzz target of the fuzz build (the first argument, build/fuzz) for a bounded time
# (the second, in seconds; 60 unless told), all at once, from seeds the tests and the assets
# hold: tests/fuzz/corpus/<target>/ (for the checks' answers, words the program's own checks
# said), the example files of assets/settings/ and the tests' data, and for the pictures the
# files that the picture tests' writers make (picture_seeds). Leaks of the system's libraries
# that are not ours are set aside by tests/fuzz/lsan.supp. What a
# run adds is kept apart from the seeds, in the build (<build>/fuzz_corpus/<target>/), so that a
# longer run goes on from it; an input that fails is written to <build>/fuzz_findings/ and
# named, with the command that runs it again. A fixed seed (-seed=1) draws the same mutations
# on every run.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: $0 BUILD_DIR [SECONDS]}" && pwd)"
seconds="${2:-60}"
findings="$build/fuzz_findings"
mkdir -p "$findings"
rm -rf "$build/picture_seeds.d"
mkdir -p "$build/picture_seeds.d"
QT_QPA_PLATFORM=offscreen "$build/tests/fuzz/picture_seeds" "$build/picture_seeds.d"

seeds_of() {
  case "$1" in
    program_config) echo "$top/tests/fuzz/corpus/program_config" ;;
    instruction_text) echo "$top/tests/fuzz/corpus/instruction_text $top/assets/settings $top/tests/ui/data" ;;
    settings_file) echo "$top/tests/fuzz/corpus/settings_file $top/assets/settings" ;;
    pictures) echo "$build/picture_seeds.d $top/assets/pictures" ;;
    instruction_names) echo "$top/tests/fuzz/corpus/instruction_names" ;;
    check_answers) echo "$top/tests/fuzz/corpus/check_answers" ;;
  esac
}

pids=()
for target in program_config instruction_text settings_file pictures instruction_names \
  check_answers; do
  corpus="$build/fuzz_corpus/$target"
  mkdir -p "$corpus"
  # shellcheck disable=SC2046
  (QT_QPA_PLATFORM=offscreen LSAN_OPTIONS="suppressions=$top/tests/fuzz/lsan.supp" "$build/tests/fuzz/${target}_fuzz" -seed=1 \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$findings/${target}-" "$corpus" $(seeds_of "$target") \
      >"$build/fuzz_$target.log" 2>&1) &
  pids+=("$!:$target")
done
failures=0
for entry in "${pids[@]}"; do
  if wait "${entry%%:*}"; then
    echo "fuzz ${entry#*:}: $(grep -E '^stat::number_of_executed_units' "$build/fuzz_${entry#*:}.log" | awk '{print $2}') inputs, no failure"
  else
    target="${entry#*:}"
    echo "FAILED fuzz $target:"
    grep -E 'ERROR|SUMMARY|Test unit written|runtime error' "$build/fuzz_$target.log" | sed 's/^/  /'
    echo "  run again: $build/tests/fuzz/${target}_fuzz <the file named above>"
    failures=$((failures + 1))
  fi
done
exit "$((failures > 0))"
