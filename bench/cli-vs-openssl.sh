#!/usr/bin/env bash
# Times qorvane-cli against openssl on a 256 MiB text, both ways, in
# alternating rounds, output to /dev/null, and reports the speed ratios and
# peak memory. Run after a build: bench/cli-vs-openssl.sh [build/bin/qorvane-cli]
set -euo pipefail

cli=$(realpath "${1:-build/bin/qorvane-cli}")
rounds=${ROUNDS:-3}
[[ -x "$cli" ]] || { echo "no qorvane-cli at $cli: build first" >&2; exit 2; }
command -v openssl >/dev/null || { echo "openssl is not installed" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is not installed (Debian package time)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QORVANE_PASSWORD=benchmark-password PW=benchmark-password

# 192 MiB of random bytes in base64: 256 MiB of text in lines of 76.
head -c $((192 << 20)) /dev/urandom | base64 >"$work/text"
size=$(stat -c %s "$work/text")
"$cli" encrypt "$work/text" -o "$work/text.qorvane"
openssl enc -aes-256-ctr -pbkdf2 -a -pass env:PW -in "$work/text" -out "$work/text.openssl"

# Runs a command, output to /dev/null; prints "seconds peak-kilobytes".
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null
  cat "$work/time"
}

# One round unmeasured first: the page cache and the memory each program
# asks for are then as warm for every measured round.
"$cli" encrypt "$work/text" >/dev/null
"$cli" decrypt "$work/text.qorvane" >/dev/null
openssl enc -aes-256-ctr -pbkdf2 -a -pass env:PW -in "$work/text" >/dev/null

declare -A seconds memory
for name in qorvane_encrypt openssl_encrypt qorvane_decrypt openssl_decrypt; do seconds[$name]=0; memory[$name]=0; done
for ((round = 1; round <= rounds; round++)); do
  for name in qorvane_encrypt openssl_encrypt qorvane_decrypt openssl_decrypt; do
    case $name in
      qorvane_encrypt) result=$(measure "$cli" encrypt "$work/text") ;;
      openssl_encrypt) result=$(measure openssl enc -aes-256-ctr -pbkdf2 -a -pass env:PW -in "$work/text") ;;
      qorvane_decrypt) result=$(measure "$cli" decrypt "$work/text.qorvane") ;;
      openssl_decrypt) result=$(measure openssl enc -d -aes-256-ctr -pbkdf2 -a -pass env:PW -in "$work/text.openssl") ;;
    esac
    read -r s kb <<<"$result"
    seconds[$name]=$(awk "BEGIN { print ${seconds[$name]} + $s }")
    (( kb > memory[$name] )) && memory[$name]=$kb
  done
done

calc() { awk "BEGIN { print $1 }"; }
mib() { calc "$1 / 1048576"; }
echo "text: $(mib "$size") MiB, $rounds rounds, mean wall time per run"
for name in qorvane_encrypt openssl_encrypt qorvane_decrypt openssl_decrypt; do
  printf '  %-16s %6.2f s   peak %7.1f MiB = %.2f x text\n' "$name" \
    "$(calc "${seconds[$name]} / $rounds")" "$(mib $((memory[$name] * 1024)))" \
    "$(calc "${memory[$name]} * 1024 / $size")"
done
printf 'qorvane-cli is %.2f x as fast as openssl at encrypting, %.2f x at decrypting\n' \
  "$(calc "${seconds[openssl_encrypt]} / ${seconds[qorvane_encrypt]}")" \
  "$(calc "${seconds[openssl_decrypt]} / ${seconds[qorvane_decrypt]}")"
