#!/usr/bin/env bash
# Times qorvane-cli against openssl on a 256 MiB text, both ways, in
# alternating rounds, and reports the median times, the speed ratios and the
# peak memory of each run: output to /dev/null and to a pipe, and a text that
# comes through a pipe (which qorvane-cli must spool: its length, and for a
# token its end, are needed before its start).
# Run after a build: bench/cli-vs-openssl.sh [build/bin/qorvane-cli]
set -euo pipefail

cli=$(realpath "${1:-build/bin/qorvane-cli}")
rounds=${ROUNDS:-5}
[[ -x "$cli" ]] || { echo "no qorvane-cli at $cli: build first" >&2; exit 2; }
command -v openssl >/dev/null || { echo "openssl is not installed" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is not installed (Debian package time)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QORVANE_PASSWORD=benchmark-password PW=benchmark-password CLI=$cli WORK=$work

# 192 MiB of random bytes in base64: 256 MiB of text in lines of 76.
head -c $((192 << 20)) /dev/urandom | base64 >"$work/text"
size=$(stat -c %s "$work/text")
"$cli" encrypt "$work/text" -o "$work/text.qorvane"
openssl enc -aes-256-ctr -pbkdf2 -a -pass env:PW -in "$work/text" -out "$work/text.openssl"

ossl='openssl enc -aes-256-ctr -pbkdf2 -a -pass env:PW'
# name @ command, run by bash -c
cases=(
  "qorvane encrypt > /dev/null@\"\$CLI\" encrypt \"\$WORK/text\" >/dev/null"
  "openssl encrypt > /dev/null@$ossl -in \"\$WORK/text\" >/dev/null"
  "qorvane decrypt > /dev/null@\"\$CLI\" decrypt \"\$WORK/text.qorvane\" >/dev/null"
  "openssl decrypt > /dev/null@$ossl -d -in \"\$WORK/text.openssl\" >/dev/null"
  "qorvane encrypt | pipe@\"\$CLI\" encrypt \"\$WORK/text\" | cat >/dev/null"
  "openssl encrypt | pipe@$ossl -in \"\$WORK/text\" | cat >/dev/null"
  "qorvane decrypt | pipe@\"\$CLI\" decrypt \"\$WORK/text.qorvane\" | cat >/dev/null"
  "openssl decrypt | pipe@$ossl -d -in \"\$WORK/text.openssl\" | cat >/dev/null"
  "pipe | qorvane encrypt@cat \"\$WORK/text\" | \"\$CLI\" encrypt >/dev/null"
  "pipe | openssl encrypt@cat \"\$WORK/text\" | $ossl >/dev/null"
  "pipe | qorvane decrypt@cat \"\$WORK/text.qorvane\" | \"\$CLI\" decrypt >/dev/null"
  "pipe | openssl decrypt@cat \"\$WORK/text.openssl\" | $ossl -d >/dev/null"
)

# Runs a case; appends "seconds peak-kilobytes" to its record.
measure() {
  local index=$1 command=${cases[$1]#*@}
  /usr/bin/time -f '%e %M' -o "$work/time" bash -c "$command"
  cat "$work/time" >>"$work/record.$index"
}

# One round unmeasured first: the page cache is then as warm for every run.
for index in "${!cases[@]}"; do bash -c "${cases[$index]#*@}"; done
for ((round = 1; round <= rounds; round++)); do
  for index in "${!cases[@]}"; do measure "$index"; done
done

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "text: $(awk "BEGIN { printf \"%.1f\", $size / 1048576 }") MiB, $rounds rounds, median wall time"
declare -A seconds
for index in "${!cases[@]}"; do
  name=${cases[$index]%%@*}
  seconds[$name]=$(cut -d' ' -f1 "$work/record.$index" | median)
  peak=$(cut -d' ' -f2 "$work/record.$index" | sort -n | tail -n 1)
  printf '  %-28s %6.3f s   peak %7.1f MiB\n' "$name" "${seconds[$name]}" "$(awk "BEGIN { print $peak / 1024 }")"
done
for pair in "encrypt > /dev/null" "decrypt > /dev/null" "encrypt | pipe" "decrypt | pipe"; do
  printf 'qorvane-cli %-20s %.2f x as fast as openssl\n' "$pair:" \
    "$(awk "BEGIN { print ${seconds[openssl $pair]} / ${seconds[qorvane $pair]} }")"
done
for pair in "encrypt" "decrypt"; do
  printf 'qorvane-cli pipe | %-14s %.2f x as fast as openssl\n' "$pair:" \
    "$(awk "BEGIN { print ${seconds[pipe | openssl $pair]} / ${seconds[pipe | qorvane $pair]} }")"
done
