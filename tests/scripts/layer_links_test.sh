#!/usr/bin/env bash
# The layers' checks in the build, on a copy of the tree. The link checks (`<library>_links`, each
# layer's library linked whole against the layers below it alone) build as the tree stands, and
# a second configure and build with nothing changed does no work. Each link check fails once a
# call to a layer that is not below is planted in a file, with the linker's undefined reference
# and lines that name the layer, what it may call and where the name lies. The calls are declared
# by hand, with no include, as a file that slipped past scripts/check-layers.sh would make them.
# A function renamed in its .cpp alone fails as undefined, no line blaming the layers; one whose
# .cpp is left out of its folder's CMakeLists.txt fails naming that file and the CMakeLists.txt,
# no line saying it is defined nowhere, also where a program that links the layers is built with
# one job at a time: the program links after the checks. The copy is configured with the Qt
# layers, but a program that links the core alone waits for none of them, nor does a check of
# the core: a call from the core into a Qt layer is named with that layer's folder all the same,
# nothing of src/ui/ built. An include that runs upward stops the build with the include
# check's words before anything compiles.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
source "$top/tests/scripts/missing_lines.sh"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
cp "$top/CMakeLists.txt" "$tree/"
cp -r "$top/src" "$tree/src"
mkdir "$tree/scripts"
cp "$top/scripts/check-layers.sh" "$top/scripts/link-layer-check.sh" "$tree/scripts/"
# A program that links the layers through kolt_core and calls into them, as the test programs
# do, in a folder of its own beside src/.
mkdir "$tree/program"
printf '%s\n' '#include "model/median.h"' \
  'int main() { return kolt::Median({1.0, 2.0}) > 0.0 ? 0 : 1; }' >"$tree/program/main.cpp"
printf '%s\n' 'add_executable(stand_in_program main.cpp)' \
  'target_link_libraries(stand_in_program PRIVATE kolt_core)' >"$tree/program/CMakeLists.txt"
sed -i 's/^target_link_libraries(kolt_core INTERFACE kolt_app)$/&\nadd_subdirectory(program)/' \
  "$tree/CMakeLists.txt"
grep -qx 'add_subdirectory(program)' "$tree/CMakeLists.txt" ||
  { echo "FAILED: the stand-in program has no place in the copy's CMakeLists.txt"; exit 1; }
configure() {
  cmake -S "$tree" -B "$tree/build" -G Ninja -DKOLT_BUILD_UI=ON -DKOLT_BUILD_TESTS=OFF \
    -DKOLT_BUILD_BENCHMARKS=OFF -DKOLT_LAYER_LINK_CHECKS=ON -DKOLT_LAYER_INCLUDE_CHECK=ON \
    >"$tree/out" 2>&1 || { cat "$tree/out"; exit 1; }
}
configure
targets="kolt_platform_links kolt_model_links kolt_sequence_links stand_in_program"
if ! cmake --build "$tree/build" -j 2 --target $targets >"$tree/out" 2>&1; then
  echo "FAILED: the link checks do not build on the tree as it stands"
  cat "$tree/out"
  exit 1
fi
failures=0

# A program that links the core, as the core's test program does, builds nothing of the Qt
# layers, and neither do the link checks it links after.
ui_commands="$(ninja -C "$tree/build" -t commands stand_in_program | grep -c "$tree/src/ui/" || true)"
if [ "$ui_commands" != 0 ]; then
  echo "FAILED: building a program that links the core alone runs $ui_commands commands on src/ui/:"
  ninja -C "$tree/build" -t commands stand_in_program | grep "$tree/src/ui/" | cut -c1-200 |
    sed 's/^/  /'
  failures=$((failures + 1))
fi

# The configure that `make build` and `make run` begin with leaves the build nothing to do.
configure
cmake --build "$tree/build" -j 2 --target $targets >"$tree/out" 2>&1
if ! grep -qx "ninja: no work to do." "$tree/out"; then
  echo "FAILED: a build after a configure with nothing changed still does work:"
  sed 's/^/  /' "$tree/out"
  failures=$((failures + 1))
fi

# Appends the planted code to a file (or, for code that begins with "sed ", edits the file with
# the sed expression that follows), builds the target (with `build_jobs` jobs at once, 2 where it
# is not set), wants it to fail with every line wanted
# ("|" between them; one that begins with "*" may stand inside a line), no line that matches
# `unwanted` (an extended regular expression, case aside; ninja's echo of the failed command,
# which names the launcher script, aside) and, when `compiles` is "none", no compiler run; then
# puts the file back.
check() {
  local name="$1" file="$2" target="$3" compiles="$4" want="$5" code="$6" unwanted="${7:-}"
  cp "$tree/src/$file" "$tree/saved"
  if [[ "$code" == 'sed '* ]]; then
    sed -i -e "${code#sed }" "$tree/src/$file"
  else
    printf '%s\n' "$code" >>"$tree/src/$file"
  fi
  local status=0
  cmake --build "$tree/build" -j "${build_jobs:-2}" --target "$target" >"$tree/out" 2>&1 ||
    status=$?
  local missing
  missing="$(missing_lines "$want" "$tree/out")"
  if [ -n "$unwanted" ] && grep -v -F link-layer-check.sh "$tree/out" | grep -qiE -- "$unwanted"; then
    missing="$missing [no line matching $unwanted]"
  fi
  if [ "$compiles" = none ] && grep -q "Building CXX object" "$tree/out"; then
    missing="$missing [no compiler run]"
  fi
  if [ "$status" = 0 ] || [ -n "$missing" ]; then
    echo "FAILED $name: status $status, missing:$missing"
    sed 's/^/  /' "$tree/out"
    failures=$((failures + 1))
  fi
  cp "$tree/saved" "$tree/src/$file"
}

