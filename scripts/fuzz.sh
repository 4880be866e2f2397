#!/usr/bin/env bash
# Builds the libFuzzer targets (the "fuzz" preset: clang with its fuzzer and
# sanitizer runtimes, which scripts/setup.sh installs) and runs them.
#
#   scripts/fuzz.sh                  each target for a fixed number of runs from its committed corpus (CI)
#   scripts/fuzz.sh TARGET [SECONDS] fuzz one target (nrbf, content) for a while, 60 s unless told;
#                                    new inputs are kept in build/fuzz-corpus/TARGET
#
# A crash leaves its input in build/fuzz/artifacts/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target nrbf_fuzz content_fuzz
mkdir -p build/fuzz/artifacts

# Undefined behaviour fails the run at its first report; by default UBSan reports and carries on.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

# The longest input each target is given: the save target's reaches past the largest save there can
# be (16 MiB, MAX_SAVE_BYTES), so the size limits themselves are fuzzed; libFuzzer would stop at the
# corpus's largest file otherwise.
declare -A max_len=([nrbf]=16777217 [content]=1048576)

run() {  # target, then libFuzzer arguments
  local target=$1
  shift
  local dict=()
  if [ -f "fuzz/$target.dict" ]; then dict=(-dict="fuzz/$target.dict"); fi
  "build/fuzz/fuzz/${target}_fuzz" "${dict[@]}" -max_len="${max_len[$target]}" -malloc_limit_mb=256 -timeout=10 \
    -artifact_prefix=build/fuzz/artifacts/ "$@"
}

if [ $# -ge 1 ]; then
  mkdir -p "build/fuzz-corpus/$1"
  run "$1" -max_total_time="${2:-60}" "build/fuzz-corpus/$1" "fuzz/corpus/$1"
  exit 0
fi

# What the runs find goes to a scratch folder (libFuzzer writes into the first one it is given),
# never into the committed corpus.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
declare -A runs=([nrbf]=20000 [content]=4000)
for target in nrbf content; do
  mkdir -p "$scratch/$target"
  echo "fuzz: $target, ${runs[$target]} runs"
  run "$target" -seed=1 -runs="${runs[$target]}" "$scratch/$target" "fuzz/corpus/$target" 2>"$scratch/$target.log" ||
    { tail -n 40 "$scratch/$target.log"; exit 1; }
  grep -E "^(Done|#[0-9]+ *DONE)" "$scratch/$target.log" | tail -n 1 || true
done
