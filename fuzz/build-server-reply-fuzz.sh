#!/usr/bin/env bash
# Builds the libFuzzer target for the download server's replies with clang 14, AddressSanitizer
# and UndefinedBehaviorSanitizer, into the given folder (default: build-fuzz).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build-fuzz}"
mkdir -p "$out"

clang++-14 -std=c++17 -g -O1 -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root/src" \
    "$root/fuzz/ServerReplyFuzz.cpp" \
    "$root/src/online/HttpReplyParser.cpp" \
    "$root/src/online/CryptoPrimitives.cpp" \
    $(pkg-config --cflags --libs libsodium libcrypto) \
    -o "$out/server-reply-fuzz"

echo "built $out/server-reply-fuzz"
