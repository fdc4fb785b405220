#!/usr/bin/env bash
# The layers' link checks (`<library>_links`, each layer's library linked whole against the
# layers below it alone) on a copy of the tree: they build as the tree stands, and each fails
# once a call to a layer that is not below is planted in a file. The calls are declared by hand,
# with no include, as a file that slipped past scripts/check-layers.sh would make them.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
cp "$top/CMakeLists.txt" "$tree/"
cp -r "$top/src" "$tree/src"
cmake -S "$tree" -B "$tree/build" -G Ninja -DKOLT_BUILD_UI=OFF -DKOLT_BUILD_TESTS=OFF \
  -DKOLT_BUILD_BENCHMARKS=OFF -DKOLT_LAYER_LINK_CHECKS=ON >"$tree/out" 2>&1 || { cat "$tree/out"; exit 1; }
targets="kolt_platform_links kolt_model_links kolt_sequence_links"
if ! cmake --build "$tree/build" -j 2 --target $targets >"$tree/out" 2>&1; then
  echo "FAILED: the link checks do not build on the tree as it stands"
  cat "$tree/out"
  exit 1
fi
failures=0

# Appends the planted code to a file, builds that layer's check, wants it to fail naming the
# function called, and puts the file back.
check() {
  local name="$1" file="$2" target="$3" called="$4" code="$5"
  cp "$tree/src/$file" "$tree/saved"
  printf '%s\n' "$code" >>"$tree/src/$file"
  local status=0
  cmake --build "$tree/build" -j 2 --target "$target" >"$tree/out" 2>&1 || status=$?
  if [ "$status" = 0 ] || ! grep -q "undefined reference to .*$called" "$tree/out"; then
    echo "FAILED $name: status $status, no undefined reference to $called"
    sed 's/^/  /' "$tree/out"
    failures=$((failures + 1))
  fi
  cp "$tree/saved" "$tree/src/$file"
}

check "model calls block" model/median.cpp kolt_model_links "kolt::Percent_Correct_Of" '
#include <cstdint>
namespace kolt {
std::int16_t Percent_Correct_Of(int correct, int trials);
int Planted_Upward_Call() { return Percent_Correct_Of(1, 2); }
}'
check "platform calls model" platform/files.cpp kolt_platform_links "kolt::Key_Time_Us" '
#include <cstdint>
#include <optional>
namespace kolt {
std::optional<std::int64_t> Key_Time_Us(std::int64_t seen_us, std::uint32_t time_ms);
bool Planted_Upward_Call() { return Key_Time_Us(0, 1).has_value(); }
}'
check "sequence calls data, a feature beside it" sequence/run_sequences.cpp kolt_sequence_links \
  "kolt::Write_Raw_Summary_Header" '
namespace kolt {
struct Experiment;
bool Write_Raw_Summary_Header(Experiment& experiment);
bool Planted_Sideways_Call(Experiment& experiment) { return Write_Raw_Summary_Header(experiment); }
}'

[ "$failures" -eq 0 ] && echo "every case passed"
exit "$((failures > 0))"
