#!/usr/bin/env bash
# Makes the ring that comes with Tidelark: three soft bell notes rising (E5, G5,
# C6), about two and a half seconds, as a small MP3. The result is kept in the
# repository beside this script; run it again only to change the ring.
# Needs sox and lame. Usage: make-ring.sh [output.mp3]
set -euo pipefail
out="${1:-$(dirname "${BASH_SOURCE[0]}")/chime.mp3}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

rate=44100
# One bell note: the fundamental with two quieter overtones, a quick strike and
# a long, gentle decay.
bell() { # frequency, output file
    local f="$1" file="$2" len=1.9
    sox -n -r $rate -c 1 "$work/a.wav" synth $len sine "$f" fade l 0.004 $len 1.85
    sox -n -r $rate -c 1 "$work/b.wav" synth $len sine "$(awk "BEGIN{print $f * 2}")" fade l 0.004 0.9 0.88
    sox -n -r $rate -c 1 "$work/c.wav" synth $len sine "$(awk "BEGIN{print $f * 3}")" fade l 0.002 0.4 0.39
    sox -m -v 0.62 "$work/a.wav" -v 0.25 "$work/b.wav" -v 0.08 "$work/c.wav" "$file"
}
bell 659.26 "$work/n1.wav"
bell 783.99 "$work/n2.wav"
bell 1046.50 "$work/n3.wav"
sox "$work/n2.wav" "$work/n2d.wav" pad 0.32
sox "$work/n3.wav" "$work/n3d.wav" pad 0.64
sox -m -v 0.5 "$work/n1.wav" -v 0.5 "$work/n2d.wav" -v 0.55 "$work/n3d.wav" "$work/ring.wav" gain -n -3
lame --quiet -b 96 --tt "Tidelark chime" "$work/ring.wav" "$out"
echo "$out"