check "model calls block" model/median.cpp kolt_model_links some \
  "*undefined reference to \`kolt::Percent_Correct_Of(int, int)'|layer link check: kolt_model\
 calls a layer above or beside it: model/ may only call platform/|layer link check: kolt_model\
 calls kolt::Percent_Correct_Of(int, int) (in block/)" '
#include <cstdint>
namespace kolt {
std::int16_t Percent_Correct_Of(int correct, int trials);
int Planted_Upward_Call() { return Percent_Correct_Of(1, 2); }
}'
check "platform calls model" platform/files.cpp kolt_platform_links some \
  "*undefined reference to \`kolt::Key_Time_Us(|layer link check: kolt_platform calls a layer\
 above or beside it: platform/ may call no other layer" '
#include <cstdint>
#include <optional>
namespace kolt {
std::optional<std::int64_t> Key_Time_Us(std::int64_t seen_us, std::uint32_t time_ms);
bool Planted_Upward_Call() { return Key_Time_Us(0, 1).has_value(); }
}'
check "sequence calls data, a feature beside it" sequence/run_sequences.cpp kolt_sequence_links \
  some "*undefined reference to \`kolt::Write_Raw_Summary_Header(|layer link check:\
 kolt_sequence calls a layer above or beside it: sequence/ may only call block/, model/, platform/" '
namespace kolt {
struct Experiment;
bool Write_Raw_Summary_Header(Experiment& experiment);
bool Planted_Sideways_Call(Experiment& experiment) { return Write_Raw_Summary_Header(experiment); }
}'
# A call from the core into a Qt layer: the check of model waits for the core alone, so the
# name is found by compiling the Qt layers' sources on their own, and none of them is built.
check "model calls a Qt layer" model/median.cpp kolt_model_links some \
  "*undefined reference to \`kolt::Decodings()'|layer link check: kolt_model calls a layer\
 above or beside it: model/ may only call platform/|layer link check: kolt_model calls\
 kolt::Decodings() (in ui/pictures/)" '
namespace kolt {
int Decodings();
int Planted_Call_Into_Qt() { return Decodings(); }
}' "defined nowhere|Building CXX object src/ui/"
# A function renamed where it is defined, its callers left: the name is defined in no layer, so
# it is said to be undefined, and the layers, whose rule was kept, are not blamed.
check "a function renamed in its .cpp alone" model/median.cpp kolt_block_links some \
  "*undefined reference to \`kolt::Median(std::vector<double, std::allocator<double> > const&)'|\
link check of kolt_block: \`kolt::Median(std::vector<double, std::allocator<double> > const&)'\
 is defined nowhere in src/ (renamed or removed, its callers left?)" \
  "sed s/^double Median(/double Median_Of(/" "layer link check|calls a layer|may only call"
# The .cpp that defines it left out of its folder's CMakeLists.txt: the name is defined in a
# source that no library builds, and that file is named, not a rename that did not happen.
check "a .cpp no library builds" model/CMakeLists.txt kolt_block_links some \
  "*undefined reference to \`kolt::Median(std::vector<double, std::allocator<double> > const&)'|\
link check of kolt_block: \`kolt::Median(std::vector<double, std::allocator<double> > const&)'\
 is defined in src/model/median.cpp, which no library builds: src/model/CMakeLists.txt does not\
 list it" "sed s/ median.cpp / /" "defined nowhere|layer link check|calls a layer|may only call"
# The same with one job at a time, for a program that links the layers: ninja stops at the first
# failure, so the program links after their link checks, and the file left out is named before
# the program's own link could stop the build with the linker's bare undefined reference.
build_jobs=1 check "a .cpp no library builds, a program built with one job" model/CMakeLists.txt \
  stand_in_program some "*\`kolt::Median(std::vector<double, std::allocator<double> > const&)'\
 is defined in src/model/median.cpp, which no library builds: src/model/CMakeLists.txt does not\
 list it" "sed s/ median.cpp / /" \
  "defined nowhere|layer link check|calls a layer|may only call|Linking CXX executable .*stand_in"
# The include check runs before every compiler: the planted file is not compiled.
check "model includes block" model/median.cpp kolt_model_links none \
  "*/src/model/median.cpp:|*: model/ may not include \"block/judging.h\"|1 include(s) out of place" '
#include "block/judging.h"'

[ "$failures" -eq 0 ] && echo "every case passed"
exit "$((failures > 0))"
